// Conversions at the automation boundary, shared by the COM shells, so that
// the rules live in one place: an out-parameter is checked before it is
// written (a null one gives E_POINTER), and results are written whole.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

// Stores the long result that `get` gives. `get` runs only once the
// out-parameter is known to be good, so a member with side effects is
// neither run for a null pointer nor checked twice.
template <class Get>
HRESULT ReturnLong(long* out, Get get) noexcept {
  if (out == nullptr) return E_POINTER;
  const int32_t value = get();
  *out = value;
  return S_OK;
}

// Stores an interface result with a reference of its own for the caller;
// a null interface is stored as null.
template <class Interface>
HRESULT ReturnAddRefed(Interface* pointer, Interface** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = pointer;
  if (pointer != nullptr) pointer->AddRef();
  return S_OK;
}

// Lets `fill` write a VARIANT result (it initialises the VARIANT itself);
// false from it is a result that could not be made (E_OUTOFMEMORY).
template <class Fill>
HRESULT ReturnVariant(VARIANT* out, Fill fill) noexcept {
  if (out == nullptr) return E_POINTER;
  return fill(out) ? S_OK : E_OUTOFMEMORY;
}

// Stores a text result that `make` allocates (a new BSTR), made only when
// there is somewhere to store it. An empty text is a zero-length BSTR, so
// null from `make` is a result that could not be made (too long for a
// BSTR, or no memory for it): the call fails rather than answer an empty
// text.
template <class Make>
HRESULT ReturnText(BSTR* out, Make make) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = make();
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The result of a member whose only failure is a result or a state it
// could not make room for.
inline HRESULT Done(bool done) noexcept { return done ? S_OK : E_OUTOFMEMORY; }
