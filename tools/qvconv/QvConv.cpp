// qvconv: converts a file between two code pages with the library's
// conversion engine.
//
//   qvconv -f FROM -t TO [INPUT [OUTPUT]]   (stdin and stdout by default)
//   qvconv --list                           the supported code pages
//   qvconv --help | --version               the usage, the release
//
// Exit status: 0 for a lossless conversion; 1 when anything was lost or
// rejected, at any stage of the route (the output is written all the same,
// and stderr says so); 2 for a usage error, an unsupported code page, a
// file that cannot be read or written, or an input too large for the route
// between the two code pages (its result or its intermediate text would
// pass the library's 2 GiB limit). The engine's own result reports only the
// last stage of a route through two; qvconv asks it for every stage's
// losses (EncodingConvert::Losses::kEveryStage).
//
// An OUTPUT file is written to a new file beside it, which replaces it only
// when the run ends with 0 or 1: on a failure (status 2) the file is as it
// was and nothing is left behind. Standard output, and an OUTPUT that is
// not a regular file (a device, a pipe), are written as the conversion
// goes and cannot be taken back.
//
// The stateless conversions run in pieces (StreamConvert.h), so an input of
// any size takes little memory; those from or to UTF-7 and ISO-2022 and
// those to UTF-32 read the whole input first and keep the 2 GiB limit.
// The hidden option --piece-bytes N sets the size of the pieces, so that
// tests can cut small inputs at every position.
#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "StreamConvert.h"
#include "ToolOptions.h"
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
    "       qvconv --help | --version\n"
    "FROM and TO are code page numbers (1200 UTF-16LE, 65001 UTF-8, 1252, 932, ...);\n"
    "INPUT and OUTPUT default to stdin and stdout.\n"
    "Exit status: 0 lossless, 1 something was lost or rejected, 2 failure\n"
    "(an OUTPUT file is then left as it was).\n";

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

#ifdef _WIN32
// The C runtime would translate line ends and stop at ^Z in text mode.
void MakeBinary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }
constexpr int kBinaryFlag = _O_BINARY;
#else
void MakeBinary(std::FILE*) {}
constexpr int kBinaryFlag = 0;
#endif

std::FILE* OpenInput(const char* name) {
  if (!IsStandardStream(name)) return std::fopen(name, "rb");
  MakeBinary(stdin);
  return stdin;
}

void CloseInput(std::FILE* stream) {
  if (stream != stdin) std::fclose(stream);
}

namespace fs = std::filesystem;

// Where the result goes. A named output file that is a regular file (or
// does not exist yet) is written to a new file beside it, created
// exclusively and given the old file's permissions, which takes the old
// file's place at Commit; Discard removes it and leaves the old file as it
// was. A symbolic link is followed, so that the file it names is replaced
// and the link stays. Standard output and other kinds of file (a device, a
// pipe) are written directly.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Discard(); }

  // False, with errno or `error` set, when the output cannot be created.
  bool Open(const char* name, std::error_code& error);
  std::FILE* Stream() const { return stream_; }
  // Flushes and closes the stream and puts the new file in place.
  bool Commit();
  void Discard();

 private:
  bool OpenBeside(const fs::path& target, std::error_code& error);

  std::FILE* stream_ = nullptr;
  fs::path target_;     // the file to replace, when written beside it
  fs::path temporary_;  // the new file beside it
};

bool Output::Open(const char* name, std::error_code& error) {
  if (IsStandardStream(name)) {
    MakeBinary(stdout);
    stream_ = stdout;
    return true;
  }
  fs::path target(name);
  std::error_code missing;  // a new file
  const fs::file_status status = fs::status(target, missing);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    stream_ = std::fopen(name, "wb");
    return stream_ != nullptr;
  }
  if (fs::exists(status) && fs::is_symlink(fs::symlink_status(target, missing))) {
    target = fs::canonical(target, error);
  }
  return !error && OpenBeside(target, error);
}

// The new file is named after the target with a random suffix; a name
// already taken (by anything, a link included) is never opened.
bool Output::OpenBeside(const fs::path& target, std::error_code& error) {
  constexpr int kAttempts = 100;
  std::random_device seed;
  std::minstd_rand draw(seed());
  const bool replaces = fs::exists(target, error);
  if (error) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = target.string() + ".qvconv-" + std::to_string(draw() % 1000000);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinaryFlag, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    temporary_ = candidate;
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      const int saved = errno;
      ::close(fd);
      Discard();
      errno = saved;
      return false;
    }
    target_ = target;
    if (replaces) fs::permissions(temporary_, fs::status(target_, error).permissions(), error);
    if (error) return false;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool Output::Commit() {
  if (!stream_) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (stream_ != stdout) written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (!written || temporary_.empty()) return written;
  std::error_code error;
  fs::rename(temporary_, target_, error);
  if (error) return false;
  temporary_.clear();
  return true;
}

void Output::Discard() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporary_.clear();
  }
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

std::string Name(const char* file, const char* standard) { return IsStandardStream(file) ? standard : file; }

int ReportLoss(const Options& options) {
  std::fprintf(stderr, "qvconv: the conversion from %u to %u lost or rejected some of the input\n",
               static_cast<unsigned>(options.from), static_cast<unsigned>(options.to));
  return kLossy;
}

int CannotCreate(const Options& options, const std::error_code& error) {
  const std::string reason = error ? error.message() : std::strerror(errno);
  return Fail("cannot create " + Name(options.output, "stdout") + ": " + reason);
}

int CannotWrite(const Options& options) { return Fail("cannot write " + Name(options.output, "stdout")); }

// The conversion in pieces, written as it goes.
int RunStreaming(const Options& options, std::FILE* in) {
  Output output;
  std::error_code error;
  if (!output.Open(options.output, error)) {
    CloseInput(in);
    return CannotCreate(options, error);
  }
  const auto read = [in](uint8_t* into, size_t room, size_t& got) {
    got = std::fread(into, 1, room, in);
    return std::ferror(in) == 0;
  };
  std::FILE* out = output.Stream();
  const auto write = [out](const uint8_t* bytes, size_t length) {
    return std::fwrite(bytes, 1, length, out) == length;
  };
  const StreamResult result = StreamConvert(options.from, options.to, read, write, options.pieceBytes);
  CloseInput(in);
  switch (result) {
    case StreamResult::kReadFailed:
      return Fail("cannot read " + Name(options.input, "stdin"));
    case StreamResult::kWriteFailed:
      return CannotWrite(options);
    case StreamResult::kLossless:
    case StreamResult::kLossy:
      break;
  }
  if (!output.Commit()) return CannotWrite(options);
  return result == StreamResult::kLossless ? kLossless : ReportLoss(options);
}

// The conversion of the whole input at once, which must fit the limit.
int RunWhole(const Options& options, std::FILE* in) {
  std::vector<uint8_t> bytes;
  const ReadResult read = ReadAll(in, bytes);
  CloseInput(in);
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
  const EncodingConvert convert(EncodingConvert::Losses::kEveryStage);
  const bool lossless =
      convert.Convert(options.from, options.to, bytes.data(), static_cast<uint32_t>(bytes.size()), converted);
  if (converted.HasGivenUp()) {
    return Fail("the input (" + std::to_string(bytes.size()) + " bytes) is too large for the conversion from " +
                std::to_string(options.from) + " to " + std::to_string(options.to) +
                ": its result or intermediate text would pass the 2 GiB limit; nothing was written");
  }
  Output output;
  std::error_code error;
  if (!output.Open(options.output, error)) return CannotCreate(options, error);
  const size_t size = converted.Size();
  if ((size != 0 && std::fwrite(converted.Data(), 1, size, output.Stream()) != size) || !output.Commit()) {
    return CannotWrite(options);
  }
  return lossless ? kLossless : ReportLoss(options);
}

int Run(const Options& options) {
  for (uint32_t page : {options.from, options.to}) {
    if (!EncodingConvert::IsSupported(page)) {
      return Fail("code page " + std::to_string(page) + " is not supported (qvconv --list shows those that are)");
    }
  }
  std::FILE* in = OpenInput(options.input);
  if (!in) return Fail("cannot open " + Name(options.input, "stdin") + ": " + std::strerror(errno));
  return CanStream(options.from, options.to) ? RunStreaming(options, in) : RunWhole(options, in);
}

}  // namespace

int main(int argc, char** argv) {
  const int answered = AnswerToolOption(argc, argv, "qvconv", kUsage, kFailed);
  if (answered != kNoToolOption) return answered;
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
