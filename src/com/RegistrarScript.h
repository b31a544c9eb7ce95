// RegistrarScript: one registrar script, the text form in which each class
// keeps its registry entries (a REGISTRY resource), run to write them or to
// remove them again.
//
// The script language, as far as this module uses it:
//
//   script := "HKCR" block             (keys below HKEY_CLASSES_ROOT)
//   block  := "{" entry* "}"
//   entry  := "val" name "=" "s" text  (a named REG_SZ value of the key)
//           | flag? name ("=" "s" text)? block?
//   flag   := "NoRemove" | "ForceRemove"
//   name   := a word, or a text in single quotes ('' stands for one quote)
//
// A key's "= s text" is its default value. Registering creates every key
// and value; a ForceRemove key is deleted with everything below it first,
// so that it is replaced, not merged. Unregistering deletes every key
// with everything below it, except NoRemove keys (shared ones such as
// CLSID), whose entries are removed one by one; keys already missing are
// no error. kUnregisterOwnView unregisters only what the registry keeps
// per view (RegistryViews.h): the CLSID key and what is below it; the other
// keys at the top of HKCR (the ProgIDs), which both views share, stay. The
// whole script is parsed before the registry is touched, so a malformed
// script changes nothing.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class RegistrarScript {
 public:
  enum class Mode { kCheck, kRegister, kUnregister, kUnregisterOwnView };

  explicit RegistrarScript(std::wstring_view text) : text_(text) {}

  // kCheck only parses; E_UNEXPECTED for a malformed script, else the
  // registry's failure as an HRESULT.
  HRESULT Run(Mode mode);

 private:
  struct Token {
    enum Kind { kEnd, kWord, kText, kOpen, kClose, kEquals, kBad } kind;
    std::wstring text;
  };

  Token Next();
  bool NextIs(Token::Kind kind);
  HRESULT Script(Mode mode);
  HRESULT Block(HKEY key, Mode mode);
  HRESULT Entry(HKEY parent, Mode mode, Token first);
  HRESULT NamedValue(HKEY key, Mode mode);
  // Reads `= s 'text'` after a name; false when the script says otherwise.
  bool Assignment(std::wstring& value);
  HRESULT RegisterKey(HKEY parent, const std::wstring& name, bool forceRemove,
                      const std::wstring* value, bool hasBlock);
  HRESULT UnregisterKey(HKEY parent, const std::wstring& name, bool noRemove, bool hasBlock);

  std::wstring_view text_;
  size_t position_ = 0;
};
