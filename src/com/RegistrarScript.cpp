#include "com/RegistrarScript.h"

#include <cwchar>
#include <cwctype>
#include <utility>

#include "com/ScopedHkey.h"

namespace {

constexpr HRESULT kMalformed = E_UNEXPECTED;
// Subkeys are created, set and deleted through the handles opened with this mask, so it has to
// cover reading, writing and DELETE.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE | DELETE;

bool IsWord(const std::wstring& token, const wchar_t* word) { return _wcsicmp(token.c_str(), word) == 0; }

bool IsDelimiter(wchar_t c) { return iswspace(c) || c == L'{' || c == L'}' || c == L'=' || c == L'\''; }

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Deletes a key with everything below it; a missing key is no error.
HRESULT DeleteTree(HKEY parent, const std::wstring& name) {
  const LSTATUS status = RegDeleteTreeW(parent, name.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  // REG_SZ data is measured in bytes and includes the terminating null: "abc" takes 8 bytes with a
  // two-byte wchar_t.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return FromStatus(
      RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

}  // namespace

HRESULT RegistrarScript::Run(Mode mode) {
  position_ = 0;
  const HRESULT checked = Script(Mode::kCheck);
  if (FAILED(checked) || mode == Mode::kCheck) return checked;
  // The checking pass left the position at the end of the script, so the second pass has to
  // rewind.
  position_ = 0;
  return Script(mode);
}

RegistrarScript::Token RegistrarScript::Next() {
  while (position_ < text_.size() && iswspace(text_[position_])) ++position_;
  if (position_ == text_.size()) return {Token::kEnd, {}};
  const wchar_t c = text_[position_];
  if (c == L'{' || c == L'}' || c == L'=') {
    ++position_;
    return {c == L'{' ? Token::kOpen : c == L'}' ? Token::kClose : Token::kEquals, {}};
  }
  Token token{c == L'\'' ? Token::kText : Token::kWord, {}};
  // The first character is no delimiter here, so a word has at least one character and each call
  // makes progress.
  if (token.kind == Token::kWord) {
    while (position_ < text_.size() && !IsDelimiter(text_[position_])) token.text += text_[position_++];
    return token;
  }
  // Starts after the opening quote. Of two adjacent quotes one is kept and both are skipped, so
  // 'it''s' yields it's; a single quote ends the text.
  for (++position_; position_ < text_.size(); ++position_) {
    if (text_[position_] != L'\'') {
      token.text += text_[position_];
    } else if (position_ + 1 < text_.size() && text_[position_ + 1] == L'\'') {
      token.text += L'\'';
      ++position_;
    } else {
      ++position_;
      return token;
    }
  }
  return {Token::kBad, {}};  // the text never ends
}

// Looks one token ahead and restores the position, so the caller can still read that token itself.
bool RegistrarScript::NextIs(Token::Kind kind) {
  const size_t start = position_;
  const bool is = Next().kind == kind;
  position_ = start;
  return is;
}

HRESULT RegistrarScript::Script(Mode mode) {
  const Token root = Next();
  if (root.kind != Token::kWord || !IsWord(root.text, L"HKCR")) return kMalformed;
  const HRESULT hr = Block(HKEY_CLASSES_ROOT, mode);
  if (FAILED(hr)) return hr;
  // Anything after the closing brace of the root block makes the script malformed.
  return Next().kind == Token::kEnd ? S_OK : kMalformed;
}

HRESULT RegistrarScript::Block(HKEY key, Mode mode) {
  if (Next().kind != Token::kOpen) return kMalformed;
  for (;;) {
    Token token = Next();
    if (token.kind == Token::kClose) return S_OK;
    if (token.kind != Token::kWord && token.kind != Token::kText) return kMalformed;
    const HRESULT hr = Entry(key, mode, std::move(token));
    if (FAILED(hr)) return hr;
  }
}

HRESULT RegistrarScript::Entry(HKEY parent, Mode mode, Token first) {
  if (first.kind == Token::kWord && IsWord(first.text, L"val")) return NamedValue(parent, mode);
  const bool noRemove = first.kind == Token::kWord && IsWord(first.text, L"NoRemove");
  const bool forceRemove = first.kind == Token::kWord && IsWord(first.text, L"ForceRemove");
  Token name = (noRemove || forceRemove) ? Next() : std::move(first);
  if (name.kind != Token::kWord && name.kind != Token::kText) return kMalformed;

  std::wstring value;
  const bool hasValue = NextIs(Token::kEquals);
  if (hasValue && !Assignment(value)) return kMalformed;
  const bool hasBlock = NextIs(Token::kOpen);
  switch (mode) {
    case Mode::kRegister:
      return RegisterKey(parent, name.text, forceRemove, hasValue ? &value : nullptr, hasBlock);
    case Mode::kUnregisterOwnView:
      if (parent == HKEY_CLASSES_ROOT && !IsWord(name.text, L"CLSID")) break;  // shared by both views
      return UnregisterKey(parent, name.text, noRemove, hasBlock);
    case Mode::kUnregister:
      return UnregisterKey(parent, name.text, noRemove, hasBlock);
    case Mode::kCheck:
      break;
  }
  return hasBlock ? Block(nullptr, Mode::kCheck) : S_OK;
}

HRESULT RegistrarScript::NamedValue(HKEY key, Mode mode) {
  const Token name = Next();
  std::wstring value;
  if ((name.kind != Token::kWord && name.kind != Token::kText) || !Assignment(value)) return kMalformed;
  // Unregistering removes the key that holds the value.
  return mode == Mode::kRegister ? SetText(key, name.text.c_str(), value) : S_OK;
}

bool RegistrarScript::Assignment(std::wstring& value) {
  if (Next().kind != Token::kEquals) return false;
  const Token type = Next();
  if (type.kind != Token::kWord || !IsWord(type.text, L"s")) return false;
  Token text = Next();
  if (text.kind != Token::kText) return false;
  value = std::move(text.text);
  return true;
}

HRESULT RegistrarScript::RegisterKey(HKEY parent, const std::wstring& name, bool forceRemove,
                                     const std::wstring* value, bool hasBlock) {
  // The deletion must precede the creation, or old subkeys and values would survive in the
  // replaced key.
  HRESULT hr = forceRemove ? DeleteTree(parent, name) : S_OK;
  ScopedHkey key;
  if (SUCCEEDED(hr)) {
    hr = FromStatus(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, kAccess, nullptr,
                                    key.Receive(), nullptr));
  }
  // A null value name sets the key's default value.
  if (SUCCEEDED(hr) && value != nullptr) hr = SetText(key.Get(), nullptr, *value);
  if (FAILED(hr)) return hr;
  return hasBlock ? Block(key.Get(), Mode::kRegister) : S_OK;
}

HRESULT RegistrarScript::UnregisterKey(HKEY parent, const std::wstring& name, bool noRemove,
                                       bool hasBlock) {
  if (!noRemove) {
    const HRESULT hr = DeleteTree(parent, name);
    if (FAILED(hr)) return hr;
    // The nested entries went with the tree, but their text must still be read past, or the next
    // token would be taken from inside this block.
    return hasBlock ? Block(nullptr, Mode::kCheck) : S_OK;
  }
  ScopedHkey key;
  const LSTATUS status = RegOpenKeyExW(parent, name.c_str(), 0, kAccess, key.Receive());
  // A missing shared key has nothing below it to remove, so its block is likewise only parsed.
  if (status == ERROR_FILE_NOT_FOUND) return hasBlock ? Block(nullptr, Mode::kCheck) : S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  // The shared key itself stays; its block runs against the open handle and removes the nested
  // keys.
  return hasBlock ? Block(key.Get(), Mode::kUnregister) : S_OK;
}
