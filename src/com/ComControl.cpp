// ControlBase, the object itself: construction, the interface lookup, and
// the members of IOleObject, IOleControl, ISpecifyPropertyPages,
// IQuickActivate and IProvideClassInfo2. The view and its drawing are in
// ComControlView.cpp, in-place activation and the own window in
// ComControlActivation.cpp, persistence and data transfer in
// ComControlData.cpp.
#include "com/ComControl.h"

#include <olectl.h>

#include "com/Boundary.h"
#include "com/ComModule.h"

namespace {

// 32 pixels at an inch of 25.4 mm, in hundredths of a millimetre, for a
// device of `pixelsPerInch`: (81280 + d / 2) / d, rounded to nearest.
LONG HimetricOf32Pixels(int pixelsPerInch) {
  // Covers a device that reports no resolution, which would otherwise divide by zero.
  if (pixelsPerInch <= 0) pixelsPerInch = 96;
  // At 96 pixels per inch this is (81280 + 48) / 96 = 847; at 120 it is (81280 + 60) / 120 = 677.
  return (81280 + pixelsPerInch / 2) / pixelsPerInch;
}

SIZEL ScreenExtentOf32Pixels() {
  HDC screen = GetDC(nullptr);
  // Width and height are computed separately because a device may have different resolutions
  // across and down.
  const SIZEL extent = {HimetricOf32Pixels(GetDeviceCaps(screen, LOGPIXELSX)),
                        HimetricOf32Pixels(GetDeviceCaps(screen, LOGPIXELSY))};
  ReleaseDC(nullptr, screen);
  return extent;
}

constexpr SIZEL kStockExtent = {5080, 5080};  // two inches

}  // namespace

// Both extents start equal, but SetExtent changes only extent_, so GetNaturalExtent keeps
// answering the initial size. Members are initialised in the order of their declaration, so
// extent_ has to be declared before naturalExtent_.
ControlBase::ControlBase(REFCLSID clsid, const ControlLook& look) noexcept
    : clsid_(clsid),
      look_(look),
      extent_(look.size == ControlLook::Size::kFixed32Pixels ? ScreenExtentOf32Pixels() : kStockExtent),
      naturalExtent_(extent_) {}

// A window that outlived the object would paint through a dangling pointer.
ControlBase::~ControlBase() { DestroyControlWindow(); }

// Returns the interface without adding a reference, or null for an unknown one; counting is up to
// the caller. Each cast names an interface because IUnknown is reachable through many bases and a
// direct cast would be ambiguous.
IUnknown* ControlBase::FindInterface(REFIID iid) noexcept {
  // The first interface of a chain that derives from `iid` answers for it.
  if (IsEqualIID(iid, IID_IViewObjectEx) || IsEqualIID(iid, IID_IViewObject2) ||
      IsEqualIID(iid, IID_IViewObject)) {
    return static_cast<IViewObjectEx*>(this);
  }
  if (IsEqualIID(iid, IID_IOleInPlaceObjectWindowless) || IsEqualIID(iid, IID_IOleInPlaceObject) ||
      IsEqualIID(iid, IID_IOleWindow)) {
    return static_cast<IOleInPlaceObjectWindowless*>(this);
  }
  if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) return static_cast<IOleInPlaceActiveObject*>(this);
  if (IsEqualIID(iid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (IsEqualIID(iid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  // IPersistStorage derives from IPersist as well, but one identity has to answer; GetClassID
  // gives the same result through either.
  if (IsEqualIID(iid, IID_IPersistStreamInit) || IsEqualIID(iid, IID_IPersist)) {
    return static_cast<IPersistStreamInit*>(this);
  }
  if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) return static_cast<ISpecifyPropertyPages*>(this);
  if (IsEqualIID(iid, IID_IQuickActivate)) return static_cast<IQuickActivate*>(this);
  if (IsEqualIID(iid, IID_IPersistStorage)) return static_cast<IPersistStorage*>(this);
  if (IsEqualIID(iid, IID_IDataObject)) return static_cast<IDataObject*>(this);
  if (IsEqualIID(iid, IID_IProvideClassInfo2) || IsEqualIID(iid, IID_IProvideClassInfo)) {
    return static_cast<IProvideClassInfo2*>(this);
  }
  return nullptr;
}

// ---- IOleControl

HRESULT ControlBase::GetControlInfo(CONTROLINFO*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::OnMnemonic(MSG*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::OnAmbientPropertyChange(DISPID) noexcept { return S_OK; }

HRESULT ControlBase::FreezeEvents(BOOL freeze) noexcept {
  // A counter and not a flag, because containers may nest freeze and unfreeze calls.
  frozenEvents_ += freeze ? 1 : -1;
  return S_OK;
}

// ---- IOleObject

HRESULT ControlBase::SetClientSite(IOleClientSite* site) noexcept {
  // Referenced before the old site is released, in case both are the same. Null is how a container
  // detaches the control.
  if (site != nullptr) site->AddRef();
  clientSite_.Reset(site);
  return S_OK;
}

HRESULT ControlBase::GetClientSite(IOleClientSite** site) noexcept { return ReturnAddRefed(clientSite_.Get(), site); }

HRESULT ControlBase::SetHostNames(LPCOLESTR, LPCOLESTR) noexcept { return S_OK; }

HRESULT ControlBase::Close(DWORD) noexcept {
  // Nothing is ever dirty, so no save option has anything to save.
  Self()->AddRef();
  // Deactivation comes before the closing notice, so sinks hear of it when the control has already
  // left its site. Either call may make the container drop its last reference, hence the extra one
  // held around them.
  InPlaceDeactivate();
  if (oleAdviseHolder_.Get() != nullptr) oleAdviseHolder_->SendOnClose();
  Self()->Release();
  return S_OK;
}

HRESULT ControlBase::SetMoniker(DWORD, IMoniker*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept {
  if (moniker == nullptr) return E_POINTER;
  *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::InitFromData(IDataObject*, BOOL, DWORD) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::GetClipboardData(DWORD, IDataObject** data) noexcept {
  if (data == nullptr) return E_POINTER;
  *data = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND, LPCRECT position) noexcept {
  // A container may name the site only here.
  if (clientSite_.Get() == nullptr && activeSite != nullptr) SetClientSite(activeSite);
  Self()->AddRef();  // the container may release the control during the calls
  HRESULT hr = S_OK;
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
    case OLEIVERB_INPLACEACTIVATE:
      hr = ActivateInPlace(verb, position);
      break;
    case OLEIVERB_HIDE:
      UIDeactivate();
      // Only the window is hidden; the control stays active in place, and OLEIVERB_SHOW then takes
      // the short way through ActivateInPlace.
      if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
      break;
    case OLEIVERB_OPEN:
    case OLEIVERB_DISCARDUNDOSTATE:
      break;
    case OLEIVERB_PROPERTIES:
      break;  // there are no property pages to show
    default:
      // A positive verb the control does not know is taken as the
      // primary one; a negative one is not implemented.
      if (verb > 0) {
        // Verb 3, for example, activates like the primary verb and then reports
        // OLEOBJ_S_INVALIDVERB, a success code; if the activation fails, its own error is kept.
        hr = ActivateInPlace(OLEIVERB_PRIMARY, position);
        if (SUCCEEDED(hr)) hr = OLEOBJ_S_INVALIDVERB;
      } else {
        hr = E_NOTIMPL;
      }
  }
  Self()->Release();
  return hr;
}

HRESULT ControlBase::EnumVerbs(IEnumOLEVERB** verbs) noexcept {
  if (verbs == nullptr) return E_POINTER;
  // The verbs are read from the registry under the class's CLSID, so the answer depends on the
  // class being registered.
  return OleRegEnumVerbs(clsid_, verbs);
}

HRESULT ControlBase::Update() noexcept { return S_OK; }

HRESULT ControlBase::IsUpToDate() noexcept { return S_OK; }

HRESULT ControlBase::GetUserClassID(CLSID* clsid) noexcept { return GetClassID(clsid); }

HRESULT ControlBase::GetUserType(DWORD form, LPOLESTR* userType) noexcept {
  if (userType == nullptr) return E_POINTER;
  return OleRegGetUserType(clsid_, form, userType);
}

HRESULT ControlBase::SetExtent(DWORD aspect, SIZEL* size) noexcept {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  // Comes before the test for a fixed size, so a container that merely repeats the current size
  // gets S_OK. At 96 pixels per inch a fixed control accepts 847 x 847 and refuses 1000 x 1000.
  if (size->cx == extent_.cx && size->cy == extent_.cy) return S_OK;
  if (look_.size == ControlLook::Size::kFixed32Pixels) return E_FAIL;
  extent_ = *size;
  // The control recomposes on resize: its picture changed.
  if (dataAdviseHolder_.Get() != nullptr) dataAdviseHolder_->SendOnDataChange(this, 0, 0);
  // Sent after the new extent is stored, so whoever redraws in answer already sees the new size.
  ViewChanged();
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, SIZEL* size) noexcept {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *size = extent_;
  return S_OK;
}

HRESULT ControlBase::Advise(IAdviseSink* sink, DWORD* connection) noexcept {
  if (sink == nullptr || connection == nullptr) return E_POINTER;
  // The holder is created with the first connection; most methods below take a missing holder to
  // mean that nobody is connected.
  if (oleAdviseHolder_.Get() == nullptr) {
    const HRESULT hr = CreateOleAdviseHolder(oleAdviseHolder_.Receive());
    if (FAILED(hr)) return hr;
  }
  return oleAdviseHolder_->Advise(sink, connection);
}

HRESULT ControlBase::Unadvise(DWORD connection) noexcept {
  if (oleAdviseHolder_.Get() == nullptr) return OLE_E_NOCONNECTION;
  return oleAdviseHolder_->Unadvise(connection);
}

HRESULT ControlBase::EnumAdvise(IEnumSTATDATA** advises) noexcept {
  if (advises == nullptr) return E_POINTER;
  *advises = nullptr;
  // The out-pointer is already null here, so the failure leaves the caller nothing to release.
  if (oleAdviseHolder_.Get() == nullptr) return E_FAIL;
  return oleAdviseHolder_->EnumAdvise(advises);
}

HRESULT ControlBase::GetMiscStatus(DWORD aspect, DWORD* status) noexcept {
  if (status == nullptr) return E_POINTER;
  return OleRegGetMiscStatus(clsid_, aspect, status);
}

HRESULT ControlBase::SetColorScheme(LOGPALETTE*) noexcept { return E_NOTIMPL; }

// ---- ISpecifyPropertyPages

HRESULT ControlBase::GetPages(CAUUID* pages) noexcept {
  if (pages == nullptr) return E_POINTER;
  // An empty list with S_OK is a valid answer and tells the container that there are no pages.
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

// ---- IQuickActivate

HRESULT ControlBase::QuickActivate(QACONTAINER* container, QACONTROL* control) noexcept {
  if (container == nullptr || control == nullptr) return E_POINTER;
  // Containers built against older headers pass a shorter structure; the
  // control reads only the site and the advise sink.
  if (container->cbSize < offsetof(QACONTAINER, pAdviseSink) + sizeof container->pAdviseSink ||
      control->cbSize < sizeof(QACONTROL)) {
    return E_INVALIDARG;
  }
  HRESULT hr = SetClientSite(container->pClientSite);
  // The sink is set only when given: passing null on to SetAdvise would remove one that was set
  // earlier.
  if (SUCCEEDED(hr) && container->pAdviseSink != nullptr) hr = SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  if (FAILED(hr)) return hr;
  // A failure here is not passed on; the container can still ask for the status on its own.
  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  control->dwEventCookie = 0;  // no events, no property notifications
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}

HRESULT ControlBase::SetContentExtent(LPSIZEL size) noexcept { return SetExtent(DVASPECT_CONTENT, size); }

HRESULT ControlBase::GetContentExtent(LPSIZEL size) noexcept { return GetExtent(DVASPECT_CONTENT, size); }

// ---- IProvideClassInfo2, from the type library

HRESULT ControlBase::GetClassInfo(ITypeInfo** info) noexcept {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  ITypeLib* library = nullptr;
  const HRESULT hr = ComModule::TypeLibrary(&library);
  if (FAILED(hr)) return hr;
  // The type library pointer is used without being released here: it is treated as ComModule's
  // own. The returned type information is the caller's to release.
  return library->GetTypeInfoOfGuid(clsid_, info);
}

HRESULT ControlBase::GetGUID(DWORD kind, GUID* guid) noexcept {
  if (guid == nullptr) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  // The coclass's default source (event) interface, as the type library
  // declares it. A class without one answers E_FAIL with GUID_NULL: a
  // container that asks for events must not be handed an incoming interface.
  ScopedComPtr<ITypeInfo> coclass;
  HRESULT hr = GetClassInfo(coclass.Receive());
  if (FAILED(hr)) return hr;
  TYPEATTR* attributes = nullptr;
  hr = coclass->GetTypeAttr(&attributes);
  if (FAILED(hr)) return hr;
  const UINT interfaces = attributes->cImplTypes;
  coclass->ReleaseTypeAttr(attributes);
  for (UINT index = 0; index < interfaces; ++index) {
    INT flags = 0;
    HREFTYPE reference = 0;
    ScopedComPtr<ITypeInfo> implemented;
    constexpr INT kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    if (FAILED(coclass->GetImplTypeFlags(index, &flags)) || (flags & kDefaultSource) != kDefaultSource ||
        FAILED(coclass->GetRefTypeOfImplType(index, &reference)) ||
        FAILED(coclass->GetRefTypeInfo(reference, implemented.Receive()))) {
      continue;
    }
    hr = implemented->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    *guid = attributes->guid;
    implemented->ReleaseTypeAttr(attributes);
    return S_OK;
  }
  return E_FAIL;
}
