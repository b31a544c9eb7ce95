// qvconv: converts a file between two code pages with the library's
// conversion engine.
//
//   qvconv -f FROM -t TO [INPUT [OUTPUT]]   (stdin and stdout by default)
//   qvconv --list                           the supported code pages
//
// Exit status: 0 when the engine reports a lossless conversion; 1 when it
// reports a loss (the output is written all the same, and stderr says so);
// 2 for a usage error, an unsupported code page, a file that cannot be
// read or written, or an input too large for the route between the two code
// pages (its result or its intermediate text would pass the library's
// 2 GiB limit). The status is always the engine's own result: a route
// through two stages, for example, reports only its second stage.
//
// The stateless conversions run in pieces (StreamConvert.h), so an input of
// any size takes little memory; those from or to UTF-7 and ISO-2022 and
// those to UTF-32 read the whole input first and keep the 2 GiB limit, as
// does a conversion that writes over its own input file.
// The hidden option --piece-bytes N sets the size of the pieces, so that
// tests can cut small inputs at every position.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "StreamConvert.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/Memory.h"

namespace {

constexpr int kLossless = 0;
constexpr int kLossy = 1;
constexpr int kFailed = 2;

constexpr char kUsage[] =
    "usage: qvconv -f FROM -t TO [INPUT [OUTPUT]]\n"
    "       qvconv --list\n"
    "FROM and TO are code page numbers (1200 UTF-16LE, 65001 UTF-8, 1252, 932, ...);\n"
    "INPUT and OUTPUT default to stdin and stdout.\n";

struct Options {
  bool list = false;
  uint32_t from = 0;
  uint32_t to = 0;
  bool haveFrom = false;
  bool haveTo = false;
  const char* input = nullptr;
  const char* output = nullptr;
  size_t pieceBytes = kDefaultPieceBytes;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvconv: %s\n", message.c_str());
  return kFailed;
}

// A code page number: decimal digits only, within 32 bits.
bool ParseNumber(const char* text, uint32_t& number) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, number);
  return text != end && error == std::errc() && stop == end;
}

// False for anything that is not one of the two forms of the command.
bool ParseArguments(int argc, char** argv, Options& options) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    options.list = true;
    return true;
  }
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const bool from = std::strcmp(argv[i], "-f") == 0;
    const bool to = std::strcmp(argv[i], "-t") == 0;
    if (from || to) {
      if (i + 1 == argc) return false;
      uint32_t& number = from ? options.from : options.to;
      bool& have = from ? options.haveFrom : options.haveTo;
      if (have || !ParseNumber(argv[++i], number)) return false;
      have = true;
    } else if (std::strcmp(argv[i], "--piece-bytes") == 0) {
      uint32_t bytes = 0;
      if (i + 1 == argc || !ParseNumber(argv[++i], bytes)) return false;
      options.pieceBytes = bytes;
    } else if (argv[i][0] == '-' && argv[i][1] != 0) {
      return false;  // an unknown option ("-" alone is not an option)
    } else {
      files.push_back(argv[i]);
    }
  }
  if (!options.haveFrom || !options.haveTo || files.size() > 2) return false;
  if (!files.empty()) options.input = files[0];
  if (files.size() == 2) options.output = files[1];
  return true;
}

void PrintList() {
  const uint32_t count = EncodingConvert::SupportedCodePageCount();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t page = EncodingConvert::SupportedCodePage(i);
    std::printf("%5u  %s\n", static_cast<unsigned>(page), EncodingConvert::CodePageName(page));
  }
}

// A file name, or stdin/stdout when null or "-".
bool IsStandardStream(const char* name) { return name == nullptr || std::strcmp(name, "-") == 0; }

std::FILE* OpenStream(const char* name, bool forWriting) {
  if (IsStandardStream(name)) {
    std::FILE* stream = forWriting ? stdout : stdin;
#ifdef _WIN32
    // The C runtime would translate line ends and stop at ^Z in text mode.
    _setmode(_fileno(stream), _O_BINARY);
#endif
    return stream;
  }
  return std::fopen(name, forWriting ? "wb" : "rb");
}

void CloseStream(std::FILE* stream) {
  if (stream != stdin && stream != stdout) std::fclose(stream);
}

enum class ReadResult { kRead, kFailed, kTooLarge, kNoMemory };

// The size of a regular file from its current position, or 0 when the
// stream cannot tell (a pipe).
uint64_t RemainingSize(std::FILE* stream) {
  const long start = std::ftell(stream);
  if (start < 0 || std::fseek(stream, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(stream);
  std::fseek(stream, start, SEEK_SET);
  return end > start ? static_cast<uint64_t>(end - start) : 0;
}

// Reads the whole input, which must fit the library's 32-bit lengths. A
// file's room is taken at once, so that a large input needs no second copy
// while it grows; running out of memory is reported, not thrown.
ReadResult ReadAll(std::FILE* stream, std::vector<uint8_t>& bytes) {
  const uint64_t expected = RemainingSize(stream);
  if (expected > kQvMaxBlock) return ReadResult::kTooLarge;
  try {
    bytes.reserve(static_cast<size_t>(expected));
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
      if (bytes.size() + got > kQvMaxBlock) return ReadResult::kTooLarge;
      bytes.insert(bytes.end(), block, block + got);
    }
  } catch (const std::bad_alloc&) {
    return ReadResult::kNoMemory;
  }
  return std::ferror(stream) ? ReadResult::kFailed : ReadResult::kRead;
}

bool WriteAll(std::FILE* stream, const DataBuffer& bytes) {
  const bool written = bytes.Size() == 0 || std::fwrite(bytes.Data(), 1, bytes.Size(), stream) == bytes.Size();
  return std::fflush(stream) == 0 && written;
}

std::string Name(const char* file, const char* standard) { return IsStandardStream(file) ? standard : file; }

int ReportLoss(const Options& options) {
  std::fprintf(stderr, "qvconv: the conversion from %u to %u lost or rejected some of the input\n",
               static_cast<unsigned>(options.from), static_cast<unsigned>(options.to));
  return kLossy;
}

// The conversion in pieces, written as it goes.
int RunStreaming(const Options& options, std::FILE* in) {
  std::FILE* out = OpenStream(options.output, true);
  if (!out) {
    CloseStream(in);
    return Fail("cannot create " + Name(options.output, "stdout") + ": " + std::strerror(errno));
  }
  const auto read = [in](uint8_t* into, size_t room, size_t& got) {
    got = std::fread(into, 1, room, in);
    return std::ferror(in) == 0;
  };
  const auto write = [out](const uint8_t* bytes, size_t length) {
    return std::fwrite(bytes, 1, length, out) == length;
  };
  StreamResult result = StreamConvert(options.from, options.to, read, write, options.pieceBytes);
  if (std::fflush(out) != 0 && result != StreamResult::kReadFailed) result = StreamResult::kWriteFailed;
  CloseStream(in);
  CloseStream(out);
  switch (result) {
    case StreamResult::kLossless:
      return kLossless;
    case StreamResult::kLossy:
      return ReportLoss(options);
    case StreamResult::kReadFailed:
      return Fail("cannot read " + Name(options.input, "stdin"));
    case StreamResult::kWriteFailed:
      break;
  }
  return Fail("cannot write " + Name(options.output, "stdout"));
}

// The conversion of the whole input at once, which must fit the limit.
int RunWhole(const Options& options, std::FILE* in) {
  std::vector<uint8_t> bytes;
  const ReadResult read = ReadAll(in, bytes);
  CloseStream(in);
  const std::string input = Name(options.input, "stdin");
  switch (read) {
    case ReadResult::kRead:
      break;
    case ReadResult::kFailed:
      return Fail("cannot read " + input);
    case ReadResult::kTooLarge:
      return Fail(input + " is too large: the input is limited to 2 GiB");
    case ReadResult::kNoMemory:
      return Fail("not enough memory to read " + input);
  }

  DataBuffer converted;
  converted.SetGivesUpBeyondLimit();  // so that a conversion too large says so
  const bool lossless = EncodingConvert().Convert(options.from, options.to, bytes.data(),
                                                  static_cast<uint32_t>(bytes.size()), converted);
  if (converted.HasGivenUp()) {
    return Fail("the input (" + std::to_string(bytes.size()) + " bytes) is too large for the conversion from " +
                std::to_string(options.from) + " to " + std::to_string(options.to) +
                ": its result or intermediate text would pass the 2 GiB limit; nothing was written");
  }
  std::FILE* out = OpenStream(options.output, true);
  if (!out) return Fail("cannot create " + Name(options.output, "stdout") + ": " + std::strerror(errno));
  const bool written = WriteAll(out, converted);
  CloseStream(out);
  if (!written) return Fail("cannot write " + Name(options.output, "stdout"));
  return lossless ? kLossless : ReportLoss(options);
}

// Whether the output file is the input file itself: that conversion must
// read all the input before opening the output empties it.
bool WritesOverInput(const Options& options) {
  if (IsStandardStream(options.input) || IsStandardStream(options.output)) return false;
  std::error_code error;
  return std::filesystem::equivalent(options.input, options.output, error);
}

int Run(const Options& options) {
  for (uint32_t page : {options.from, options.to}) {
    if (!EncodingConvert::IsSupported(page)) {
      return Fail("code page " + std::to_string(page) + " is not supported (qvconv --list shows those that are)");
    }
  }
  std::FILE* in = OpenStream(options.input, false);
  if (!in) return Fail("cannot open " + Name(options.input, "stdin") + ": " + std::strerror(errno));
  const bool streams = CanStream(options.from, options.to) && !WritesOverInput(options);
  return streams ? RunStreaming(options, in) : RunWhole(options, in);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kFailed;
  }
  if (options.list) {
    PrintList();
    return kLossless;
  }
  return Run(options);
}
