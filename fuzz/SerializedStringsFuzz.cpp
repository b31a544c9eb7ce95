// Fuzz target: QvStringArray's serialized form (AppendSerialized and
// Serialize).
//
// Input: byte 0 chooses the settings and the text's form: bit 0 sets Trim,
// bit 1 clears Unique on the first array, bit 2 takes the rest as UTF-16LE
// code units (any units, lone surrogates included) instead of one unit per
// byte. The rest is given to AppendSerialized of a fresh array, which must
// take any text. What that array then holds is a list of distinct,
// normalized strings; serialized and appended to a second fresh array with
// the same Trim, it must come back unchanged (the same count and the same
// serialized form). The one list the form cannot carry is a single empty
// string, which serializes as the empty list does.
#include <cstdlib>
#include <vector>

#include "FuzzTarget.h"
#include "automation/Automation.h"
#include "objects/ClsQvStringArray.h"

namespace {

BSTR TextOf(const uint8_t* bytes, size_t size, bool utf16) {
  std::vector<OLECHAR> units;
  if (utf16) {
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<OLECHAR>(bytes[i] | bytes[i + 1] << 8));
  } else {
    units.assign(bytes, bytes + size);
  }
  return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

bool Same(BSTR a, BSTR b) {
  const UINT length = SysStringLen(a);
  if (length != SysStringLen(b)) return false;
  for (UINT i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool HoldsOneEmptyString(const ClsQvStringArray& array) {
  if (array.Count() != 1) return false;
  BSTR text = array.GetString(0);
  const bool empty = SysStringLen(text) == 0;
  SysFreeString(text);
  return empty;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const bool trim = (data[0] & 1) != 0;
  BSTR text = TextOf(data + 1, size - 1, (data[0] & 4) != 0);

  ClsQvStringArray first;
  first.SetTrim(trim);
  first.SetUnique((data[0] & 2) == 0);
  first.AppendSerialized(text);
  BSTR serialized = first.Serialize();

  ClsQvStringArray second;
  second.SetTrim(trim);
  second.AppendSerialized(serialized);
  BSTR again = second.Serialize();
  if (!HoldsOneEmptyString(first) && (second.Count() != first.Count() || !Same(serialized, again))) std::abort();

  SysFreeString(again);
  SysFreeString(serialized);
  SysFreeString(text);
  return 0;
}
