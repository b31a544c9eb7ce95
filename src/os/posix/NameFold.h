// NameFold: how the POSIX registry store compares key and value names, as
// the registry compares them.
//
// Names reach the store as UTF-8 (os/Registry.h). A name is read into
// UTF-16 units as POSIX names are (charset/SystemUtf8.h): a well-formed
// sequence gives its character (a surrogate pair beyond U+FFFF), and every
// byte that is not part of one (an overlong form, an encoded surrogate, a
// cut sequence) the unit U+DC00 + byte, so that no two names read alike.
// Each unit is then replaced by its simple uppercase (tables/
// SimpleUppercase.h, from Unicode's data; "ß" and the surrogates have none
// and stay), and the fold is those units as big-endian bytes: comparing two
// folds byte by byte compares them unit by unit, which is the registry's
// order of subkeys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::os::posix {

// The simple uppercase of one UTF-16 unit (the unit itself when it has none).
char16_t SimpleUppercase(char16_t unit);
// The fold of a UTF-8 name, two bytes a unit.
std::string FoldName(std::string_view utf8);
// How many UTF-16 units the name has (the registry's limits count them).
inline size_t FoldUnits(const std::string& fold) { return fold.size() / 2; }
// Whether the bytes are well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

}  // namespace qv::os::posix
