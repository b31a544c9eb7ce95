#include "com/CQvData.h"

#include "com/Boundary.h"

HRESULT CQvData::get_NumBytes(long* pVal) noexcept { return ReturnLong(pVal, impl_.NumBytes()); }

HRESULT CQvData::get_Crlf(long* pVal) noexcept { return ReturnLong(pVal, impl_.Crlf()); }

HRESULT CQvData::put_Crlf(long newVal) noexcept {
  impl_.SetCrlf(newVal);
  return S_OK;
}

HRESULT CQvData::LoadBinary(VARIANT binaryData) noexcept {
  impl_.LoadBinary(binaryData);
  return S_OK;
}

HRESULT CQvData::GetBinary(VARIANT* binaryData) noexcept {
  return ReturnVariant(binaryData, [this](VARIANT* out) { impl_.GetBinary(out); });
}

HRESULT CQvData::GetChunk(long fromIndex, long NumBytes, VARIANT* binaryData) noexcept {
  return ReturnVariant(binaryData,
                       [&](VARIANT* out) { impl_.GetChunk(fromIndex, NumBytes, out); });
}

HRESULT CQvData::get_Base64LineLength(long* pVal) noexcept {
  return ReturnLong(pVal, impl_.Base64LineLength());
}

HRESULT CQvData::put_Base64LineLength(long newVal) noexcept {
  impl_.SetBase64LineLength(newVal);
  return S_OK;
}

HRESULT CQvData::GetByte(long index, long* pVal) noexcept { return ReturnLong(pVal, impl_.GetByte(index)); }

HRESULT CQvData::GetWord(long index, long* pVal) noexcept { return ReturnLong(pVal, impl_.GetWord(index)); }

HRESULT CQvData::GetLong(long index, long* pVal) noexcept { return ReturnLong(pVal, impl_.GetLong(index)); }

HRESULT CQvData::GetLongBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, impl_.GetLongBigEndian(index));
}

HRESULT CQvData::GetUnsignedWord(long index, long* pVal) noexcept {
  return ReturnLong(pVal, impl_.GetUnsignedWord(index));
}

HRESULT CQvData::GetUnsignedByte(long index, long* pVal) noexcept {
  return ReturnLong(pVal, impl_.GetUnsignedByte(index));
}

HRESULT CQvData::GetWordBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, impl_.GetWordBigEndian(index));
}

HRESULT CQvData::GetUWordBigEndian(long index, long* pVal) noexcept {
  return ReturnLong(pVal, impl_.GetUWordBigEndian(index));
}

// The members below carry text, files and codings; their behaviour is not
// built yet, so they answer E_NOTIMPL and leave their out-parameters alone.
HRESULT CQvData::get_Description(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::put_Description(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_filename(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::put_filename(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::LoadFile(BSTR, long*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::SaveToFile(BSTR, long*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::LoadString(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::GetString(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::GetBase64(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::LoadBase64(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::LoadQuotedPrintable(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::GetQuotedPrintable(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_Version(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::SaveToTempFile(BSTR, BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::AppendString(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::PrependString(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::HtmlEscape(BSTR, BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::GetHtmlEscapedQP(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_LastErrorHtml(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_LastErrorXml(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_LastErrorText(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::get_ContentType(BSTR*) noexcept { return E_NOTIMPL; }
HRESULT CQvData::put_ContentType(BSTR) noexcept { return E_NOTIMPL; }
HRESULT CQvData::GetSubString(long, long, BSTR*) noexcept { return E_NOTIMPL; }
