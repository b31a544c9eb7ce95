// The control machinery of the five control classes, as a container meets
// it: the interfaces answered (and MbRequest's refusals), class info from
// the type library, extents at the screen's DPI, persistence of the empty
// property set, drawing into a memory DC compared with reference pictures,
// windowless in-place activation with a site of our own, advise sinks,
// quick activation, the metafile picture, and reference counting over many
// cycles. The windowed container with a display is ContainerTest.cpp.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <psapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "ContainerSite.h"
#include "Pictures.h"

namespace {

using comtest::ClassFacts;
using comtest::GuidOf;
using comtest::ModuleCanUnloadNow;

// What a container can tell of each control class, written out here
// independently of the shells.
struct ControlFacts {
  // The key that ties a row to `comtest::ClassFacts`: ControlFactsOf compares it with
  // ClassFacts::name, so the two tables must spell each class alike.
  const wchar_t* name;
  bool fixedSize;   // 32 x 32 pixels, other extents refused
  bool windowOnly;  // never windowless
  // Decides two expectations: whether a drawn pixel must differ from the background, and whether
  // the view status is opaque with a solid background or 0.
  bool drawsSomething;
  // The OLEMISC bits as one decimal value. It is compared whole, so a single added or dropped bit
  // fails both the GetMiscStatus and the QuickActivate checks.
  DWORD miscStatus;
};
constexpr ControlFacts kControls[] = {
    {L"QvStringArray", true, false, true, 132497}, {L"QvData", true, false, true, 132497},
    {L"QuorvelCSP", true, false, true, 132497},    {L"AppSettings", false, true, false, 131473},
    {L"QvDataArray", false, false, true, 132497},
};

// Finds the row by comparing the text of the names, not their pointers. A class without a row
// gives null, and only RegistryFactsReachTheContainer checks for that; the other callers
// dereference the result at once. So each built class marked as a control in kClasses needs a row
// in kControls.
const ControlFacts* ControlFactsOf(const ClassFacts& facts) {
  for (const ControlFacts& control : kControls) {
    if (std::wstring(control.name) == facts.name) return &control;
  }
  return nullptr;
}

// Cuts each UTF-16 unit down to one char, which keeps the text only when it is ASCII. That holds
// for the class names in kControls and for GUID text; use AnsiOf or a real conversion for anything
// else.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Creates the object from the CLSID in `facts`, without looking up a ProgID. Because the function
// returns a value it can't use ASSERT_HR; a failure is recorded and a null pointer comes back, so
// a test that must not go on needs its own ASSERT_NE.
ScopedComPtr<IUnknown> CreateByName(const ClassFacts& facts) {
  ScopedComPtr<IUnknown> object;
  EXPECT_HR(S_OK, CoCreateInstance(GuidOf(facts.clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   object.ReceiveVoid()))
      << Narrow(facts.name);
  return object;
}

// Queries for `iid` and hands out the result as `Interface`. ReceiveVoid takes an untyped pointer,
// so the compiler can't notice when the two disagree: pass the IID that belongs to the template
// argument. `object` must not be null.
template <class Interface>
ScopedComPtr<Interface> As(IUnknown* object, REFIID iid) {
  ScopedComPtr<Interface> answer;
  EXPECT_HR(S_OK, object->QueryInterface(iid, answer.ReceiveVoid()));
  return answer;
}

// The built classes that are controls, and the others.
std::vector<const ClassFacts*> BuiltClasses(bool controls) {
  // The pointers refer to elements of the global kClasses array, so they stay valid after the
  // vector is gone.
  std::vector<const ClassFacts*> classes;
  for (const ClassFacts& facts : comtest::kClasses) {
    if (facts.built && facts.control == controls) classes.push_back(&facts);
  }
  return classes;
}

// The screen's DPI this run expects (QV_EXPECT_DPI, 96 unless set), checked
// against what GDI says, so that a run meant for another DPI cannot test
// 96 twice.
int ExpectedDpi() {
  const char* text = std::getenv("QV_EXPECT_DPI");
  // Text that isn't a number becomes 0 through atoi, which then fails the comparison with the real
  // screen DPI instead of quietly counting as 96.
  return text != nullptr ? std::atoi(text) : 96;
}

int ScreenDpi(int which) {
  // GetDC(nullptr) gives a DC for the whole screen, which has to be returned with ReleaseDC.
  // `which` is LOGPIXELSX or LOGPIXELSY.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, which);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Used in both directions: controls must answer each entry and the other classes must refuse each
// one. Base interfaces such as IViewObject are listed beside the derived ones because
// QueryInterface compares IIDs and knows nothing of C++ inheritance, so an object can answer the
// derived IID and still miss the base.
const IID* const kControlInterfaces[] = {
    &IID_IViewObjectEx,     &IID_IViewObject2,   &IID_IViewObject,          &IID_IOleInPlaceObjectWindowless,
    &IID_IOleInPlaceObject, &IID_IOleWindow,     &IID_IOleInPlaceActiveObject, &IID_IOleControl,
    &IID_IOleObject,        &IID_IPersistStreamInit, &IID_IPersist,         &IID_ISpecifyPropertyPages,
    &IID_IQuickActivate,    &IID_IPersistStorage, &IID_IDataObject,         &IID_IProvideClassInfo,
    &IID_IProvideClassInfo2,
};

std::string IidText(REFIID iid) {
  // The braced form of a GUID takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40];
  StringFromGUID2(iid, text, 40);
  return Narrow(text);
}

TEST(ControlInterfacesTest, ControlsAnswerEveryControlInterfaceWithOneIdentity) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ASSERT_NE(object.Get(), nullptr);
    for (const IID* iid : kControlInterfaces) {
      // Whatever interface `iid` names, its vtable starts with the three IUnknown methods, so
      // holding the answer as IUnknown is enough to query and release it.
      ScopedComPtr<IUnknown> answer;
      ASSERT_HR(S_OK, object->QueryInterface(*iid, answer.ReceiveVoid())) << Narrow(facts->name) << " " << IidText(*iid);
      // COM identity rule: asking any interface of an object for IUnknown must give the same
      // pointer each time. Clients compare these pointers to tell whether two interfaces belong to
      // one object.
      ScopedComPtr<IUnknown> identity;
      ASSERT_HR(S_OK, answer->QueryInterface(IID_IUnknown, identity.ReceiveVoid()));
      EXPECT_EQ(identity.Get(), object.Get()) << Narrow(facts->name) << " " << IidText(*iid);
    }
  }
}

TEST(ControlInterfacesTest, OtherClassesRefuseEveryControlInterface) {
  for (const ClassFacts* facts : BuiltClasses(false)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ASSERT_NE(object.Get(), nullptr);
    for (const IID* iid : kControlInterfaces) {
      // A non-null start value shows that the refusal itself writes null; with a null start the
      // check below would pass even if the object left the output untouched.
      void* answer = reinterpret_cast<void*>(1);
      EXPECT_HR(E_NOINTERFACE, object->QueryInterface(*iid, &answer)) << Narrow(facts->name) << " " << IidText(*iid);
      EXPECT_EQ(answer, nullptr);
    }
  }
}

TEST(ControlInterfacesTest, ClassInfoComesFromTheTypeLibrary) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IProvideClassInfo2> info = As<IProvideClassInfo2>(object.Get(), IID_IProvideClassInfo2);
    ASSERT_NE(info.Get(), nullptr);
    // The classes raise no events: no source interface, so the stock
    // answer, never the incoming interface.
    GUID guid = GuidOf(facts->iid);
    // `guid` enters holding the class's own interface ID, so finding GUID_NULL afterwards proves
    // that the failing call cleared it.
    EXPECT_HR(E_FAIL, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid));
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL)) << Narrow(facts->name) << " got " << IidText(guid);
    // 2 is not GUIDKIND_DEFAULT_SOURCE_DISP_IID, the one kind asked for here that the class knows,
    // so the argument is refused rather than the lookup failing.
    EXPECT_HR(E_INVALIDARG, info->GetGUID(2, &guid));
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    EXPECT_HR(E_POINTER, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr));

    ScopedComPtr<ITypeInfo> coclass;
    ASSERT_HR(S_OK, info->GetClassInfo(coclass.Receive()));
    TYPEATTR* attributes = nullptr;
    ASSERT_HR(S_OK, coclass->GetTypeAttr(&attributes));
    // These checks are EXPECT rather than ASSERT so that a mismatch still reaches ReleaseTypeAttr;
    // the attributes belong to the type info and must be handed back to it.
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, GuidOf(facts->clsid)));
    coclass->ReleaseTypeAttr(attributes);

    // The persisted class ID must agree with the coclass found above, since a container stores
    // this CLSID and later uses it to recreate the control.
    ScopedComPtr<IPersist> persist = As<IPersist>(object.Get(), IID_IPersist);
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(clsid, GuidOf(facts->clsid)));
  }
}

TEST(ControlInterfacesTest, RegistryFactsReachTheContainer) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
    const ControlFacts* control = ControlFactsOf(*facts);
    ASSERT_NE(control, nullptr);
    DWORD status = 0;
    EXPECT_HR(S_OK, ole->GetMiscStatus(DVASPECT_CONTENT, &status));
    EXPECT_EQ(status, control->miscStatus) << Narrow(facts->name);
    LPOLESTR userType = nullptr;
    // The object allocates the string with the COM task allocator and the caller owns it, hence
    // the CoTaskMemFree. For QvData the expected text is "QvData Class".
    ASSERT_HR(S_OK, ole->GetUserType(USERCLASSTYPE_FULL, &userType));
    EXPECT_EQ(std::wstring(userType), std::wstring(facts->name) + L" Class");
    CoTaskMemFree(userType);

    ScopedComPtr<ISpecifyPropertyPages> pages = As<ISpecifyPropertyPages>(object.Get(), IID_ISpecifyPropertyPages);
    // Filled with a false count and pointer, so that the zero and null below must have been
    // written by GetPages. An empty list with S_OK means there are no property pages.
    CAUUID list = {5, reinterpret_cast<GUID*>(1)};
    EXPECT_HR(S_OK, pages->GetPages(&list));
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);
  }
}

// ---- Extents

TEST(ControlExtentTest, ExtentsFollowTheScreenDpiAndFixedControlsRefuseOthers) {
  const int dpi = ExpectedDpi();
  // A mismatch ends the test here, because each extent below is worked out from `dpi` and would
  // fail for a reason unrelated to the controls.
  ASSERT_EQ(ScreenDpi(LOGPIXELSX), dpi) << "the screen's DPI is not the one this run is for";
  ASSERT_EQ(ScreenDpi(LOGPIXELSY), dpi);
  // 32 pixels in hundredths of a millimetre, worked out by hand for the
  // DPIs the runs use: 81328 / 96 and 81340 / 120, rounded down.
  const LONG fixed = dpi == 96 ? 847 : dpi == 120 ? 677 : 0;
  ASSERT_NE(fixed, 0) << "no expected extent for " << dpi << " DPI";
  // 100 pixels in hundredths of a millimetre, rounded to nearest by MulDiv: 254000 / 96 gives
  // 2646, and 254000 / 120 gives 2117. Both differ from the starting extents, so a resize can be
  // told from no change.
  const LONG hundredPixels = MulDiv(100, 2540, dpi);

  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    const ControlFacts* control = ControlFactsOf(*facts);
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
    ScopedComPtr<IViewObjectEx> view = As<IViewObjectEx>(object.Get(), IID_IViewObjectEx);
    ScopedComPtr<IQuickActivate> quick = As<IQuickActivate>(object.Get(), IID_IQuickActivate);
    // Resizable controls start at 5080 hundredths of a millimetre, two inches, whatever the DPI:
    // 192 pixels at 96 DPI and 240 at 120. The fixed ones start at 32 pixels, so their extent in
    // these units changes with the DPI.
    const LONG start = control->fixedSize ? fixed : 5080;

    SIZEL size = {};
    EXPECT_HR(S_OK, ole->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(size.cx, start);
    EXPECT_EQ(size.cy, start);
    // Cleared before each query, so that a call that succeeds without writing can't pass on the
    // value left by the one before.
    size = {};
    EXPECT_HR(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size));
    EXPECT_EQ(size.cx, start);
    DVEXTENTINFO info = {sizeof info, DVEXTENT_CONTENT, {}};
    size = {};
    EXPECT_HR(S_OK, view->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &info, &size));
    EXPECT_EQ(size.cy, start);
    EXPECT_HR(E_FAIL, ole->GetExtent(DVASPECT_ICON, &size));
    EXPECT_HR(E_POINTER, ole->GetExtent(DVASPECT_CONTENT, nullptr));

    // Setting the extent a control already has succeeds even for the fixed ones; they refuse a
    // different size, not the call as such.
    SIZEL same = {start, start};
    EXPECT_HR(S_OK, ole->SetExtent(DVASPECT_CONTENT, &same));
    SIZEL larger = {hundredPixels, hundredPixels};
    EXPECT_HR(DV_E_DVASPECT, ole->SetExtent(DVASPECT_ICON, &larger));
    EXPECT_HR(control->fixedSize ? E_FAIL : S_OK, ole->SetExtent(DVASPECT_CONTENT, &larger));
    // After a refused SetExtent the old extent must still be in place; after an accepted one the
    // new extent is read back.
    const LONG now = control->fixedSize ? start : hundredPixels;
    EXPECT_HR(S_OK, ole->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(size.cx, now);
    EXPECT_EQ(size.cy, now);
    // Goes through IQuickActivate this time, to show that it shares one extent with IOleObject and
    // follows the same refusal rule. The width is doubled so that the result differs from the size
    // just set.
    SIZEL wide = {hundredPixels * 2, hundredPixels};
    EXPECT_HR(control->fixedSize ? E_FAIL : S_OK, quick->SetContentExtent(&wide));
    EXPECT_HR(S_OK, quick->GetContentExtent(&size));
    EXPECT_EQ(size.cx, control->fixedSize ? start : wide.cx);
  }
}

// ---- Persistence

ScopedComPtr<IStream> NewStream() {
  ScopedComPtr<IStream> stream;
  // TRUE lets the stream free its memory block on the last release, so the returned pointer is all
  // a caller has to keep.
  EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
  return stream;
}

TEST(ControlPersistenceTest, TheEmptyPropertySetSavesLoadsAndStaysClean) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IPersistStreamInit> persist = As<IPersistStreamInit>(object.Get(), IID_IPersistStreamInit);
    EXPECT_HR(S_OK, persist->InitNew());
    EXPECT_HR(S_FALSE, persist->IsDirty());
    ULARGE_INTEGER maximum = {};
    EXPECT_HR(S_OK, persist->GetSizeMax(&maximum));

    ScopedComPtr<IStream> stream = NewStream();
    // TRUE asks the control to clear its dirty flag once saved, which the IsDirty check after it
    // relies on.
    ASSERT_HR(S_OK, persist->Save(stream.Get(), TRUE));
    STATSTG stat = {};
    // STATFLAG_NONAME leaves out the name, which would otherwise be allocated for the caller to
    // free.
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, maximum.QuadPart) << "GetSizeMax is what Save writes";
    EXPECT_HR(S_FALSE, persist->IsDirty());

    ScopedComPtr<IUnknown> copy = CreateByName(*facts);
    ScopedComPtr<IPersistStreamInit> loader = As<IPersistStreamInit>(copy.Get(), IID_IPersistStreamInit);
    const LARGE_INTEGER start = {};
    // Save leaves the stream position at the end of what it wrote, so without this rewind Load
    // would find nothing to read.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_HR(S_OK, loader->Load(stream.Get()));
    EXPECT_HR(S_FALSE, loader->IsDirty());
    ULARGE_INTEGER position = {};
    // Moving by 0 from the current position only reports where the stream stands after Load.
    stream->Seek(start, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, stat.cbSize.QuadPart) << "Load reads exactly what Save wrote";

    // Nothing to read, or a form this control does not know, is refused.
    ScopedComPtr<IStream> empty = NewStream();
    // `loader` has already loaded successfully at this point; a later Load from a bad stream must
    // still report its own failure.
    EXPECT_HR(E_FAIL, loader->Load(empty.Get()));
    ScopedComPtr<IStream> foreign = NewStream();
    const DWORD laterVersion = 99;
    foreign->Write(&laterVersion, sizeof laterVersion, nullptr);
    // Rewound so that Load really reads the 99; otherwise it would meet the end of the stream and
    // repeat the empty case above.
    foreign->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_HR(E_FAIL, loader->Load(foreign.Get()));
    EXPECT_HR(E_POINTER, loader->Load(static_cast<IStream*>(nullptr)));
    EXPECT_HR(E_POINTER, persist->Save(static_cast<IStream*>(nullptr), TRUE));
  }
}

TEST(ControlPersistenceTest, StorageHoldsTheSamePropertySet) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    ScopedComPtr<IStorage> storage;
    // With no name given, the system makes a temporary file, and STGM_DELETEONRELEASE removes it
    // when the last reference to the storage goes.
    ASSERT_HR(S_OK, StgCreateDocfile(nullptr,
                                     STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                                     storage.Receive()));
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IPersistStorage> persist = As<IPersistStorage>(object.Get(), IID_IPersistStorage);
    EXPECT_HR(S_OK, persist->InitNew(storage.Get()));
    EXPECT_HR(S_OK, persist->Save(storage.Get(), TRUE));
    // After Save an IPersistStorage object may not write to its storage until SaveCompleted. Null
    // is the right argument here because the save went to the storage the object already holds, as
    // the TRUE passed to Save says.
    EXPECT_HR(S_OK, persist->SaveCompleted(nullptr));
    EXPECT_HR(S_FALSE, persist->IsDirty());

    ScopedComPtr<IUnknown> copy = CreateByName(*facts);
    ScopedComPtr<IPersistStorage> loader = As<IPersistStorage>(copy.Get(), IID_IPersistStorage);
    EXPECT_HR(S_OK, loader->Load(storage.Get()));
    // Makes the loader let go of the first storage before it is offered another one below.
    EXPECT_HR(S_OK, loader->HandsOffStorage());

    ScopedComPtr<IStorage> blank;
    ASSERT_HR(S_OK, StgCreateDocfile(nullptr,
                                     STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                                     blank.Receive()));
    EXPECT_HR(STG_E_FILENOTFOUND, loader->Load(blank.Get())) << "a storage the control never saved into";
  }
}

// ---- Drawing

std::string PictureName(const ClassFacts& facts, const char* variant) {
  // For example QvData with "-clipped" gives "QvData-clipped", the name MatchesReference looks up.
  return Narrow(facts.name) + variant;
}

TEST(ControlDrawingTest, DrawingMatchesTheReferencePictures) {
  ASSERT_EQ(ScreenDpi(LOGPIXELSX), 96) << "the reference pictures are drawn at 96 DPI";
  // Whole bounds, and bounds smaller than the picture (which is clipped).
  const struct {
    const char* variant;
    RECTL bounds;
  } cases[] = {{"", {8, 6, 192, 42}}, {"-clipped", {8, 6, 28, 22}}};
  for (const ClassFacts* facts : BuiltClasses(true)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IViewObject> view = As<IViewObject>(object.Get(), IID_IViewObject);
    // The first case is 184 x 36 pixels, more than a 32 x 32 picture needs; the second is 20 x 16,
    // so the picture is cut off on the right and at the bottom.
    for (const auto& drawing : cases) {
      const std::string name = PictureName(*facts, drawing.variant);
      // Each drawing gets a fresh canvas, so that nothing of the previous control or case shows in
      // the picture.
      comtest::DibCanvas canvas(200, 48, RGB(0x33, 0x66, 0x99));
      // Puts the DC in a known state, so that the check after Draw can tell whether a control that
      // changed the text alignment restored it.
      SetTextAlign(canvas.Dc(), TA_LEFT | TA_TOP);
      ASSERT_HR(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), &drawing.bounds,
                                 nullptr, nullptr, 0))
          << name;
      EXPECT_EQ(GetTextAlign(canvas.Dc()), UINT{TA_LEFT | TA_TOP}) << name << ": the DC's state is given back";
      EXPECT_TRUE(comtest::MatchesReference(canvas.Take(), name)) << name;
    }
  }
}

TEST(ControlDrawingTest, DrawNeedsADcAndBoundsUnlessWindowlessActive) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IViewObject> view = As<IViewObject>(object.Get(), IID_IViewObject);
    comtest::DibCanvas canvas(8, 8, RGB(0, 0, 0));
    const RECTL bounds = {0, 0, 8, 8};
    // The two calls leave out one argument each, first the DC and then the bounds, so neither
    // refusal can hide the other. The control has no site and was not activated, so it has no
    // position of its own to fall back on.
    EXPECT_HR(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr,
                                       nullptr, 0));
    EXPECT_HR(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), nullptr,
                                       nullptr, nullptr, 0));
  }
}

TEST(ControlDrawingTest, DataObjectRendersTheMetafilePictureOnly) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IDataObject> data = As<IDataObject>(object.Get(), IID_IDataObject);
    FORMATETC metafile = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_HR(S_OK, data->QueryGetData(&metafile));
    STGMEDIUM medium = {};
    ASSERT_HR(S_OK, data->GetData(&metafile, &medium));
    ASSERT_EQ(medium.tymed, DWORD{TYMED_MFPICT});
    // hMetaFilePict is not the metafile but a global memory block with a METAFILEPICT in it, which
    // has to be locked before it can be read.
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(picture, nullptr);
    SIZEL extent = {};
    // The temporary pointer from As lives until the end of this statement, long enough for the
    // call. In MM_ANISOTROPIC mode xExt and yExt are in hundredths of a millimetre, the unit of
    // GetExtent, so they compare without conversion.
    As<IOleObject>(object.Get(), IID_IOleObject)->GetExtent(DVASPECT_CONTENT, &extent);
    EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
    EXPECT_EQ(picture->xExt, extent.cx);
    EXPECT_EQ(picture->yExt, extent.cy);
    EXPECT_NE(picture->hMF, nullptr);
    GlobalUnlock(medium.hMetaFilePict);
    // Deletes the metafile as well as the block around it, so it must come after the unlock and
    // after the last use of `picture`. `medium` is then free for the refused requests below.
    ReleaseStgMedium(&medium);

    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_HR(DATA_E_FORMATETC, data->QueryGetData(&text));
    EXPECT_HR(DATA_E_FORMATETC, data->GetData(&text, &medium));
    FORMATETC icon = {CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    EXPECT_HR(DATA_E_FORMATETC, data->GetData(&icon, &medium));
  }
}

// ---- Activation with a site of our own (no window: windowless only)

TEST(ControlActivationTest, WindowlessActivationUiActivationAndDeactivation) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    const ControlFacts* control = ControlFactsOf(*facts);
    if (control->windowOnly) continue;  // needs a window: ContainerTest
    SCOPED_TRACE(Narrow(facts->name));
    // A 32 x 32 rectangle away from the origin, so that drawing at (0, 0) by mistake would be
    // noticed.
    const RECT position = {10, 20, 42, 52};
    // The last argument lets the site accept windowless activation. The site lives on the stack
    // and must outlive the control, which holds references to it; the inner block ends first and
    // releases them.
    ContainerSite site(nullptr, position, true);
    {
      ScopedComPtr<IUnknown> object = CreateByName(*facts);
      ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
      ScopedComPtr<IOleInPlaceObjectWindowless> inPlace =
          As<IOleInPlaceObjectWindowless>(object.Get(), IID_IOleInPlaceObjectWindowless);
      // Passes null for the active site, and no client site has been set yet, so there is nothing
      // to activate in. This has to run before SetClientSite.
      EXPECT_HR(E_UNEXPECTED, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, &position))
          << "no site to activate in";
      ASSERT_HR(S_OK, ole->SetClientSite(&site));
      ScopedComPtr<IOleClientSite> back;
      EXPECT_HR(S_OK, ole->GetClientSite(back.Receive()));
      EXPECT_EQ(back.Get(), static_cast<IOleClientSite*>(&site));
      // GetClientSite handed out a reference of its own; keeping it would disturb the count
      // checked at the end.
      back.Reset();
      DWORD connection = 0;
      EXPECT_HR(S_OK, ole->Advise(&site, &connection));

      ASSERT_HR(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, &position));
      EXPECT_EQ(site.Seen().windowlessActivations, 1);
      EXPECT_EQ(site.Seen().uiActivations, 0);
      EXPECT_EQ(site.Seen().shows, 1);
      // Starts non-null to show that GetWindow clears it on failure. That failure is how a
      // container recognises a windowless control.
      HWND window = reinterpret_cast<HWND>(1);
      EXPECT_HR(E_FAIL, inPlace->GetWindow(&window));
      EXPECT_EQ(window, nullptr);

      // Windowless and active: Draw without bounds draws where the site put it.
      ScopedComPtr<IViewObject> view = As<IViewObject>(object.Get(), IID_IViewObject);
      comtest::DibCanvas canvas(64, 64, RGB(0x33, 0x66, 0x99));
      EXPECT_HR(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.Dc(), nullptr, nullptr,
                                 nullptr, 0));
      const comtest::Picture drawn = canvas.Take();
      if (control->drawsSomething) {
        // The offset of pixel (10, 20) in rows of 64 pixels with 3 bytes each: (20 * 64 + 10) * 3
        // = 3870. A byte there other than the background's 0x33 means that something was drawn.
        const size_t corner = (static_cast<size_t>(position.top) * 64 + position.left) * 3;
        EXPECT_NE(drawn.rgb[corner], 0x33) << "the frame's corner is at the site's position";
      }

      ASSERT_HR(S_OK, ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, nullptr, &position));
      // UI activation builds on the in-place state and must not announce it again: this count
      // stays at 1 while uiActivations goes from 0 to 1.
      EXPECT_EQ(site.Seen().inPlaceActivations, 1) << "already in place active";
      EXPECT_EQ(site.Seen().uiActivations, 1);
      ScopedComPtr<IOleInPlaceActiveObject> active =
          As<IOleInPlaceActiveObject>(object.Get(), IID_IOleInPlaceActiveObject);
      // While UI active, the control is registered with the site as its active object; the
      // deactivation below must withdraw it again.
      EXPECT_EQ(site.ActiveObject(), active.Get());
      active.Reset();

      // One call undoes both levels: the site hears of the UI deactivation and of the in-place
      // one.
      EXPECT_HR(S_OK, inPlace->InPlaceDeactivate());
      EXPECT_EQ(site.Seen().uiDeactivations, 1);
      EXPECT_EQ(site.Seen().inPlaceDeactivations, 1);
      EXPECT_EQ(site.ActiveObject(), nullptr);
      EXPECT_HR(S_OK, inPlace->InPlaceDeactivate()) << "a second deactivation does nothing";
      EXPECT_EQ(site.Seen().inPlaceDeactivations, 1);

      // Close comes before Unadvise, since the sink only hears of it while it is still connected.
      EXPECT_HR(S_OK, ole->Close(OLECLOSE_NOSAVE));
      EXPECT_EQ(site.Seen().closes, 1) << "the advise sink hears of the close";
      EXPECT_HR(S_OK, ole->Unadvise(connection));
      EXPECT_HR(S_OK, ole->SetClientSite(nullptr));
    }
    // Checked after the inner block, when the destructors have released the last interfaces. A
    // count above 0 means the control kept a reference to the site through its client site,
    // in-place or advise connection.
    EXPECT_EQ(site.References(), 0u) << "every reference to the site was given back";
  }
}

TEST(ControlActivationTest, SiteThatRefusesWindowlessGetsAWindowOrAFailure) {
  // Without a display no window can be made: the activation fails cleanly
  // and the site hears of the deactivation.
  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    const RECT position = {0, 0, 32, 32};
    ContainerSite site(nullptr, position, false);
    {
      ScopedComPtr<IUnknown> object = CreateByName(*facts);
      ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
      ole->SetClientSite(&site);
      // The same verb is used for all controls, the window-only one included: each needs a window
      // here, since the site refuses windowless activation.
      EXPECT_HR(E_FAIL, ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, nullptr, &position));
      EXPECT_EQ(site.Seen().inPlaceActivations, 1);
      EXPECT_EQ(site.Seen().windowlessActivations, 0);
      // The site was told of the in-place activation before the window failed, so one deactivation
      // must balance it, or a container would go on treating the control as active.
      EXPECT_EQ(site.Seen().inPlaceDeactivations, 1);
      ole->SetClientSite(nullptr);
    }
    EXPECT_EQ(site.References(), 0u);
  }
}

TEST(ControlActivationTest, VerbsOutsideActivation) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    SCOPED_TRACE(Narrow(facts->name));
    ScopedComPtr<IUnknown> object = CreateByName(*facts);
    ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
    // Hiding and showing properties succeed even without a site, so all the null arguments are
    // accepted here.
    EXPECT_HR(S_OK, ole->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_HR(S_OK, ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr));
    // Negative verbs are reserved for predefined meanings, so an unknown one is refused, whereas
    // an unknown positive one falls back to the primary verb.
    EXPECT_HR(E_NOTIMPL, ole->DoVerb(-42, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_HR(E_UNEXPECTED, ole->DoVerb(7, nullptr, nullptr, 0, nullptr, nullptr))
        << "an unknown positive verb is the primary one, which needs a site";
  }
}

TEST(ControlAdviseTest, ViewSinkHearsOfResizesAndIsGivenBack) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    const ControlFacts* control = ControlFactsOf(*facts);
    SCOPED_TRACE(Narrow(facts->name));
    ContainerSite site(nullptr, RECT{}, true);
    {
      ScopedComPtr<IUnknown> object = CreateByName(*facts);
      ScopedComPtr<IViewObjectEx> view = As<IViewObjectEx>(object.Get(), IID_IViewObjectEx);
      ScopedComPtr<IOleObject> ole = As<IOleObject>(object.Get(), IID_IOleObject);
      // ADVF_ONLYONCE ends the connection after the first notification.
      EXPECT_HR(S_OK, view->SetAdvise(DVASPECT_CONTENT, ADVF_ONLYONCE, &site));
      DWORD aspects = 0;
      DWORD flags = 0;
      ScopedComPtr<IAdviseSink> sink;
      EXPECT_HR(S_OK, view->GetAdvise(&aspects, &flags, sink.Receive()));
      EXPECT_EQ(aspects, DWORD{DVASPECT_CONTENT});
      EXPECT_EQ(flags, DWORD{ADVF_ONLYONCE});
      EXPECT_EQ(sink.Get(), static_cast<IAdviseSink*>(&site));
      sink.Reset();

      // Both sizes differ from the starting extents. A resizable control accepts both but reports
      // only the first, giving 1; a fixed one refuses both, giving 0.
      SIZEL sizes[] = {{1000, 2000}, {3000, 2000}};
      for (SIZEL& size : sizes) ole->SetExtent(DVASPECT_CONTENT, &size);
      EXPECT_EQ(site.Seen().viewChanges, control->fixedSize ? 0 : 1) << "once only, and only when resized";

      DWORD status = 0;
      EXPECT_HR(S_OK, view->GetViewStatus(&status));
      EXPECT_EQ(status, control->drawsSomething ? DWORD{VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND} : 0u);
      // ADVF_PRIMEFIRST sends a notification at once, without waiting for a change, so each count
      // goes up by one: 0 to 1 for fixed controls, 1 to 2 for the others.
      EXPECT_HR(S_OK, view->SetAdvise(DVASPECT_CONTENT, ADVF_PRIMEFIRST, &site));
      EXPECT_EQ(site.Seen().viewChanges, control->fixedSize ? 1 : 2) << "primed at once";
    }
    // The sink is still connected when the block ends, so the control itself must release it when
    // it is destroyed.
    EXPECT_EQ(site.References(), 0u);
  }
}

TEST(ControlAdviseTest, QuickActivationSetsTheSiteAndReportsStatus) {
  for (const ClassFacts* facts : BuiltClasses(true)) {
    const ControlFacts* control = ControlFactsOf(*facts);
    SCOPED_TRACE(Narrow(facts->name));
    ContainerSite site(nullptr, RECT{}, true);
    {
      ScopedComPtr<IUnknown> object = CreateByName(*facts);
      ScopedComPtr<IQuickActivate> quick = As<IQuickActivate>(object.Get(), IID_IQuickActivate);
      QACONTAINER container = {};
      // The caller has to fill in cbSize in both structures; the control uses it to reject a
      // structure too short to read, as shown below with 8.
      container.cbSize = sizeof container;
      container.pClientSite = &site;
      container.pAdviseSink = nullptr;  // an IAdviseSinkEx, which the site is not
      QACONTROL answer = {};
      answer.cbSize = sizeof answer;
      ASSERT_HR(S_OK, quick->QuickActivate(&container, &answer));
      // Quick activation bundles what GetMiscStatus and GetViewStatus answer separately, so the
      // same expected values apply.
      EXPECT_EQ(answer.dwMiscStatus, control->miscStatus);
      EXPECT_EQ(answer.dwViewStatus, control->drawsSomething ? DWORD{VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND} : 0u);
      ScopedComPtr<IOleClientSite> back;
      As<IOleObject>(object.Get(), IID_IOleObject)->GetClientSite(back.Receive());
      EXPECT_EQ(back.Get(), static_cast<IOleClientSite*>(&site));
      back.Reset();

      QACONTAINER tooShort = {};
      tooShort.cbSize = 8;
      EXPECT_HR(E_INVALIDARG, quick->QuickActivate(&tooShort, &answer));
      EXPECT_HR(E_POINTER, quick->QuickActivate(nullptr, &answer));
    }
    // The site is never detached with SetClientSite(nullptr) here, so this shows that destroying
    // the control is enough to release it.
    EXPECT_EQ(site.References(), 0u);
  }
}

// ---- Reference counts over many cycles

// The process's committed memory (Wine reports no private bytes, but the
// commit charge; a leaked bitmap a cycle shows there as megabytes).
SIZE_T CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  // GetProcessMemoryInfo needs the size of the structure set before the call.
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// One full life of a control: create, give it the site, activate windowless, draw, close, detach.
// The site must be set before the verb, which activates in it. The function returns void because
// ASSERT_HR needs that; a failed ASSERT leaves only this function, so the caller has to look at
// HasFatalFailure itself.
void CreateActivateDrawRelease(const ClassFacts& facts, ContainerSite& site, HDC dc) {
  const RECT position = {0, 0, 32, 32};
  const RECTL bounds = {0, 0, 32, 32};
  ScopedComPtr<IOleObject> ole;
  ASSERT_HR(S_OK, CoCreateInstance(GuidOf(facts.clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                   ole.ReceiveVoid()));
  ASSERT_HR(S_OK, ole->SetClientSite(&site));
  ASSERT_HR(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, &position));
  ScopedComPtr<IViewObject> view;
  ASSERT_HR(S_OK, ole->QueryInterface(IID_IViewObject, view.ReceiveVoid()));
  ASSERT_HR(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0));
  ASSERT_HR(S_OK, ole->Close(OLECLOSE_NOSAVE));
  // Detaching lets the one `site` serve all cycles. The local pointers then release the object on
  // return, `view` before `ole`.
  ASSERT_HR(S_OK, ole->SetClientSite(nullptr));
}

TEST(ControlCyclesTest, TenThousandCyclesLeaveNoLockAndNoMemoryBehind) {
  std::vector<const ClassFacts*> controls;
  for (const ClassFacts* facts : BuiltClasses(true)) {
    if (!ControlFactsOf(*facts)->windowOnly) controls.push_back(facts);  // no window without a display
  }
  // Also guards the `cycle % controls.size()` below, which would divide by zero with an empty
  // list.
  ASSERT_FALSE(controls.empty());
  ContainerSite site(nullptr, RECT{0, 0, 32, 32}, true);
  comtest::DibCanvas canvas(32, 32, RGB(0, 0, 0));
  // Warm up first: the class objects, type information and GDI caches are
  // made once and kept.
  for (int cycle = 0; cycle < 200; ++cycle) {
    CreateActivateDrawRelease(*controls[cycle % controls.size()], site, canvas.Dc());
  }
  // Taken after the warm-up, so that memory allocated once and kept isn't counted as growth.
  const SIZE_T before = CommittedBytes();
  for (int cycle = 0; cycle < 10000; ++cycle) {
    CreateActivateDrawRelease(*controls[cycle % controls.size()], site, canvas.Dc());
    // Stops at the first broken cycle instead of reporting the same failure thousands of times.
    if (HasFatalFailure()) return;
  }
  // The limit below is added to `before` rather than taken from `after`, because SIZE_T is
  // unsigned and a process that shrank would wrap round to a huge difference. 256 KB over 10,000
  // cycles allows about 26 bytes a cycle.
  const SIZE_T after = CommittedBytes();
  EXPECT_EQ(site.References(), 0u);
  EXPECT_HR(S_OK, ModuleCanUnloadNow()) << "the module's lock count is back at zero";
  // A leak of even one small block a cycle would show as 10,000 blocks; a
  // bitmap left undeleted each cycle shows as about 20 MB.
  EXPECT_LT(after, before + 256 * 1024) << "committed memory grew from " << before << " to " << after;
}

}  // namespace
