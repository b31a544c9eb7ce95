// ControlBase in place: activation and deactivation in a container's
// window, windowed or windowless (IOleInPlaceObjectWindowless,
// IOleInPlaceObject, IOleWindow, IOleInPlaceActiveObject), and the control's
// own child window when it is windowed.
#include "com/ComControl.h"

#include <olectl.h>

#include "com/ComModule.h"

namespace {

const wchar_t kWindowClass[] = L"QuorvelUtilControlWindow";
INIT_ONCE g_windowClassOnce = INIT_ONCE_STATIC_INIT;
ATOM g_windowClass = 0;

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
