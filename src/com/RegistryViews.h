// RegistryViews: the two registry views of 64-bit Windows, as far as the
// side-by-side registration of the 32-bit and the 64-bit build of this
// module needs them. HKCR\CLSID is kept per view (the 32-bit one under
// Wow6432Node), while the ProgID keys and HKCR\TypeLib are shared by both
// views (and so, under Wine, is HKCR\Interface). Each build therefore
// removes a shared entry only when the other build has no registration of
// it left.
#pragma once

#include <windows.h>

class RegistryViews {
 public:
  // Whether the system keeps a view for the other bitness: always for the
  // 64-bit build, for the 32-bit one only under WOW64.
  static bool HasOtherView();
  // KEY_WOW64_32KEY for the 64-bit build, KEY_WOW64_64KEY for the 32-bit one.
  static REGSAM OtherView();
  // Whether the other view registers an in-process server for `clsid`;
  // false when there is no other view.
  static bool OtherViewRegistersClass(REFCLSID clsid);
};
