// ControlBase's data: the saved form of its empty property set, in a stream
// or a storage (IPersistStreamInit, IPersistStorage, IPersist), and its
// picture handed out as a metafile (IDataObject).
#include "com/ComControl.h"

namespace {

// The saved form of the empty property set: a format version and nothing
// else. A later version may add properties after it.
constexpr DWORD kPersistVersion = 1;
const wchar_t kStorageStream[] = L"Contents";

// Pixels of the screen for a HIMETRIC length.
SIZE ScreenPixelsOf(const SIZEL& extent) {
  HDC screen = GetDC(nullptr);
  const SIZE pixels = {MulDiv(extent.cx, GetDeviceCaps(screen, LOGPIXELSX), 2540),
                       MulDiv(extent.cy, GetDeviceCaps(screen, LOGPIXELSY), 2540)};
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

// ---- Persistence of the empty property set

HRESULT ControlBase::GetClassID(CLSID* clsid) noexcept {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// Nothing the control keeps is persistent, so it is never dirty.
HRESULT ControlBase::IsDirty() noexcept { return S_FALSE; }

HRESULT ControlBase::Load(LPSTREAM stream) noexcept {
  if (stream == nullptr) return E_POINTER;
  DWORD version = 0;
  ULONG read = 0;
  const HRESULT hr = stream->Read(&version, sizeof version, &read);
  if (FAILED(hr)) return hr;
  if (read != sizeof version || version != kPersistVersion) return E_FAIL;
  return S_OK;
}

HRESULT ControlBase::Save(LPSTREAM stream, BOOL) noexcept {
  if (stream == nullptr) return E_POINTER;
  ULONG written = 0;
  const HRESULT hr = stream->Write(&kPersistVersion, sizeof kPersistVersion, &written);
  if (FAILED(hr)) return hr;
  return written == sizeof kPersistVersion ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ControlBase::GetSizeMax(ULARGE_INTEGER* size) noexcept {
  if (size == nullptr) return E_POINTER;
  size->QuadPart = sizeof kPersistVersion;
  return S_OK;
}

HRESULT ControlBase::InitNew() noexcept { return S_OK; }

HRESULT ControlBase::InitNew(IStorage* storage) noexcept { return storage == nullptr ? E_POINTER : S_OK; }

HRESULT ControlBase::Load(IStorage* storage) noexcept {
  if (storage == nullptr) return E_POINTER;
  ScopedComPtr<IStream> stream;
  const HRESULT hr =
      storage->OpenStream(kStorageStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive());
  if (FAILED(hr)) return hr;
  return Load(stream.Get());
}

HRESULT ControlBase::Save(IStorage* storage, BOOL) noexcept {
  if (storage == nullptr) return E_POINTER;
  ScopedComPtr<IStream> stream;
  const HRESULT hr = storage->CreateStream(kStorageStream, STGM_WRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                           stream.Receive());
  if (FAILED(hr)) return hr;
  return Save(stream.Get(), TRUE);
}

HRESULT ControlBase::SaveCompleted(IStorage*) noexcept { return S_OK; }

HRESULT ControlBase::HandsOffStorage() noexcept { return S_OK; }

// ---- IDataObject: the picture as a metafile, nothing else

namespace {
bool IsMetafilePicture(const FORMATETC* format) {
  return format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) != 0 &&
         format->dwAspect == DVASPECT_CONTENT;
}
}  // namespace

HRESULT ControlBase::RenderMetafilePicture(STGMEDIUM* medium) noexcept {
  const SIZE pixels = ScreenPixelsOf(extent_);
  HDC dc = CreateMetaFileW(nullptr);
  if (dc == nullptr) return E_OUTOFMEMORY;
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, pixels.cx, pixels.cy, nullptr);
  Paint(dc, RECT{0, 0, pixels.cx, pixels.cy});
  HMETAFILE metafile = CloseMetaFile(dc);
  if (metafile == nullptr) return E_OUTOFMEMORY;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  auto* picture = block != nullptr ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
  if (picture == nullptr) {
    if (block != nullptr) GlobalFree(block);
    DeleteMetaFile(metafile);
    return E_OUTOFMEMORY;
  }
  *picture = {MM_ANISOTROPIC, extent_.cx, extent_.cy, metafile};
  GlobalUnlock(block);
  medium->tymed = TYMED_MFPICT;
  medium->hMetaFilePict = block;
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT ControlBase::GetData(FORMATETC* format, STGMEDIUM* medium) noexcept {
  if (format == nullptr || medium == nullptr) return E_POINTER;
  if (!IsMetafilePicture(format)) return DATA_E_FORMATETC;
  return RenderMetafilePicture(medium);
}

HRESULT ControlBase::GetDataHere(FORMATETC*, STGMEDIUM*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::QueryGetData(FORMATETC* format) noexcept {
  if (format == nullptr) return E_POINTER;
  return IsMetafilePicture(format) ? S_OK : DATA_E_FORMATETC;
}

HRESULT ControlBase::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* canonical) noexcept {
  if (canonical != nullptr) canonical->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) noexcept {
  if (formats == nullptr) return E_POINTER;
  *formats = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) noexcept {
  if (format == nullptr || sink == nullptr || connection == nullptr) return E_POINTER;
  if (dataAdviseHolder_.Get() == nullptr) {
    const HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return dataAdviseHolder_->Advise(this, format, flags, sink, connection);
}

HRESULT ControlBase::DUnadvise(DWORD connection) noexcept {
  if (dataAdviseHolder_.Get() == nullptr) return OLE_E_NOCONNECTION;
  return dataAdviseHolder_->Unadvise(connection);
}

HRESULT ControlBase::EnumDAdvise(IEnumSTATDATA** advises) noexcept {
  if (advises == nullptr) return E_POINTER;
  *advises = nullptr;
  if (dataAdviseHolder_.Get() == nullptr) return E_FAIL;
  return dataAdviseHolder_->EnumAdvise(advises);
}
