// The COM client tests: run under Wine as `com_tests.exe DLL [gtest flags]`
// in a fresh prefix. The DLL is registered with regsvr32 before the first
// test and then created by ProgID, as any client would.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "ComTestSupport.h"

namespace {

class RegisteredServer : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(comtest::RunRegsvr32(false), 0u) << "regsvr32 of the DLL"; }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: com_tests QuorvelUtil.dll [gtest flags]\n");
    return 2;
  }
  comtest::SetDllPath(argv[1]);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ::testing::AddGlobalTestEnvironment(new RegisteredServer);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
