/*
 * Holds the table of creatable classes and one lazily made class object for each. A request finds
 * its row by CLSID, then GetClassObject fetches or creates the factory at the same position and
 * queries it. One lock guards the factory slots; the table itself is constant and needs none.
 */
#include "com/ClassTable.h"

#include <iterator>
#include <new>

#include "com/CAppSettings.h"
#include "com/CMbRequest.h"
#include "com/CQuorvelCSP.h"
#include "com/CQvData.h"
#include "com/CQvDataArray.h"
#include "com/CQvStringArray.h"
#include "com/ClassFactory.h"
#include "com/ResourceIds.h"

namespace {

constexpr ComClass kClasses[] = {
    {&CLSID_QvStringArray, L"QuorvelUtil.QvStringArray.1", L"QuorvelUtil.QvStringArray", IDR_QVSTRINGARRAY,
     &CQvStringArray::CreateInstance},
    {&CLSID_QvData, L"QuorvelUtil.QvData.1", L"QuorvelUtil.QvData", IDR_QVDATA,
     &CQvData::CreateInstance},
    {&CLSID_QuorvelCSP, L"QuorvelUtil.QuorvelCSP.1", L"QuorvelUtil.QuorvelCSP", IDR_QUORVELCSP,
     &CQuorvelCSP::CreateInstance},
    {&CLSID_AppSettings, L"QuorvelUtil.AppSettings.1", L"QuorvelUtil.AppSettings", IDR_APPSETTINGS,
     &CAppSettings::CreateInstance},
    {&CLSID_MbRequest, L"QuorvelUtil.MbRequest.1", L"QuorvelUtil.MbRequest", IDR_MBREQUEST,
     &CMbRequest::CreateInstance},
    {&CLSID_QvDataArray, L"QuorvelUtil.QvDataArray.1", L"QuorvelUtil.QvDataArray", IDR_QVDATAARRAY,
     &CQvDataArray::CreateInstance},
};

// The kept class objects, by the position of their class in kClasses.
SRWLOCK g_classObjectLock = SRWLOCK_INIT;
ClassFactory* g_classObjects[std::size(kClasses)] = {};

ClassFactory* KeptClassObject(const ComClass& comClass) {
  // The row's distance from the table start is its slot, so QuorvelCSP, the third row, gives 2.
  // The reference must therefore be to a row of kClasses itself, not to a copy.
  const size_t index = static_cast<size_t>(&comClass - kClasses);
  AcquireSRWLockExclusive(&g_classObjectLock);
  // A failed allocation leaves the slot null, so the next request tries again.
  if (g_classObjects[index] == nullptr) g_classObjects[index] = new (std::nothrow) ClassFactory(comClass);
  ClassFactory* classObject = g_classObjects[index];
  ReleaseSRWLockExclusive(&g_classObjectLock);
  return classObject;
}

}  // namespace

std::span<const ComClass> ClassTable::Classes() noexcept { return kClasses; }

const ComClass* ClassTable::Find(REFCLSID clsid) noexcept {
  for (const ComClass& comClass : kClasses) {
    if (IsEqualCLSID(clsid, *comClass.clsid)) return &comClass;
  }
  return nullptr;
}

HRESULT ClassTable::GetClassObject(const ComClass& comClass, REFIID iid, void** out) noexcept {
  ClassFactory* classObject = KeptClassObject(comClass);
  if (classObject == nullptr) return E_OUTOFMEMORY;
  // A new factory starts with no references; this query adds the client's. If it fails, the
  // factory still stays in its slot.
  return classObject->QueryInterface(iid, out);
}

void ClassTable::DestroyClassObjects() noexcept {
  AcquireSRWLockExclusive(&g_classObjectLock);
  for (ClassFactory*& classObject : g_classObjects) {
    // Deletes whatever the reference count says, so no client may still use a factory by then.
    delete classObject;
    classObject = nullptr;
  }
  ReleaseSRWLockExclusive(&g_classObjectLock);
}
