// CQvData: the COM shell of QvData. Each member converts its arguments,
// calls ClsQvData and converts the result. Every member answers S_OK but
// SaveToTempFile, which answers E_FAIL (with a null name) when it wrote no
// file, and those given a null out-pointer (E_POINTER).
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComControl.h"
#include "com/ResourceIds.h"
#include "objects/ClsQvData.h"

// As a control: a frame with the data picture, 32 x 32 pixels.
inline constexpr ControlLook kQvDataLook{.drawing = ControlLook::Drawing::kFramedBitmap,
                                         .size = ControlLook::Size::kFixed32Pixels,
                                         .bitmap = IDB_QVDATA_PICTURE};

// Combines the shared control base with the IQvData members. No further interface is listed, so
// unlike CQuorvelCSP this class adds no ISupportErrorInfo. Its look is fixed at 32 x 32 pixels,
// which makes ControlBase::SetExtent refuse any other size.
class CQvData : public ComControl<CQvData, IQvData, QvData, kQvDataLook> {
 public:
  HRESULT STDMETHODCALLTYPE get_NumBytes(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Description(BSTR newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_filename(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_filename(BSTR newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Crlf(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Crlf(long newVal) noexcept override;
  // The outcome is reported in success, not in the HRESULT: a file that cannot be loaded still
  // gives S_OK, so clients must read the number.
  HRESULT STDMETHODCALLTYPE LoadFile(BSTR filename, long* success) noexcept override;
  HRESULT STDMETHODCALLTYPE SaveToFile(BSTR filename, long* success) noexcept override;
  HRESULT STDMETHODCALLTYPE LoadString(BSTR textData) noexcept override;
  // Passed by value as automation requires; the caller keeps ownership of the array or string
  // inside.
  HRESULT STDMETHODCALLTYPE LoadBinary(VARIANT binaryData) noexcept override;
  HRESULT STDMETHODCALLTYPE GetString(BSTR* str) noexcept override;
  // The caller receives a filled VARIANT and frees its content with VariantClear.
  HRESULT STDMETHODCALLTYPE GetBinary(VARIANT* binaryData) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChunk(long fromIndex, long NumBytes, VARIANT* binaryData) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Base64LineLength(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Base64LineLength(long newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBase64(BSTR* str) noexcept override;
  HRESULT STDMETHODCALLTYPE LoadBase64(BSTR base64Data) noexcept override;
  HRESULT STDMETHODCALLTYPE LoadQuotedPrintable(BSTR qpText) noexcept override;
  HRESULT STDMETHODCALLTYPE GetQuotedPrintable(BSTR* qpText) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Version(BSTR* pVal) noexcept override;
  // Here failure shows in the HRESULT, unlike LoadFile and SaveToFile, because there is no success
  // number to carry it.
  HRESULT STDMETHODCALLTYPE SaveToTempFile(BSTR templateFilename, BSTR* filename) noexcept override;
  HRESULT STDMETHODCALLTYPE AppendString(BSTR str) noexcept override;
  HRESULT STDMETHODCALLTYPE PrependString(BSTR str) noexcept override;
  // Needs no loaded data: it escapes the string passed in and leaves the object as it was.
  HRESULT STDMETHODCALLTYPE HtmlEscape(BSTR htmlString, BSTR* outText) noexcept override;
  HRESULT STDMETHODCALLTYPE GetHtmlEscapedQP(BSTR* outText) noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorHtml(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorXml(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_LastErrorText(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_ContentType(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_ContentType(BSTR newVal) noexcept override;
  // The numeric readers return the value itself through pVal, with no separate flag, so no number
  // is set aside to mean "nothing there".
  HRESULT STDMETHODCALLTYPE GetByte(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetWord(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLong(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLongBigEndian(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnsignedWord(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnsignedByte(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSubString(long index, long numChars, BSTR* str) noexcept override;
  HRESULT STDMETHODCALLTYPE GetWordBigEndian(long index, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUWordBigEndian(long index, long* pVal) noexcept override;

 private:
  // Held by value, so every object has data and settings of its own. The calls share this one
  // state: what a Load member puts in is what the later Get members read.
  ClsQvData impl_;
};
