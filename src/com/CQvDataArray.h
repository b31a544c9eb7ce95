// CQvDataArray: the COM shell of QvDataArray, an ordered collection of
// references to QvData objects (ClsQvDataArray).
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComObject.h"
#include "objects/ClsQvDataArray.h"

class CQvDataArray : public ComObject<CQvDataArray, IQvDataArray> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE AddObject(IQvData* iData) noexcept override;
  HRESULT STDMETHODCALLTYPE GetObject(long index, IQvData** pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveObject(long index) noexcept override;

 private:
  ClsQvDataArray impl_;
};
