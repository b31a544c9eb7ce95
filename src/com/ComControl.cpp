#include "com/ComControl.h"

#include <olectl.h>

#include <algorithm>

#include "com/ComModule.h"

namespace {

// 32 pixels at an inch of 25.4 mm, in hundredths of a millimetre, for a
// device of `pixelsPerInch`: (81280 + d / 2) / d, rounded to nearest.
LONG HimetricOf32Pixels(int pixelsPerInch) {
  if (pixelsPerInch <= 0) pixelsPerInch = 96;
  return (81280 + pixelsPerInch / 2) / pixelsPerInch;
}

SIZEL ScreenExtentOf32Pixels() {
  HDC screen = GetDC(nullptr);
  const SIZEL extent = {HimetricOf32Pixels(GetDeviceCaps(screen, LOGPIXELSX)),
                        HimetricOf32Pixels(GetDeviceCaps(screen, LOGPIXELSY))};
  ReleaseDC(nullptr, screen);
  return extent;
}

constexpr SIZEL kStockExtent = {5080, 5080};  // two inches

// Pixels of the screen for a HIMETRIC length.
SIZE ScreenPixelsOf(const SIZEL& extent) {
  HDC screen = GetDC(nullptr);
  const SIZE pixels = {MulDiv(extent.cx, GetDeviceCaps(screen, LOGPIXELSX), 2540),
                       MulDiv(extent.cy, GetDeviceCaps(screen, LOGPIXELSY), 2540)};
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The saved form of the empty property set: a format version and nothing
// else. A later version may add properties after it.
constexpr DWORD kPersistVersion = 1;
const wchar_t kStorageStream[] = L"Contents";

const wchar_t kWindowClass[] = L"QuorvelUtilControlWindow";
INIT_ONCE g_windowClassOnce = INIT_ONCE_STATIC_INIT;
ATOM g_windowClass = 0;

template <class Interface>
HRESULT ReturnAddRefed(Interface* pointer, Interface** out) {
  if (out == nullptr) return E_POINTER;
  *out = pointer;
  if (pointer != nullptr) pointer->AddRef();
  return S_OK;
}

// What an in-place site tells of where the control sits.
struct WindowContext {
  ScopedComPtr<IOleInPlaceFrame> frame;
  ScopedComPtr<IOleInPlaceUIWindow> document;
  RECT position = {};
  RECT clip = {};
  OLEINPLACEFRAMEINFO frameInfo = {};

  HRESULT Ask(IOleInPlaceSite* site) {
    frameInfo.cb = sizeof frameInfo;
    return site->GetWindowContext(frame.Receive(), document.Receive(), &position, &clip, &frameInfo);
  }
};

BOOL CALLBACK RegisterWindowClass(INIT_ONCE*, void* procedure, void**) {
  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = reinterpret_cast<WNDPROC>(procedure);
  windowClass.hInstance = ComModule::Instance();
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWindowClass;
  g_windowClass = RegisterClassW(&windowClass);
  return TRUE;
}

bool IsUserInterfaceVerb(LONG verb) {
  return verb == OLEIVERB_PRIMARY || verb == OLEIVERB_SHOW || verb == OLEIVERB_UIACTIVATE;
}

}  // namespace

ControlBase::ControlBase(REFCLSID clsid, const ControlLook& look) noexcept
    : clsid_(clsid),
      look_(look),
      extent_(look.size == ControlLook::Size::kFixed32Pixels ? ScreenExtentOf32Pixels() : kStockExtent),
      naturalExtent_(extent_) {}

ControlBase::~ControlBase() { DestroyControlWindow(); }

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

// ---- Drawing

void ControlBase::Paint(HDC dc, const RECT& bounds) const noexcept {
  switch (look_.drawing) {
    case ControlLook::Drawing::kNothing:
      return;
    case ControlLook::Drawing::kFramedCaption:
      Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
      SetTextAlign(dc, TA_CENTER | TA_BASELINE);
      TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, look_.caption,
               lstrlenA(look_.caption));
      return;
    case ControlLook::Drawing::kFramedBitmap: {
      Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
      HBITMAP bitmap = LoadBitmapW(ComModule::Instance(), MAKEINTRESOURCEW(look_.bitmap));
      if (bitmap == nullptr) return;
      BITMAP size = {};
      GetObjectW(bitmap, sizeof size, &size);
      HDC memory = CreateCompatibleDC(dc);
      if (memory != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(dc, bounds.left, bounds.top, std::min<LONG>(size.bmWidth, bounds.right - bounds.left),
               std::min<LONG>(size.bmHeight, bounds.bottom - bounds.top), memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
      }
      DeleteObject(bitmap);
      return;
    }
  }
}

HRESULT ControlBase::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                          BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) noexcept {
  if (dc == nullptr) return E_INVALIDARG;
  RECT area;
  if (bounds != nullptr) {
    area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  } else if (windowlessSite_.Get() != nullptr) {
    area = position_;  // a windowless control draws where the site placed it
  } else {
    return E_INVALIDARG;
  }
  if (GetDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE) {
    // A metafile records logical units: draw as given.
    Paint(dc, area);
    return S_OK;
  }
  // Draw in device pixels, whatever mapping mode the container uses, and
  // give the context back as it came.
  LPtoDP(dc, reinterpret_cast<POINT*>(&area), 2);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  Paint(dc, area);
  RestoreDC(dc, saved);
  return S_OK;
}

HRESULT ControlBase::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) noexcept {
  if (colors != nullptr) *colors = nullptr;
  return E_NOTIMPL;
}

HRESULT ControlBase::Freeze(DWORD, LONG, void*, DWORD*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::Unfreeze(DWORD) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept {
  if (sink != nullptr) sink->AddRef();
  viewSink_.Reset(sink);
  viewAspects_ = aspects;
  viewFlags_ = flags;
  if (sink != nullptr && (flags & ADVF_PRIMEFIRST) != 0) ViewChanged();
  return S_OK;
}

HRESULT ControlBase::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept {
  if (aspects != nullptr) *aspects = viewAspects_;
  if (flags != nullptr) *flags = viewFlags_;
  if (sink != nullptr) ReturnAddRefed(viewSink_.Get(), sink);
  return S_OK;
}

HRESULT ControlBase::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) noexcept {
  return GetExtent(aspect, size);
}

HRESULT ControlBase::GetRect(DWORD, LPRECTL) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::GetViewStatus(DWORD* status) noexcept {
  if (status == nullptr) return E_POINTER;
  // A control that draws nothing must let the container paint behind it.
  *status = look_.drawing == ControlLook::Drawing::kNothing ? 0 : VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
  return S_OK;
}

HRESULT ControlBase::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hit) noexcept {
  if (bounds == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) noexcept {
  if (bounds == nullptr || location == nullptr || hit == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  RECT common;
  *hit = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}

HRESULT ControlBase::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* extentInfo,
                                      LPSIZEL size) noexcept {
  if (extentInfo == nullptr || size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT || extentInfo->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
  *size = naturalExtent_;
  return S_OK;
}

void ControlBase::ViewChanged() noexcept {
  if (window_ != nullptr) {
    InvalidateRect(window_, nullptr, TRUE);
  } else if (windowlessSite_.Get() != nullptr) {
    windowlessSite_->InvalidateRect(nullptr, TRUE);
  }
  if (viewSink_.Get() != nullptr && (viewAspects_ & DVASPECT_CONTENT) != 0) {
    ScopedComPtr<IAdviseSink> sink;  // the call may replace or clear the sink
    viewSink_->AddRef();
    sink.Reset(viewSink_.Get());
    if ((viewFlags_ & ADVF_ONLYONCE) != 0) viewSink_.Reset();
    sink->OnViewChange(DVASPECT_CONTENT, -1);
  }
}

// ---- In-place activation

HRESULT ControlBase::GetWindow(HWND* window) noexcept {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT ControlBase::ContextSensitiveHelp(BOOL) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::ActivateInPlace(LONG verb, LPCRECT position) noexcept {
  if (inPlaceSite_.Get() == nullptr) {
    if (clientSite_.Get() == nullptr) return E_UNEXPECTED;
    ScopedComPtr<IOleInPlaceSite> site;
    if (FAILED(clientSite_->QueryInterface(IID_IOleInPlaceSite, site.ReceiveVoid()))) return E_NOINTERFACE;
    HRESULT hr = site->CanInPlaceActivate();
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;

    ScopedComPtr<IOleInPlaceSiteWindowless> windowless;
    if (!look_.windowOnly &&
        SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless.ReceiveVoid())) &&
        windowless->CanWindowlessActivate() != S_OK) {
      windowless.Reset();
    }
    ScopedComPtr<IOleInPlaceSiteEx> siteEx;
    BOOL noRedraw = FALSE;
    if (windowless.Get() != nullptr) {
      hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    } else if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteEx, siteEx.ReceiveVoid()))) {
      hr = siteEx->OnInPlaceActivateEx(&noRedraw, 0);
    } else {
      hr = site->OnInPlaceActivate();
    }
    if (FAILED(hr)) return hr;

    WindowContext context;
    HWND parent = nullptr;
    hr = site->GetWindow(&parent);
    if (SUCCEEDED(hr)) hr = context.Ask(site.Get());
    position_ = position != nullptr ? *position : context.position;
    if (SUCCEEDED(hr) && windowless.Get() == nullptr && !CreateControlWindow(parent, position_)) hr = E_FAIL;
    if (FAILED(hr)) {
      if (windowless.Get() != nullptr) {
        windowless->OnInPlaceDeactivateEx(TRUE);
      } else {
        site->OnInPlaceDeactivate();
      }
      return hr;
    }
    windowlessSite_.Reset(windowless.Detach());
    inPlaceSite_.Reset(site.Detach());
  }
  if (IsUserInterfaceVerb(verb)) {
    const HRESULT hr = ActivateUserInterface();
    if (FAILED(hr)) return hr;
  }
  if (clientSite_.Get() != nullptr) clientSite_->ShowObject();
  return S_OK;
}

HRESULT ControlBase::ActivateUserInterface() noexcept {
  if (uiActive_) return S_OK;
  uiActive_ = true;
  const HRESULT hr = inPlaceSite_->OnUIActivate();
  if (FAILED(hr)) {
    uiActive_ = false;
    return hr;
  }
  WindowContext context;
  if (SUCCEEDED(context.Ask(inPlaceSite_.Get()))) {
    IOleInPlaceActiveObject* active = this;
    if (context.frame.Get() != nullptr) {
      context.frame->SetActiveObject(active, nullptr);
      context.frame->SetBorderSpace(nullptr);
    }
    if (context.document.Get() != nullptr) {
      context.document->SetActiveObject(active, nullptr);
      context.document->SetBorderSpace(nullptr);
    }
  }
  if (window_ != nullptr) SetFocus(window_);
  return S_OK;
}

HRESULT ControlBase::UIDeactivate() noexcept {
  if (!uiActive_ || inPlaceSite_.Get() == nullptr) return S_OK;
  uiActive_ = false;
  WindowContext context;
  if (SUCCEEDED(context.Ask(inPlaceSite_.Get()))) {
    if (context.document.Get() != nullptr) context.document->SetActiveObject(nullptr, nullptr);
    if (context.frame.Get() != nullptr) context.frame->SetActiveObject(nullptr, nullptr);
  }
  inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT ControlBase::InPlaceDeactivate() noexcept {
  if (inPlaceSite_.Get() == nullptr) return S_OK;
  Self()->AddRef();  // the site may drop its references meanwhile
  UIDeactivate();
  DestroyControlWindow();
  ScopedComPtr<IOleInPlaceSite> site(inPlaceSite_.Detach());
  ScopedComPtr<IOleInPlaceSiteWindowless> windowless(windowlessSite_.Detach());
  if (windowless.Get() != nullptr) {
    windowless->OnInPlaceDeactivateEx(TRUE);
  } else {
    site->OnInPlaceDeactivate();
  }
  site.Reset();
  windowless.Reset();
  Self()->Release();
  return S_OK;
}

HRESULT ControlBase::SetObjectRects(LPCRECT position, LPCRECT clip) noexcept {
  if (position == nullptr || clip == nullptr) return E_POINTER;
  position_ = *position;
  if (window_ != nullptr) {
    SetWindowPos(window_, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return S_OK;
}

HRESULT ControlBase::ReactivateAndUndo() noexcept { return E_NOTIMPL; }

HRESULT ControlBase::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) noexcept {
  if (result != nullptr) *result = 0;
  return S_FALSE;  // the control handles no messages of its own
}

HRESULT ControlBase::GetDropTarget(IDropTarget** target) noexcept {
  if (target == nullptr) return E_POINTER;
  *target = nullptr;
  return E_NOTIMPL;
}

// ---- The own window of a windowed control

LRESULT CALLBACK ControlBase::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    auto* control = reinterpret_cast<ControlBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    if (control != nullptr) control->Paint(dc, client);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool ControlBase::CreateControlWindow(HWND parent, const RECT& position) noexcept {
  InitOnceExecuteOnce(&g_windowClassOnce, &RegisterWindowClass,
                      reinterpret_cast<void*>(&ControlBase::WindowProcedure), nullptr);
  if (g_windowClass == 0 || parent == nullptr) return false;
  window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, position.left,
                            position.top, position.right - position.left, position.bottom - position.top,
                            parent, nullptr, ComModule::Instance(), nullptr);
  if (window_ == nullptr) return false;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(window_, SW_SHOWNA);
  return true;
}

void ControlBase::DestroyControlWindow() noexcept {
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  window_ = nullptr;
}

void ControlBase::UnregisterWindowClass() noexcept {
  if (g_windowClass != 0) UnregisterClassW(kWindowClass, ComModule::Instance());
  g_windowClass = 0;
}

// ---- IOleInPlaceActiveObject

HRESULT ControlBase::TranslateAccelerator(LPMSG) noexcept { return S_FALSE; }

HRESULT ControlBase::OnFrameWindowActivate(BOOL) noexcept { return S_OK; }

HRESULT ControlBase::OnDocWindowActivate(BOOL) noexcept { return S_OK; }

HRESULT ControlBase::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) noexcept { return S_OK; }

HRESULT ControlBase::EnableModeless(BOOL) noexcept { return S_OK; }

// ---- IOleControl

HRESULT ControlBase::GetControlInfo(CONTROLINFO*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::OnMnemonic(MSG*) noexcept { return E_NOTIMPL; }

HRESULT ControlBase::OnAmbientPropertyChange(DISPID) noexcept { return S_OK; }

HRESULT ControlBase::FreezeEvents(BOOL freeze) noexcept {
  frozenEvents_ += freeze ? 1 : -1;
  return S_OK;
}

// ---- IOleObject

HRESULT ControlBase::SetClientSite(IOleClientSite* site) noexcept {
  if (site != nullptr) site->AddRef();
  clientSite_.Reset(site);
  return S_OK;
}

HRESULT ControlBase::GetClientSite(IOleClientSite** site) noexcept { return ReturnAddRefed(clientSite_.Get(), site); }

HRESULT ControlBase::SetHostNames(LPCOLESTR, LPCOLESTR) noexcept { return S_OK; }

HRESULT ControlBase::Close(DWORD) noexcept {
  // Nothing is ever dirty, so no save option has anything to save.
  Self()->AddRef();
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
  if (size->cx == extent_.cx && size->cy == extent_.cy) return S_OK;
  if (look_.size == ControlLook::Size::kFixed32Pixels) return E_FAIL;
  extent_ = *size;
  // The control recomposes on resize: its picture changed.
  if (dataAdviseHolder_.Get() != nullptr) dataAdviseHolder_->SendOnDataChange(this, 0, 0);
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
  if (oleAdviseHolder_.Get() == nullptr) return E_FAIL;
  return oleAdviseHolder_->EnumAdvise(advises);
}

HRESULT ControlBase::GetMiscStatus(DWORD aspect, DWORD* status) noexcept {
  if (status == nullptr) return E_POINTER;
  return OleRegGetMiscStatus(clsid_, aspect, status);
}

HRESULT ControlBase::SetColorScheme(LOGPALETTE*) noexcept { return E_NOTIMPL; }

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

// ---- ISpecifyPropertyPages

HRESULT ControlBase::GetPages(CAUUID* pages) noexcept {
  if (pages == nullptr) return E_POINTER;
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
  if (SUCCEEDED(hr) && container->pAdviseSink != nullptr) hr = SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  if (FAILED(hr)) return hr;
  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  control->dwEventCookie = 0;  // no events, no property notifications
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  return S_OK;
}

HRESULT ControlBase::SetContentExtent(LPSIZEL size) noexcept { return SetExtent(DVASPECT_CONTENT, size); }

HRESULT ControlBase::GetContentExtent(LPSIZEL size) noexcept { return GetExtent(DVASPECT_CONTENT, size); }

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

// ---- IProvideClassInfo2, from the type library

HRESULT ControlBase::GetClassInfo(ITypeInfo** info) noexcept {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  ITypeLib* library = nullptr;
  const HRESULT hr = ComModule::TypeLibrary(&library);
  if (FAILED(hr)) return hr;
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
