// ComControl: the control template of the COM shells that are also ActiveX
// controls. A shell opts in with its base class and its look:
//
//   inline constexpr ControlLook kLook{...};
//   class CName : public ComControl<CName, IName, Name /*coclass*/, kLook> {...};
//
// which is ComObject<CName, IName, Control<Name, kLook>>: the object
// template answers the dual interface and IDispatch, and Control answers
// the control interfaces (IViewObjectEx, IViewObject2, IViewObject,
// IOleInPlaceObjectWindowless, IOleInPlaceObject, IOleWindow,
// IOleInPlaceActiveObject, IOleControl, IOleObject, IPersistStreamInit,
// IPersist, ISpecifyPropertyPages, IQuickActivate, IPersistStorage,
// IDataObject, IProvideClassInfo2, IProvideClassInfo). Their IUnknown
// members are the object template's, so they delegate to the controlling
// unknown like the dual interface.
//
// The control has no persistent properties and no property pages. What it
// keeps: the client site, the OLE and view advise sinks and the data
// advise holder, its extent and natural extent (HIMETRIC), and while in
// place active its in-place site and, when windowed, its own child window.
// The look decides the drawing, the size policy and whether the control
// may be activated without a window.
//
// Every method is noexcept; COM calls the control in its apartment only.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include "com/ComObject.h"
#include "com/ScopedComPtr.h"

struct ControlLook {
  enum class Drawing {
    kFramedBitmap,   // a rectangle on the bounds, then `bitmap` copied to their top-left
    kFramedCaption,  // a rectangle on the bounds, then `caption` centred on their midpoint
    kNothing,        // nothing at all
  };
  enum class Size {
    kFixed32Pixels,  // 32 x 32 screen pixels, set at construction; other extents refused
    kStock,          // 5080 x 5080 HIMETRIC to start; any extent accepted
  };

  Drawing drawing;
  Size size;
  UINT bitmap = 0;                  // kFramedBitmap: the BITMAP resource
  const char* caption = nullptr;    // kFramedCaption: ANSI text
  bool windowOnly = false;          // never activated windowless
};

// The control machinery, independent of the class: one copy in the module.
class ControlBase : public IViewObjectEx,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IOleObject,
                    public IPersistStreamInit,
                    public ISpecifyPropertyPages,
                    public IQuickActivate,
                    public IPersistStorage,
                    public IDataObject,
                    public IProvideClassInfo2 {
 public:
  ControlBase(const ControlBase&) = delete;
  ControlBase& operator=(const ControlBase&) = delete;

  // The control interface `iid` of this object, or null; the object
  // template's QueryInterface adds the reference.
  IUnknown* FindInterface(REFIID iid) noexcept;

  // Draws the look into `dc` on `bounds` (device units), leaving the
  // context's state as it found it.
  void Paint(HDC dc, const RECT& bounds) const noexcept;

  // Removes the window class of windowed controls (module detach).
  static void UnregisterWindowClass() noexcept;

  // IViewObject, IViewObject2, IViewObjectEx.
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                                 HDC targetInfo, HDC dc, LPCRECTL bounds, LPCRECTL metafileBounds,
                                 BOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR),
                                 ULONG_PTR keepGoingArgument) noexcept override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspectInfo,
                                        DVTARGETDEVICE* device, HDC targetInfo,
                                        LOGPALETTE** colors) noexcept override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) noexcept override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) noexcept override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                      LPSIZEL size) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRect(DWORD aspect, LPRECTL rect) noexcept override;
  HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* status) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint,
                                          DWORD* hit) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint,
                                         DWORD* hit) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                             HDC targetInfo, DVEXTENTINFO* extentInfo,
                                             LPSIZEL size) noexcept override;

  // IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) noexcept override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) noexcept override;
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() noexcept override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() noexcept override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) noexcept override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() noexcept override;
  HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT* result) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** target) noexcept override;

  // IOleInPlaceActiveObject.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message) noexcept override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) noexcept override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) noexcept override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         BOOL frameWindow) noexcept override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) noexcept override;

  // IOleControl.
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) noexcept override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* message) noexcept override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID property) noexcept override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) noexcept override;

  // IOleObject.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) noexcept override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) noexcept override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR application, LPCOLESTR object) noexcept override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) noexcept override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) noexcept override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) noexcept override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) noexcept override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG message, IOleClientSite* activeSite, LONG index,
                                   HWND parent, LPCRECT position) noexcept override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) noexcept override;
  HRESULT STDMETHODCALLTYPE Update() noexcept override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() noexcept override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* userType) noexcept override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) noexcept override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) noexcept override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) noexcept override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) noexcept override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) noexcept override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) noexcept override;

  // IPersist, IPersistStreamInit, IPersistStorage.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) noexcept override;
  HRESULT STDMETHODCALLTYPE IsDirty() noexcept override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) noexcept override;
  HRESULT STDMETHODCALLTYPE InitNew() noexcept override;
  HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) noexcept override;
  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) noexcept override;
  HRESULT STDMETHODCALLTYPE HandsOffStorage() noexcept override;

  // ISpecifyPropertyPages.
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) noexcept override;

  // IQuickActivate.
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) noexcept override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) noexcept override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) noexcept override;

  // IDataObject.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) noexcept override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) noexcept override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                    DWORD* connection) noexcept override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) noexcept override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) noexcept override;

  // IProvideClassInfo, IProvideClassInfo2.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) noexcept override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) noexcept override;

 protected:
  ControlBase(REFCLSID clsid, const ControlLook& look) noexcept;
  virtual ~ControlBase();

 private:
  // The controlling unknown, reached through any of the interfaces.
  IUnknown* Self() noexcept { return static_cast<IOleObject*>(this); }

  HRESULT ActivateInPlace(LONG verb, LPCRECT position) noexcept;
  HRESULT ActivateUserInterface() noexcept;
  bool CreateControlWindow(HWND parent, const RECT& position) noexcept;
  void DestroyControlWindow() noexcept;
  // Tells the view sink (and, windowless or windowed, the site or window)
  // that the picture changed.
  void ViewChanged() noexcept;
  HRESULT RenderMetafilePicture(STGMEDIUM* medium) noexcept;
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const CLSID& clsid_;
  const ControlLook& look_;
  SIZEL extent_;
  SIZEL naturalExtent_;

  ScopedComPtr<IOleClientSite> clientSite_;
  ScopedComPtr<IOleAdviseHolder> oleAdviseHolder_;
  ScopedComPtr<IDataAdviseHolder> dataAdviseHolder_;
  ScopedComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0;
  DWORD viewFlags_ = 0;
  LONG frozenEvents_ = 0;

  // In-place state: the site while in place active (the windowless form
  // when activated windowless), the position, and the own window if any.
  ScopedComPtr<IOleInPlaceSite> inPlaceSite_;
  ScopedComPtr<IOleInPlaceSiteWindowless> windowlessSite_;
  bool uiActive_ = false;
  RECT position_ = {};
  HWND window_ = nullptr;
};

// The per-class part: the coclass (for its CLSID) and the look.
template <class Coclass, const ControlLook& kLook>
class Control : public ControlBase {
 protected:
  Control() noexcept : ControlBase(__uuidof(Coclass), kLook) {}
};

template <class Shell, class Dual, class Coclass, const ControlLook& kLook, class... Others>
using ComControl = ComObject<Shell, Dual, Control<Coclass, kLook>, Others...>;
