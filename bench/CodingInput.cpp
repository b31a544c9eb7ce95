/*
 * Derives the encoded texts from one raw input and cross-checks them before handing the set back.
 * Base64 is compared with simdutf's output and decoded again, while quoted-printable is compared
 * with ReferenceCoding in both directions. Each step reads what an earlier one stored, and the
 * first failed check ends the process with status 1.
 */
#include "CodingInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ReferenceCoding.h"
#include "SimdutfReference.h"
#include "coding/ContentCoding.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

void Require(bool ok, const std::string& label, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "coding_bench: %s: %s\n", label.c_str(), what);
  std::exit(1);
}

std::string Text(const StringBuffer& buffer) { return std::string(buffer.GetText(), buffer.Length()); }

// Frees the block whether or not it matches, so the caller must not touch it afterwards. A null
// block counts as a mismatch, and comparing the sizes first keeps memcmp within both buffers.
bool SameBlock(uint8_t* block, uint32_t count, const std::vector<uint8_t>& expected) {
  const bool same = block && count == expected.size() && std::memcmp(block, expected.data(), count) == 0;
  QvFree(block);
  return same;
}

bool SameBlocks(uint8_t* ours, uint32_t ourCount, uint8_t* reference, uint32_t referenceCount) {
  const bool same = ourCount == referenceCount && std::memcmp(ours, reference, ourCount) == 0;
  QvFree(ours);
  QvFree(reference);
  return same;
}

}  // namespace

CodingInput MakeCodingInput(std::string label, std::vector<uint8_t> raw) {
  // The parameters are moved from here, so later steps read in.label and in.raw.
  CodingInput in{std::move(label), std::move(raw), {}, {}, {}};
  const ContentCoding coding;
  const ReferenceCoding reference;

  StringBuffer ours;
  Require(coding.EncodeBase64(in.raw.data(), in.raw.size(), ours), in.label, "EncodeBase64 refused");
  in.base64 = Text(ours);
  // simdutf writes straight into the string, so it needs its full length first; the second resize
  // then keeps the count actually written.
  in.base64Flat.resize(simdutf::base64_length_from_binary(in.raw.size()));
  in.base64Flat.resize(simdutf::binary_to_base64(reinterpret_cast<const char*>(in.raw.data()), in.raw.size(),
                                                 in.base64Flat.data()));
  // Works on a copy because in.base64 must keep its breaks for decoding. For example, 54 raw bytes
  // give 72 characters before any CR LF.
  std::string unbroken = in.base64;
  unbroken.erase(std::remove_if(unbroken.begin(), unbroken.end(), [](char c) { return c == '\r' || c == '\n'; }),
                 unbroken.end());
  Require(unbroken == in.base64Flat, in.label, "Base64 differs from simdutf's");

  uint32_t count = 0;
  uint8_t* decoded = ContentCoding::DecodeBase64(in.base64.data(), in.base64.size(), &count);
  Require(SameBlock(decoded, count, in.raw), in.label, "DecodeBase64 does not give the input back");

  StringBuffer qp;
  Require(coding.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), qp), in.label, "EncodeQuotedPrintable refused");
  in.quotedPrintable = Text(qp);
  StringBuffer referenceQp;
  reference.EncodeQuotedPrintable(in.raw.data(), in.raw.size(), referenceQp);
  Require(in.quotedPrintable == Text(referenceQp), in.label, "EncodeQuotedPrintable differs from the reference");

  uint32_t referenceCount = 0;
  decoded = ContentCoding::DecodeQuotedPrintable(in.quotedPrintable.data(), in.quotedPrintable.size(), &count);
  uint8_t* referenceDecoded =
      ReferenceCoding::DecodeQuotedPrintable(in.quotedPrintable.data(), in.quotedPrintable.size(), &referenceCount);
  // Must precede SameBlocks, which frees both blocks.
  Require(count == in.raw.size() && std::memcmp(decoded, in.raw.data(), count) == 0, in.label,
          "DecodeQuotedPrintable does not give the input back");
  Require(SameBlocks(decoded, count, referenceDecoded, referenceCount), in.label,
          "DecodeQuotedPrintable differs from the reference");
  return in;
}
