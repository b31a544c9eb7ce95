/*
 * Answers what an embedded control asks of its container and tallies what it reports in events_. A
 * control gets the frame from GetWindowContext and registers its active object there through
 * SetActiveObject. Plain and Ex notifications feed the same counters, so a test need not know
 * which form a control used.
 */
#include "ContainerSite.h"

HRESULT ContainerSite::QueryInterface(REFIID iid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // COM requires one IUnknown pointer per object, and this class inherits several, so IUnknown is
  // answered through the client site each time.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceSiteWindowless) || IsEqualIID(iid, IID_IOleInPlaceSiteEx) ||
             IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow)) {
    *out = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (IsEqualIID(iid, IID_IOleInPlaceFrame) || IsEqualIID(iid, IID_IOleInPlaceUIWindow)) {
    *out = static_cast<IOleInPlaceFrame*>(this);
  } else if (IsEqualIID(iid, IID_IAdviseSink)) {
    *out = static_cast<IAdviseSink*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT ContainerSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ContainerSite::GetContainer(IOleContainer** container) noexcept {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT ContainerSite::GetWindow(HWND* window) noexcept {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  return S_OK;
}

HRESULT ContainerSite::OnInPlaceActivate() noexcept {
  ++events_.inPlaceActivations;
  return S_OK;
}

HRESULT ContainerSite::OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) noexcept {
  if (noRedraw != nullptr) *noRedraw = FALSE;
  ++events_.inPlaceActivations;
  // Counted on top of the general counter: one windowless activation raises both by 1.
  if ((flags & ACTIVATE_WINDOWLESS) != 0) ++events_.windowlessActivations;
  return S_OK;
}

HRESULT ContainerSite::OnUIActivate() noexcept {
  ++events_.uiActivations;
  return S_OK;
}

HRESULT ContainerSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                        LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) noexcept {
  // Checked before anything is written, so a refused call takes no reference.
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || frameInfo == nullptr) {
    return E_POINTER;
  }
  *frame = this;
  // This reference is the control's to release; if it is kept, References() stays above zero.
  AddRef();
  *document = nullptr;  // the frame is the document window too
  *position = position_;
  *clip = position_;
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = window_;
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

HRESULT ContainerSite::OnUIDeactivate(BOOL) noexcept {
  ++events_.uiDeactivations;
  return S_OK;
}

HRESULT ContainerSite::OnInPlaceDeactivate() noexcept {
  ++events_.inPlaceDeactivations;
  return S_OK;
}

HRESULT ContainerSite::OnInPlaceDeactivateEx(BOOL) noexcept { return OnInPlaceDeactivate(); }

HRESULT ContainerSite::InvalidateRect(LPCRECT area, BOOL erase) noexcept {
  ++events_.invalidations;
  // The :: selects the Windows function over this method of the same name; a null area means the
  // whole client area.
  if (window_ != nullptr) ::InvalidateRect(window_, area, erase);
  return S_OK;
}

HRESULT ContainerSite::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) noexcept {
  // Taken before the old one is released, so registering the same object again cannot destroy it.
  // Null ends the registration.
  if (object != nullptr) object->AddRef();
  if (activeObject_ != nullptr) activeObject_->Release();
  activeObject_ = object;
  return S_OK;
}
