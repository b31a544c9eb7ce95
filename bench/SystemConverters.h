// SystemConverters: one conversion of a character-set benchmark's input
// (SizedText.h) with an ICU converter or a glibc iconv descriptor, for the
// benchmarks that set them against ours (native only: the Windows builds
// have neither).
#pragma once

#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OutputCheck.h"

#include "SizedText.h"

namespace qvbench {

// Decodes the run's bytes to UTF-16LE (`toUnits`) or encodes its units
// into `out`, which has `room` bytes: the bytes written, 0 on a failure.
inline size_t IcuConvert(UConverter* cnv, bool toUnits, const TextRun& r, uint8_t* out, size_t room) {
  UErrorCode status = U_ZERO_ERROR;
  if (toUnits) {
    const int32_t units = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out), static_cast<int32_t>(room / 2),
                                        reinterpret_cast<const char*>(r.bytes), static_cast<int32_t>(r.byteCount),
                                        &status);
    return U_FAILURE(status) ? 0 : static_cast<size_t>(units) * 2;
  }
  const int32_t bytes = ucnv_fromUChars(cnv, reinterpret_cast<char*>(out), static_cast<int32_t>(room),
                                        reinterpret_cast<const UChar*>(r.units), static_cast<int32_t>(r.unitBytes / 2),
                                        &status);
  return U_FAILURE(status) ? 0 : static_cast<size_t>(bytes);
}

// An iconv descriptor from `from` to `to`, closed with its last holder; a
// pair iconv lacks stops the benchmark `name`.
inline std::shared_ptr<void> OpenIconv(const char* to, const char* from, const std::string& name) {
  iconv_t opened = iconv_open(to, from);
  if (opened == reinterpret_cast<iconv_t>(-1)) FailBenchmark(name, "iconv has no such converter");
  return std::shared_ptr<void>(opened, [](void* cd) { iconv_close(static_cast<iconv_t>(cd)); });
}

// Converts `size` bytes at `in` into `out`, which has `room` bytes, from
// the descriptor's initial state: the bytes written.
inline size_t IconvConvert(const std::shared_ptr<void>& cd, const uint8_t* in, size_t size, uint8_t* out,
                           size_t room) {
  const auto descriptor = static_cast<iconv_t>(cd.get());
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  char* from = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  char* to = reinterpret_cast<char*>(out);
  size_t toLeft = room;
  iconv(descriptor, &from, &size, &to, &toLeft);
  return room - toLeft;
}

}  // namespace qvbench
