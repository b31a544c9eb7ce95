// CQvStringArray: the COM shell of QvStringArray, an ordered list of
// strings (ClsQvStringArray). Each member converts its arguments, calls the
// implementation and converts the result. Every member answers S_OK but
// LoadFromFile and SaveToFile, which answer E_FAIL (with the result 0) when
// the file could not be read or written, and those given a null
// out-pointer (E_POINTER).
//
// The set operations reach a foreign argument only through IQvStringArray
// (Count, GetString, Contains), so any implementation of the interface can
// be combined with the array. An argument that answers the internal
// IQvHeldStrings for this module is a QvStringArray of this module (this
// one included), whose held strings are then compared byte for byte.
// Nothing is ever cast from the argument's IQvStringArray pointer.
#pragma once

#include "QuorvelUtil_h.h"
#include "com/ComControl.h"
#include "com/ResourceIds.h"
#include "objects/ClsQvStringArray.h"

// As a control: a frame with the list picture, 32 x 32 pixels.
inline constexpr ControlLook kQvStringArrayLook{.drawing = ControlLook::Drawing::kFramedBitmap,
                                                .size = ControlLook::Size::kFixed32Pixels,
                                                .bitmap = IDB_QVSTRINGARRAY_PICTURE};

class CQvStringArray
    : public ComControl<CQvStringArray, IQvStringArray, QvStringArray, kQvStringArrayLook, IQvHeldStrings> {
 public:
  // IQvHeldStrings: the implementation, for the key of this module only
  // (E_NOINTERFACE for another one).
  HRESULT STDMETHODCALLTYPE HeldStrings(const void* moduleKey, void** strings) noexcept override;

  HRESULT STDMETHODCALLTYPE get_Count(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Append(BSTR str) noexcept override;
  HRESULT STDMETHODCALLTYPE Clear() noexcept override;
  HRESULT STDMETHODCALLTYPE Contains(BSTR str, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Remove(BSTR str) noexcept override;
  HRESULT STDMETHODCALLTYPE GetString(long index, BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Serialize(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE AppendSerialized(BSTR encodedStr) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Unique(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Unique(long newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Trim(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Trim(long newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE get_Crlf(long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE put_Crlf(long newVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Prepend(BSTR str) noexcept override;
  HRESULT STDMETHODCALLTYPE Find(BSTR str, long beginIndex, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE InsertAt(long index, BSTR str) noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveAt(long index) noexcept override;
  HRESULT STDMETHODCALLTYPE LastString(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Pop(BSTR* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR filename, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE SaveToFile(BSTR filename, long* pVal) noexcept override;
  HRESULT STDMETHODCALLTYPE Sort(long ascending) noexcept override;
  HRESULT STDMETHODCALLTYPE Union(IQvStringArray* array) noexcept override;
  HRESULT STDMETHODCALLTYPE Intersect(IQvStringArray* array) noexcept override;
  HRESULT STDMETHODCALLTYPE Subtract(IQvStringArray* array) noexcept override;

 private:
  using SetOperation = bool (ClsQvStringArray::*)(const StringArrayPeer*);

  HRESULT Combine(IQvStringArray* array, SetOperation operation) noexcept;
  // The implementation behind `array` when it is a QvStringArray of this
  // module, else null. `array` keeps it alive.
  static const ClsQvStringArray* HeldArrayOf(IQvStringArray* array) noexcept;

  ClsQvStringArray impl_;
};
