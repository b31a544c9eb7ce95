// TypeInfoCache: the ITypeInfo of one interface of the module's type
// library, loaded on first use and kept until the module detaches. IDispatch
// of every object is served from it.
//
// A cache is a static object with a constant initialiser; filled caches are
// chained so that ReleaseAll can give their references back at detach.
#pragma once

#include <windows.h>
#include <oleauto.h>

class TypeInfoCache {
 public:
  constexpr TypeInfoCache() = default;
  TypeInfoCache(const TypeInfoCache&) = delete;
  TypeInfoCache& operator=(const TypeInfoCache&) = delete;

  // The type information of interface `iid`; the pointer is borrowed and
  // lives until ReleaseAll.
  HRESULT Get(REFIID iid, ITypeInfo** info);

  // Releases every cached ITypeInfo (at module detach). `processEnding`
  // means the process is exiting: other DLLs may be gone, so nothing is
  // released, only forgotten.
  static void ReleaseAll(bool processEnding);

 private:
  ITypeInfo* info_ = nullptr;
  TypeInfoCache* next_ = nullptr;
};
