// CQvDataArray: the COM shell of QvDataArray, an ordered collection of
// references to QvData objects (ClsQvDataArray).
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComControl.h"
#include "objects/ClsQvDataArray.h"

// As a control: a frame with its caption, at the stock size.
inline constexpr ControlLook kQvDataArrayLook{.drawing = ControlLook::Drawing::kFramedCaption,
                                              .size = ControlLook::Size::kStock,
                                              .caption = "ATL 3.0 : QvDataArray"};

class CQvDataArray : public ComControl<CQvDataArray, IQvDataArray, QvDataArray, kQvDataArrayLook> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE AddObject(IQvData* iData) noexcept override;
  HRESULT STDMETHODCALLTYPE GetObject(long index, IQvData** pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveObject(long index) noexcept override;

 private:
  ClsQvDataArray impl_;
};
