/*
 * Passes the calls of a COM collection on to impl_, which keeps the objects, and turns the
 * outcomes into HRESULTs.
 */
#include "com/CQvDataArray.h"

#include "com/Boundary.h"

HRESULT CQvDataArray::get_Count(long* pVal) noexcept { return ReturnLong(pVal, [&] { return impl_.Count(); }); }

HRESULT CQvDataArray::AddObject(IQvData* iData) noexcept { return Done(impl_.AddObject(iData)); }

HRESULT CQvDataArray::GetObject(long index, IQvData** pVal) noexcept {
  if (pVal == nullptr) return E_POINTER;
  // Every slot holds an IQvData pointer (AddObject keeps nothing else).
  *pVal = static_cast<IQvData*>(impl_.ObjectAt(index));
  return S_OK;
}

HRESULT CQvDataArray::RemoveObject(long index) noexcept {
  // No outcome is looked at here: the caller gets S_OK whatever the index.
  impl_.RemoveObject(index);
  return S_OK;
}
