// The module's exports and class objects, called directly: the DLL is
// loaded with LoadLibrary, which shares the module that COM loads.

#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include "ComTestSupport.h"

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

// Loads the module once for the suite and calls its two exports through static pointers. SetUp and
// TearDown both demand S_OK from DllCanUnloadNow, so an object, reference or server lock left over
// by a test is reported by that same test.
class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(comtest::DllPath().c_str());
    ASSERT_NE(module_, nullptr);
    // A missing export gives a null pointer here. SetUp checks for that before each test, so no
    // test calls through null.
    getClassObject_ = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
  }
  // Balances the one LoadLibraryW. The static function pointers must not be called after this.
  static void TearDownTestSuite() { FreeLibrary(module_); }

  void SetUp() override {
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
    // Every test starts and must end with nothing alive.
    ASSERT_HR(S_OK, canUnloadNow_());
  }
  // Runs after the test body has returned, when its local smart pointers have already released
  // what they held.
  void TearDown() override { EXPECT_HR(S_OK, canUnloadNow_()) << "something was leaked"; }

  // The factory returned is itself a live reference, so the module reports S_FALSE until the
  // caller lets go of it.
  ScopedComPtr<IClassFactory> Factory(REFCLSID clsid) {
    ScopedComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, getClassObject_(clsid, IID_IClassFactory, factory.ReceiveVoid()));
    return factory;
  }

  static HMODULE module_;
  static GetClassObjectFunction getClassObject_;
  static CanUnloadNowFunction canUnloadNow_;
};

HMODULE ModuleTest::module_ = nullptr;
GetClassObjectFunction ModuleTest::getClassObject_ = nullptr;
CanUnloadNowFunction ModuleTest::canUnloadNow_ = nullptr;

TEST_F(ModuleTest, GetClassObjectAnswersOnlyTheBuiltClasses) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_HR(E_POINTER, getClassObject_(CLSID_QvData, IID_IClassFactory, nullptr));

  const CLSID notOurs = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The second identifier is one the module knows, but as an interface. It must be refused as a
  // class just like the made-up one.
  for (const CLSID* clsid : {&notOurs, &IID_IQvData}) {
    // Set to a non-null value again in each round, so the null check shows that this very call
    // cleared it.
    out = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(*clsid, IID_IClassFactory, &out));
    EXPECT_EQ(out, nullptr);
  }
  out = reinterpret_cast<void*>(1);
  // Here the class exists and its class object lacks the interface, which gives a different code
  // from an unknown class.
  EXPECT_HR(E_NOINTERFACE, getClassObject_(CLSID_QvData, IID_IDispatch, &out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(ModuleTest, ClassObjectIsKeptAndLocksTheModuleWhileReferenced) {
  ScopedComPtr<IClassFactory> first = Factory(CLSID_QvData);
  EXPECT_HR(S_FALSE, canUnloadNow_());
  ScopedComPtr<IUnknown> second;
  EXPECT_HR(S_OK, getClassObject_(CLSID_QvData, IID_IUnknown, second.ReceiveVoid()));
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), second.Get()) << "one class object per class";
  ScopedComPtr<IClassFactory> other = Factory(CLSID_QvDataArray);
  EXPECT_NE(static_cast<IUnknown*>(other.Get()), second.Get());
  // After both references to the first class object are gone, the other class's object alone still
  // keeps the module busy: the answer covers all classes together.
  first.Reset();
  second.Reset();
  EXPECT_HR(S_FALSE, canUnloadNow_());
  other.Reset();
  EXPECT_HR(S_OK, canUnloadNow_());
}

TEST_F(ModuleTest, LockServerCountsInTheModuleLock) {
  ScopedComPtr<IClassFactory> factory = Factory(CLSID_QvDataArray);
  EXPECT_HR(S_OK, factory->LockServer(TRUE));
  EXPECT_HR(S_OK, factory->LockServer(TRUE));
  // The factory is released before asking, so the S_FALSE below can come from the locks only. Two
  // locks and one unlock leave one, which shows that LockServer counts and does not just set a
  // flag.
  factory.Reset();
  EXPECT_HR(S_FALSE, canUnloadNow_());
  factory = Factory(CLSID_QvDataArray);
  EXPECT_HR(S_OK, factory->LockServer(FALSE));
  factory.Reset();
  EXPECT_HR(S_FALSE, canUnloadNow_()) << "one lock is still outstanding";
  factory = Factory(CLSID_QvDataArray);
  // Takes the count from one to zero. TearDown confirms it once the factory has gone out of scope.
  EXPECT_HR(S_OK, factory->LockServer(FALSE));
}

TEST_F(ModuleTest, CreateInstanceChecksItsArguments) {
  ScopedComPtr<IClassFactory> factory = Factory(CLSID_QvData);
  EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IQvData, nullptr));

  ScopedComPtr<IUnknown> outer;  // any object can stand in as the outer one here
  ASSERT_HR(S_OK, getClassObject_(CLSID_QvDataArray, IID_IUnknown, outer.ReceiveVoid()));
  void* out = reinterpret_cast<void*>(1);
  // Aggregation is refused with its own code, and the output is cleared as for other failures.
  EXPECT_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer.Get(), IID_IQvData, &out));
  EXPECT_EQ(out, nullptr);

  out = reinterpret_cast<void*>(1);
  // The class can be created but does not answer IClassFactory. The instance made for this call
  // must therefore be destroyed inside it, as the caller receives no pointer to release.
  EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
  EXPECT_EQ(out, nullptr);
  // Both class objects lock the module as well. They have to go before the check below can speak
  // about the failed instance.
  outer.Reset();
  factory.Reset();
  EXPECT_HR(S_OK, canUnloadNow_()) << "the object that failed its query was destroyed";
}

TEST_F(ModuleTest, LiveObjectsHoldTheModule) {
  ScopedComPtr<IQvData> data;
  {
    // The inner scope ends the factory's life, so the S_FALSE that follows is owed to the data
    // object alone.
    ScopedComPtr<IClassFactory> factory = Factory(CLSID_QvData);
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IQvData, data.ReceiveVoid()));
  }
  EXPECT_HR(S_FALSE, canUnloadNow_());
  ScopedComPtr<IQvDataArray> array = comtest::Create<IQvDataArray>(L"QuorvelUtil.QvDataArray");
  ASSERT_NE(array.Get(), nullptr);
  EXPECT_HR(S_OK, array->AddObject(data.Get()));
  // Gives up the test's own reference. What keeps the data object alive from here is the one taken
  // by AddObject, and array.Reset() must release it in turn.
  data.Reset();
  EXPECT_HR(S_FALSE, canUnloadNow_()) << "the array holds the data object";
  array.Reset();
}

// Creating, using and releasing objects many times must leave nothing
// behind: every object and reference gives its module lock back.
TEST_F(ModuleTest, TenThousandCyclesLeaveTheLockCountAtZero) {
  ScopedComPtr<IClassFactory> dataFactory = Factory(CLSID_QvData);
  ScopedComPtr<IClassFactory> arrayFactory = Factory(CLSID_QvDataArray);
  ScopedVariant bytes;
  comtest::MakeByteArray({1, 2, 3}, bytes);
  for (int cycle = 0; cycle < 10000; ++cycle) {
    // Declared inside the loop, so that each cycle ends by releasing its objects and the copied
    // chunk. The factories and the source bytes outlive the cycles.
    ScopedComPtr<IQvData> data;
    ScopedComPtr<IQvDataArray> array;
    ASSERT_HR(S_OK, dataFactory->CreateInstance(nullptr, IID_IQvData, data.ReceiveVoid()));
    ASSERT_HR(S_OK, arrayFactory->CreateInstance(nullptr, IID_IQvDataArray, array.ReceiveVoid()));
    data->LoadBinary(bytes.Get());
    ScopedVariant copy;
    // Asks for more than the three loaded bytes can give. The result is not compared, because this
    // test is about what stays behind.
    data->GetChunk(1, 5, copy.Receive());
    // The same object is added twice, so the array holds it at indexes 0 and 1. Removing index 0
    // must drop one of those references and leave the other, and `back` still names the same
    // object.
    array->AddObject(data.Get());
    array->AddObject(data.Get());
    ScopedComPtr<IQvData> back;
    array->GetObject(1, back.Receive());
    array->RemoveObject(0);
    ASSERT_EQ(back.Get(), data.Get());
  }
  dataFactory.Reset();
  arrayFactory.Reset();
}

}  // namespace
