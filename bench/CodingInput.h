// CodingInput: one benchmark input and the texts the decoding benchmarks
// read, made once before any timing and checked against each other, so a
// benchmark never measures a wrong result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CodingInput {
  std::string label;            // "random/1MiB", "english/64MiB", ...
  std::vector<uint8_t> raw;
  std::string base64;           // ContentCoding's form: line length 72, CR LF
  std::string base64Flat;       // the same characters, no line breaks (simdutf's and EVP_EncodeBlock's form)
  std::string quotedPrintable;  // ContentCoding's form, line length 72
};

// Derives the texts from `raw` and checks them: both Base64 forms decode back
// to `raw`, the quoted-printable form round-trips, and ContentCoding agrees
// byte for byte with ReferenceCoding on this input. Exits the process with a
// message when any check fails.
CodingInput MakeCodingInput(std::string label, std::vector<uint8_t> raw);
