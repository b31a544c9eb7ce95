/*
 * Forms names for temporary files and writes a file under one that is still free. MakePattern
 * fixes the parts that do not change, Draw puts new random characters between them, and DrawFree
 * repeats that until no file has the name. WriteTempFile goes back to DrawFree when the name turns
 * out to be taken at creation. The random characters come from the calling thread's generator
 * state, which FirstName reseeds once, before any redraw.
 */
#include "platform/TempFile.h"

#include <cstring>

#include "os/Os.h"
#include "platform/FileAccess.h"
#include "platform/QuorvelRand.h"
#include "platform/SystemDirectories.h"

namespace {

// Holds 36 characters, so the indexes 0 to 35 drawn in AppendRandomChars reach each of them but
// not the terminating NUL.
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomChars = 4;

// The text after the last "/" or "\".
const char* LastComponent(const char* path) {
  // A path without a separator is its own last component, and one that ends in a separator gives
  // an empty string.
  const char* component = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') component = p + 1;
  }
  return component;
}

}  // namespace

void TempFile::AppendRandomChars(StringBuffer& target) {
  QuorvelRand random;
  for (int i = 0; i < kRandomChars; ++i) target.AppendChar(kRandomAlphabet[random.RandomInRange(0, 35)]);
}

void TempFile::MakePattern(XString& nameTemplate, XString& directory, Pattern& pattern) {
  const char* component = LastComponent(nameTemplate.GetUtf8());
  StringBuffer file(*component == 0 || std::strcmp(component, "..") == 0 ? "x" : component);
  if (std::strchr(file.GetText(), '.') == nullptr) file.Append(".tmp");
  // Not null, since a name without a dot has just been given one. It is looked up after that
  // Append because it points into the buffer's text.
  const char* dot = std::strrchr(file.GetText(), '.');

  pattern.head.Append(directory.GetUtf8());
  const char last = pattern.head.LastChar();
  if (last != '/' && last != '\\') pattern.head.AppendChar('/');
  // For a.b.c the last dot is at offset 3, so "a.b" goes to the head and ".c" becomes the
  // extension.
  pattern.head.AppendBytes(file.GetText(), static_cast<int32_t>(dot - file.GetText()));
  pattern.head.AppendChar('_');
  pattern.extension.Append(dot);
}

void TempFile::Draw(const Pattern& pattern, XString& out) {
  StringBuffer name;
  name.AppendBuffer(pattern.head);
  AppendRandomChars(name);
  name.AppendBuffer(pattern.extension);
  out.SetUtf8(name.GetText());
}

void TempFile::DrawFree(const Pattern& pattern, XString& out) {
  do {
    Draw(pattern, out);
  } while (FileAccess::FileExists(out, nullptr));
}

void TempFile::FirstName(const Pattern& pattern, XString& out) {
  Draw(pattern, out);
  // The state belongs to the thread, not the object, so reseeding through a temporary affects the
  // later draws.
  QuorvelRand().Reseed(qv::os::TickCountMs());
  if (FileAccess::FileExists(out, nullptr)) DrawFree(pattern, out);
}

bool TempFile::MakeTempName(XString& nameTemplate, XString& directory, XString& out) {
  Pattern pattern;
  MakePattern(nameTemplate, directory, pattern);
  FirstName(pattern, out);
  return true;
}

bool TempFile::MakeTempNameInTempDir(XString& nameTemplate, XString& out) {
  XString directory;
  SystemDirectories::GetTempDir(directory);
  return MakeTempName(nameTemplate, directory, out);
}

bool TempFile::WriteTempFile(XString& nameTemplate, const void* bytes, uint32_t count, LogBase* log, XString& out) {
  XString directory;
  SystemDirectories::GetTempDir(directory);
  Pattern pattern;
  MakePattern(nameTemplate, directory, pattern);
  FirstName(pattern, out);
  // Later names continue the generator's sequence rather than reseeding it
  // again: reseeded within the same millisecond, it would repeat the name
  // that was just found taken.
  for (uint32_t attempt = 1;; ++attempt) {
    const bool lastAttempt = attempt == kMaxAttempts;
    const FileAccess::NewFileResult result = FileAccess::WriteNewFile(out, bytes, count, log, lastAttempt);
    // Only a taken name is worth another draw; any other failure ends the call at once.
    if (result != FileAccess::NewFileResult::kNameTaken) return result == FileAccess::NewFileResult::kWritten;
    if (lastAttempt) return false;
    DrawFree(pattern, out);
  }
}
