// A minimal OLE container with a real window, run under Xvfb (ctest's
// com_container): it embeds each control, activates it in place in its
// window (windowless where the control allows it, AppSettings in a child
// window of its own), lets it draw, compares a screenshot of the window
// with a reference picture, saves each control through IPersistStreamInit
// and reloads the saved form into a new control that takes its place,
// draws again, then deactivates, closes and releases everything, with the
// module's lock count back at zero.
//
// These tests need a display; the com run without one excludes them.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ComTestSupport.h"
#include "ContainerSite.h"
#include "Pictures.h"

namespace {

using comtest::ClassFacts;
using comtest::GuidOf;
using comtest::ModuleCanUnloadNow;

const COLORREF kBackground = RGB(0x33, 0x66, 0x99);
constexpr int kWidth = 216;
constexpr int kRowHeight = 48;

// One embedded control: its site, its position and the control itself.
struct Embedding {
  const ClassFacts* facts;
  RECT position;
  std::unique_ptr<ContainerSite> site;
  ScopedComPtr<IOleObject> object;
};

class Container {
 public:
  std::vector<Embedding> embeddings;
  HWND window = nullptr;

  // Paints the background, then the windowless controls where they sit;
  // windowed ones paint themselves.
  void Paint(HDC dc) {
    HBRUSH background = CreateSolidBrush(kBackground);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    DeleteObject(background);
    for (Embedding& embedding : embeddings) {
      HWND own = nullptr;
      ScopedComPtr<IOleInPlaceObject> inPlace;
      if (embedding.object.Get() == nullptr ||
          FAILED(embedding.object->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid())) ||
          SUCCEEDED(inPlace->GetWindow(&own))) {
        continue;
      }
      ScopedComPtr<IViewObject> view;
      embedding.object->QueryInterface(IID_IViewObject, view.ReceiveVoid());
      const RECTL bounds = {embedding.position.left, embedding.position.top, embedding.position.right,
                            embedding.position.bottom};
      view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    }
  }
};

Container* g_container = nullptr;

LRESULT CALLBACK ContainerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && g_container != nullptr) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    g_container->Paint(dc);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // WM_PAINT paints all of it
  return DefWindowProcW(window, message, wParam, lParam);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Redraws the window and everything in it, then reads it back.
comtest::Picture Screenshot(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
  GdiFlush();
  Sleep(100);  // let the X server catch up before reading back
  PumpMessages();
  return comtest::TakeWindow(window);
}

class InPlaceContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &ContainerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QvTestContainer";
    RegisterClassW(&windowClass);
    int rows = 0;
    for (const ClassFacts& facts : comtest::kClasses) rows += facts.built && facts.control ? 1 : 0;
    container_.window = CreateWindowExW(0, L"QvTestContainer", L"container", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                        rows * kRowHeight + 8, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(container_.window, nullptr) << "no window: is there a display (xvfb-run)?";
    g_container = &container_;
  }
  void TearDown() override {
    g_container = nullptr;
    DestroyWindow(container_.window);
    UnregisterClassW(L"QvTestContainer", GetModuleHandleW(nullptr));
  }

  // Creates the control of `embedding` (from `saved` when given), gives it
  // its site and activates it in place at the position the container
  // chose from its extent.
  void Embed(Embedding& embedding, IStream* saved) {
    SCOPED_TRACE(std::string(embedding.facts->name, embedding.facts->name + wcslen(embedding.facts->name)));
    ASSERT_HR(S_OK, CoCreateInstance(GuidOf(embedding.facts->clsid), nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IOleObject, embedding.object.ReceiveVoid()));
    ScopedComPtr<IPersistStreamInit> persist;
    ASSERT_HR(S_OK, embedding.object->QueryInterface(IID_IPersistStreamInit, persist.ReceiveVoid()));
    if (saved != nullptr) {
      ASSERT_HR(S_OK, persist->Load(saved));
    } else {
      ASSERT_HR(S_OK, persist->InitNew());
    }
    embedding.site = std::make_unique<ContainerSite>(container_.window, embedding.position, true);
    ASSERT_HR(S_OK, embedding.object->SetClientSite(embedding.site.get()));
    ASSERT_HR(S_OK, embedding.object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, embedding.site.get(), 0,
                                             container_.window, &embedding.position));
  }

  // Where the container puts each control: one row each, at the control's
  // extent in pixels, as much of it as the row holds.
  void LayOut() {
    int row = 0;
    for (const ClassFacts& facts : comtest::kClasses) {
      if (!facts.built || !facts.control) continue;
      Embedding embedding{&facts, {}, nullptr, {}};
      ScopedComPtr<IOleObject> probe;
      ASSERT_HR(S_OK, CoCreateInstance(GuidOf(facts.clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                       probe.ReceiveVoid()));
      SIZEL extent = {};
      ASSERT_HR(S_OK, probe->GetExtent(DVASPECT_CONTENT, &extent));
      const int width = std::min<int>(MulDiv(extent.cx, 96, 2540), kWidth - 16);
      const int height = std::min<int>(MulDiv(extent.cy, 96, 2540), kRowHeight - 8);
      const int top = 8 + row * kRowHeight;
      embedding.position = {8, top, 8 + width, top + height};
      container_.embeddings.push_back(std::move(embedding));
      ++row;
    }
  }

  // Deactivates, closes and releases the control of `embedding`; its site
  // must get every reference back.
  void Unembed(Embedding& embedding) {
    ScopedComPtr<IOleInPlaceObject> inPlace;
    ASSERT_HR(S_OK, embedding.object->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid()));
    HWND own = nullptr;
    const bool windowed = SUCCEEDED(inPlace->GetWindow(&own));
    EXPECT_HR(S_OK, inPlace->InPlaceDeactivate());
    inPlace.Reset();
    if (windowed) EXPECT_FALSE(IsWindow(own)) << "the control's window is gone after deactivation";
    EXPECT_HR(S_OK, embedding.object->Close(OLECLOSE_SAVEIFDIRTY));
    EXPECT_HR(S_OK, embedding.object->SetClientSite(nullptr));
    embedding.object.Reset();
    EXPECT_EQ(embedding.site->References(), 0u);
    EXPECT_EQ(embedding.site->Seen().inPlaceDeactivations, 1);
  }

  Container container_;
};

TEST_F(InPlaceContainerTest, ActivatesDrawsSavesReloadsAndReleasesEveryControl) {
  LayOut();
  ASSERT_FALSE(container_.embeddings.empty());
  for (Embedding& embedding : container_.embeddings) {
    Embed(embedding, nullptr);
    if (HasFatalFailure()) return;
    // AppSettings asks for a window of its own, the others go windowless.
    ScopedComPtr<IOleInPlaceObject> inPlace;
    embedding.object->QueryInterface(IID_IOleInPlaceObject, inPlace.ReceiveVoid());
    HWND own = nullptr;
    const bool windowed = SUCCEEDED(inPlace->GetWindow(&own));
    const bool windowOnly = std::wstring(embedding.facts->name) == L"AppSettings";
    EXPECT_EQ(windowed, windowOnly);
    EXPECT_EQ(embedding.site->Seen().windowlessActivations, windowOnly ? 0 : 1);
    if (windowed) {
      EXPECT_EQ(GetParent(own), container_.window);
      RECT placed;
      GetWindowRect(own, &placed);
      EXPECT_EQ(placed.left, embedding.position.left);
      EXPECT_EQ(placed.bottom, embedding.position.bottom);
    }
  }
  EXPECT_TRUE(comtest::MatchesReference(Screenshot(container_.window), "Container"));
  EXPECT_HR(S_FALSE, ModuleCanUnloadNow());

  // Save each control, put a control loaded from the saved form in its
  // place, and look again: the same picture.
  for (Embedding& embedding : container_.embeddings) {
    ScopedComPtr<IPersistStreamInit> persist;
    ASSERT_HR(S_OK, embedding.object->QueryInterface(IID_IPersistStreamInit, persist.ReceiveVoid()));
    EXPECT_HR(S_FALSE, persist->IsDirty());
    ScopedComPtr<IStream> saved;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, saved.Receive()));
    ASSERT_HR(S_OK, persist->Save(saved.Get(), TRUE));
    persist.Reset();
    Unembed(embedding);
    const LARGE_INTEGER start = {};
    saved->Seek(start, STREAM_SEEK_SET, nullptr);
    Embed(embedding, saved.Get());
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(comtest::MatchesReference(Screenshot(container_.window), "Container"));

  for (Embedding& embedding : container_.embeddings) Unembed(embedding);
  container_.embeddings.clear();
  EXPECT_HR(S_OK, ModuleCanUnloadNow()) << "the module's lock count is back at zero";
}

}  // namespace
