// ContainerSite: the container side of one embedded control, as a minimal
// OLE container keeps it: the client site, the in-place site (windowless
// when `allowWindowless`), the frame the control registers itself with
// while UI active, and an advise sink for the control's notifications.
//
// It lives as long as the test that owns it (Release never deletes it) and
// counts its references, so a test can check that the control gave back
// every reference it took. It counts what the control told it, too.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

// Each base brings its own IUnknown, but a single override here serves them all, so references
// taken through any interface land in one count. GetWindow likewise answers for site and frame
// together.
class ContainerSite : public IOleClientSite,
                      public IOleInPlaceSiteWindowless,
                      public IOleInPlaceFrame,
                      public IAdviseSink {
 public:
  // The window is borrowed and must outlive its use here. The position is copied, so later changes
  // to the caller's rectangle have no effect; GetWindowContext hands it out as both position and
  // clip.
  ContainerSite(HWND window, RECT position, bool allowWindowless)
      : window_(window), position_(position), allowWindowless_(allowWindowless) {}
  // Not copyable: a control holds raw pointers to this very object, and a copy would share
  // activeObject_ without a reference of its own.
  ContainerSite(const ContainerSite&) = delete;
  ContainerSite& operator=(const ContainerSite&) = delete;
  virtual ~ContainerSite() = default;

  // Totals since construction, with no reset. A control activated, deactivated and activated again
  // shows 2 activations and 1 deactivation.
  struct Events {
    int inPlaceActivations = 0;
    int windowlessActivations = 0;
    int inPlaceDeactivations = 0;
    int uiActivations = 0;
    int uiDeactivations = 0;
    int shows = 0;
    int invalidations = 0;
    int viewChanges = 0;
    int closes = 0;
  };
  // Returns the live counters, so a reference kept by a test changes as further notifications
  // arrive.
  const Events& Seen() const { return events_; }
  ULONG References() const { return references_; }
  // Adds no reference; the pointer is good only while the control stays registered, and is null
  // otherwise.
  IOleInPlaceActiveObject* ActiveObject() const { return activeObject_; }

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  // A plain increment, not an interlocked one, so calls must come from one thread, as they do in a
  // single-threaded apartment.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
  // Reaching zero destroys nothing. One Release too many wraps the unsigned count to 0xFFFFFFFF,
  // so a check for zero catches that as well as a missing Release.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --references_; }

  // IOleClientSite.
  HRESULT STDMETHODCALLTYPE SaveObject() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) noexcept override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) noexcept override;
  HRESULT STDMETHODCALLTYPE ShowObject() noexcept override {
    ++events_.shows;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() noexcept override { return E_NOTIMPL; }

  // IOleWindow (site and frame alike).
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) noexcept override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

  // IOleInPlaceSite, IOleInPlaceSiteEx, IOleInPlaceSiteWindowless.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() noexcept override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() noexcept override;
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO frameInfo) noexcept override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) noexcept override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() noexcept override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() noexcept override { return S_OK; }
  // Accepts the request but leaves position_ as it was, so GetWindowContext keeps giving the
  // original rectangle.
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) noexcept override;
  HRESULT STDMETHODCALLTYPE RequestUIActivate() noexcept override { return S_OK; }
  // S_FALSE is a success code, so a caller must compare with S_OK; SUCCEEDED would take the
  // refusal for consent.
  HRESULT STDMETHODCALLTYPE CanWindowlessActivate() noexcept override { return allowWindowless_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetCapture() noexcept override { return S_FALSE; }
  // Agrees without capturing the real mouse, and GetCapture goes on answering S_FALSE afterwards.
  // The focus pair behaves the same way.
  HRESULT STDMETHODCALLTYPE SetCapture(BOOL) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetFocus() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetFocus(BOOL) noexcept override { return S_OK; }
  // No device context is lent out, so a windowless control is drawn when the container paints and
  // calls its Draw.
  HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD, HDC*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT, BOOL) noexcept override;
  // The region is ignored and the whole window is invalidated with erasing; going through
  // InvalidateRect also counts it once.
  HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN, BOOL) noexcept override { return InvalidateRect(nullptr, TRUE); }
  HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) noexcept override { return S_OK; }
  // S_FALSE reports the message as not handled, and the result is left unwritten.
  HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) noexcept override { return S_FALSE; }

  // IOleInPlaceUIWindow, IOleInPlaceFrame.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) noexcept override { return INPLACE_E_NOTOOLSPACE; }
  // No border space is ever granted, in line with GetBorder, so a control has to do without
  // toolbars in the frame.
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) noexcept override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) noexcept override;
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) noexcept override { return S_OK; }
  // S_FALSE says the frame did not use the keystroke.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) noexcept override { return S_FALSE; }

  // IAdviseSink.
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) noexcept override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) noexcept override { ++events_.viewChanges; }
  void STDMETHODCALLTYPE OnRename(IMoniker*) noexcept override {}
  void STDMETHODCALLTYPE OnSave() noexcept override {}
  void STDMETHODCALLTYPE OnClose() noexcept override { ++events_.closes; }

 private:
  HWND window_;
  RECT position_;
  bool allowWindowless_;
  // Starts at 0, not 1, as the owning test holds no counted reference: balanced calls bring it
  // back to exactly 0.
  ULONG references_ = 0;
  Events events_;
  // Holds one counted reference, which SetActiveObject takes and gives back. The destructor does
  // not release it, so a control must register null before the site goes away.
  IOleInPlaceActiveObject* activeObject_ = nullptr;
};
