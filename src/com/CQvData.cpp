#include "com/CQvData.h"

#include "com/Boundary.h"

HRESULT CQvData::get_NumBytes(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.NumBytes(); }); }

HRESULT CQvData::get_Crlf(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Crlf(); }); }

HRESULT CQvData::put_Crlf(long newVal) noexcept {
  impl_.SetCrlf(newVal);
  return S_OK;
}

HRESULT CQvData::LoadBinary(VARIANT binaryData) noexcept {
  return Done(impl_.LoadBinary(binaryData));
}

HRESULT CQvData::GetBinary(VARIANT* binaryData) noexcept {
  return ReturnVariant(binaryData, [this](VARIANT* out) { return impl_.GetBinary(out); });
}

HRESULT CQvData::GetChunk(long fromIndex, long NumBytes, VARIANT* binaryData) noexcept {
  return ReturnVariant(binaryData,
                       [&](VARIANT* out) { return impl_.GetChunk(fromIndex, NumBytes, out); });
}

HRESULT CQvData::get_Base64LineLength(long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.Base64LineLength(); });
}

HRESULT CQvData::put_Base64LineLength(long newVal) noexcept {
  impl_.SetBase64LineLength(newVal);
  return S_OK;
}

HRESULT CQvData::GetByte(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetByte(index); });
}

HRESULT CQvData::GetWord(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetWord(index); });
}

HRESULT CQvData::GetLong(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetLong(index); });
}

HRESULT CQvData::GetLongBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetLongBigEndian(index); });
}

HRESULT CQvData::GetUnsignedWord(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetUnsignedWord(index); });
}

HRESULT CQvData::GetUnsignedByte(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetUnsignedByte(index); });
}

HRESULT CQvData::GetWordBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetWordBigEndian(index); });
}

HRESULT CQvData::GetUWordBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, [&] { return impl_.GetUWordBigEndian(index); });
}

HRESULT CQvData::get_Description(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Description(); });
}

HRESULT CQvData::put_Description(BSTR newVal) noexcept {
  return Done(impl_.SetDescription(newVal));
}

HRESULT CQvData::get_filename(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.Filename(); });
}

HRESULT CQvData::put_filename(BSTR newVal) noexcept {
  return Done(impl_.SetFilename(newVal));
}

HRESULT CQvData::get_ContentType(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.ContentType(); });
}

HRESULT CQvData::put_ContentType(BSTR newVal) noexcept {
  return Done(impl_.SetContentType(newVal));
}

// Version is a static function of ClsQvData, so the lambda captures nothing and the answer does
// not depend on the loaded data.
HRESULT CQvData::get_Version(BSTR* pVal) noexcept { return ReturnText(pVal, [] { return ClsQvData::Version(); }); }

HRESULT CQvData::LoadFile(BSTR filename, long* success) noexcept {
  return ReturnLong(success, [&] { return impl_.LoadFile(filename); });
}

HRESULT CQvData::SaveToFile(BSTR filename, long* success) noexcept {
  return ReturnLong(success, [&] { return impl_.SaveToFile(filename); });
}

HRESULT CQvData::SaveToTempFile(BSTR templateFilename, BSTR* filename) noexcept {
  if (filename == nullptr) return E_POINTER;
  *filename = impl_.SaveToTempFile(templateFilename);
  // A null BSTR usually reads as an empty string, so the failure code is what lets the client tell
  // "no file" from a name.
  return *filename != nullptr ? S_OK : E_FAIL;
}

HRESULT CQvData::LoadString(BSTR textData) noexcept {
  return Done(impl_.LoadString(textData));
}

HRESULT CQvData::AppendString(BSTR str) noexcept {
  return Done(impl_.AppendString(str));
}

HRESULT CQvData::PrependString(BSTR str) noexcept {
  return Done(impl_.PrependString(str));
}

HRESULT CQvData::GetString(BSTR* str) noexcept {
  return ReturnText(str, [this] { return impl_.GetString(); });
}

HRESULT CQvData::GetSubString(long index, long numChars, BSTR* str) noexcept {
  return ReturnText(str, [&] { return impl_.GetSubString(index, numChars); });
}

HRESULT CQvData::GetBase64(BSTR* str) noexcept {
  return ReturnText(str, [this] { return impl_.GetBase64(); });
}

HRESULT CQvData::LoadBase64(BSTR base64Data) noexcept {
  return Done(impl_.LoadBase64(base64Data));
}

HRESULT CQvData::GetQuotedPrintable(BSTR* qpText) noexcept {
  return ReturnText(qpText, [this] { return impl_.GetQuotedPrintable(); });
}

HRESULT CQvData::LoadQuotedPrintable(BSTR qpText) noexcept {
  return Done(impl_.LoadQuotedPrintable(qpText));
}

HRESULT CQvData::GetHtmlEscapedQP(BSTR* outText) noexcept {
  return ReturnText(outText, [this] { return impl_.GetHtmlEscapedQP(); });
}

HRESULT CQvData::HtmlEscape(BSTR htmlString, BSTR* outText) noexcept {
  // Works on the argument alone through a static function, so the object's own data is neither
  // read nor changed.
  return ReturnText(outText, [htmlString] { return ClsQvData::HtmlEscape(htmlString); });
}

HRESULT CQvData::get_LastErrorHtml(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorHtml(); });
}

HRESULT CQvData::get_LastErrorXml(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorXml(); });
}

HRESULT CQvData::get_LastErrorText(BSTR* pVal) noexcept {
  return ReturnText(pVal, [this] { return impl_.LastErrorText(); });
}
