// TempFile: names for temporary files, and writing one safely.
//
// A name is the directory, a "/" unless the directory ends in "/" or "\",
// the template's stem, "_", four random characters from A-Z and 0-9, and
// the template's extension: report.txt gives report_K3Q9.txt, data gives
// data_K3Q9.tmp (".tmp" when the template has no "."), a.b.c gives
// a.b_K3Q9.c. Only the template's last path component counts (after its
// last "/" or "\"), so a template cannot point outside the directory; an
// empty one, or "..", counts as "x".
//
// The first name is drawn from the generator as it stands; the generator is
// then reseeded with the millisecond tick count, and while a file of the
// name exists another is drawn.
//
// A name that is free when it is formed is not reserved, and the temporary
// directory is shared with other users: WriteTempFile therefore creates the
// file exclusively (never opening an existing file, nor following a
// symbolic link planted under the name) and, when the name has been taken
// meanwhile, draws another, up to kMaxAttempts names in all.
#pragma once

#include <cstdint>

#include "charset/XString.h"
#include "core/StringBuffer.h"
#include "log/LogBase.h"

class TempFile {
 public:
  static constexpr uint32_t kMaxAttempts = 100;

  // Appends four characters from A-Z and 0-9 (QuorvelRand).
  static void AppendRandomChars(StringBuffer& target);
  // A name for a new file in `directory`, as UTF-8 in `out`; always true.
  static bool MakeTempName(XString& nameTemplate, XString& directory, XString& out);
  // MakeTempName in the directory for temporary files.
  static bool MakeTempNameInTempDir(XString& nameTemplate, XString& out);
  // Writes the bytes to a new file named after the template in the
  // directory for temporary files; `out` holds the last name tried. The
  // records are FileAccess's for a failed creation or write.
  static bool WriteTempFile(XString& nameTemplate, const void* bytes, uint32_t count, LogBase* log, XString& out);

 private:
  // The parts of a name that stay the same while new random characters are
  // drawn: the directory, the stem and "_" before them, the extension after.
  struct Pattern {
    StringBuffer head;
    StringBuffer extension;
  };
  static void MakePattern(XString& nameTemplate, XString& directory, Pattern& pattern);
  static void Draw(const Pattern& pattern, XString& out);
  // Draws until no file has the name.
  static void DrawFree(const Pattern& pattern, XString& out);
  // The first name and the reseeding, as described above.
  static void FirstName(const Pattern& pattern, XString& out);
};
