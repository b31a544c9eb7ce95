// XString: one text held in up to three forms at once, UTF-16, the ANSI
// code page and UTF-8, each produced by the conversion engine the first
// time it is asked for and kept until the text changes. It also answers
// whether the text survives conversion to the ANSI code page, which decides
// between the 8-bit and the wide file functions.
//
// It sits beside the engine rather than in the core layer because producing
// a form needs the engine.
//
// Invariants: at least one form is valid; every valid form holds the same
// text; a form that is not valid is empty. The UTF-16 form always ends in
// one 0 unit that its size counts. A new or cleared XString has all three
// forms valid and empty and its ANSI status unknown.
//
// Producing a form ignores the engine's result: what the target cannot
// represent is lost (as the engine drops it); only IsAnsiRepresentable
// tells. The ANSI code page is the one in force at the moment a form is
// produced. Every form is the text itself, never a file: a leading U+FEFF
// or U+FFFE is a character of it, not a byte-order mark.
//
// Forms are made in blocks that may not be had (a client's text beyond the
// library's 32-bit lengths, or memory running out): such a form is then not
// the whole text, and IsWhole says so until the text is set anew. A name a
// client passes is taken with SetName, which makes every form at once, so
// that nothing is made (or lost) later, when the name is used.
//
// NOTE: IsAnsiRepresentable leaves the lossy ANSI form valid (GetAnsi
// returns it), but it is not the text: GetLength and the UTF-8 form are
// then taken from the exact forms.
#pragma once

#include <cstdint>

#include "automation/Automation.h"
#include "core/DataBuffer.h"
#include "core/QuorvelObject.h"
#include "core/StringBuffer.h"

class XString : public QuorvelObject {
 public:
  XString();

  void Clear();
  // A null or empty text clears. SetAnsi takes the text as representable.
  void SetAnsi(const char* text);
  // The `length` bytes of `text`, embedded 0 bytes included.
  void SetAnsi(const char* text, uint32_t length);
  void SetUtf8(const char* text);
  void SetWide(const OLECHAR* text);
  // All of the BSTR's code units, embedded 0 units included.
  void SetBstr(BSTR text);  // SetBstr, then every form made; false when one of them cannot be held
  // (the caller fails: the name is never used cut short or empty).
  bool SetName(BSTR text);
  // Whether every form made since the text was set holds all of it.
  bool IsWhole() const { return whole_; }

  // NUL-terminated forms, produced first when not valid. A pointer stays
  // valid until the next operation that changes or produces a form.
  const OLECHAR* GetWide();
  const char* GetAnsi();
  const char* GetUtf8();
  // A new BSTR of the UTF-16 form without its terminator (zero-length for
  // an empty text); the caller owns it. Null when the text is not whole
  // (IsWhole), or the BSTR cannot be had: never a text cut short.
  BSTR ToBstr();
  // The ANSI form's length in bytes when that form is valid and holds the
  // text (not the lossy form IsAnsiRepresentable leaves), else the number
  // of UTF-16 code units; so a lossy form never makes a text look empty.
  int32_t GetLength();
  bool IsAnsiRepresentable();

 private:
  enum AnsiStatus : int32_t { kUnknown = 0, kRepresentable = 1, kNotRepresentable = 2 };

  // Empties every form (the UTF-16 one without its terminator) and marks
  // all of them valid or not.
  void EmptyForms(bool valid);
  void SetEightBit(StringBuffer& form, bool& valid, const char* text);
  void ProduceWide();
  void ProduceAnsi();
  void ProduceUtf8();
  // Converts the UTF-16 text without its terminator (nothing when it has no
  // units); returns the engine's result.
  bool ConvertWide(uint32_t toCodePage, DataBuffer& out) const;
  void Fill(StringBuffer& form, const DataBuffer& bytes);
  // The UTF-16 form's units without the terminator, after producing it.
  uint32_t WideUnitCount();

  // Notes whether a form just made (or its conversion) was held whole.
  void NoteHeld(bool held) { whole_ = whole_ && held; }

  int32_t ansiStatus_;
  bool whole_;
  bool utf16Valid_;
  bool ansiValid_;
  bool utf8Valid_;
  DataBuffer utf16_;
  StringBuffer ansi_;
  StringBuffer utf8_;
};
