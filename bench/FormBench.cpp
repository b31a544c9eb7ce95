// form_bench: MbRequest reading a posted form, next to a plain reference
// parser measured in the same run on the same body.
//
// Bodies of 1 MiB and 16 MiB in two shapes: many short fields (names like
// "f000042", values of about 40 characters with "+" and "%XX" escapes, so
// about 50 bytes a field) and few long fields (8 fields of an eighth of the
// body each). Ours is the whole read of MbRequest's behaviour: the body
// delivered as a byte array (made before the timing, consumed each time),
// appended to the body and parsed into exact-size field buffers. The
// reference (tests/reference/ReferenceForm) splits and decodes the same
// bytes into a vector of std::string pairs. The bar: ours within 2x of the reference (ratio >= 0.5).
//
// Peak memory: this program counts the heap it uses (it interposes malloc,
// calloc, realloc and free over glibc's, adding each block's usable size
// plus its 8-byte chunk header). Each case is read once more with the count
// of the peak restarted after the body's byte array was made; the growth of
// the peak over that point, plus the byte array itself (the reader owns and
// releases it), divided by the body size, is the figure: the body, the
// delivered array, the field list and every field buffer. The bar: 4. Tiny
// fields ("a=1&", 4 bytes each) are measured too, without a bar: each field
// costs two 32-byte buffer objects and two heap blocks whatever its length.
// Measure in an optimized build (the native preset) with
// --benchmark_repetitions=10.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "ReferenceForm.h"
#include "objects/RequestForm.h"

// ---- Counting the heap ----

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace {

std::atomic<size_t> g_heapInUse{0};
std::atomic<size_t> g_heapPeak{0};

size_t ChunkSize(void* block) { return block ? malloc_usable_size(block) + 8 : 0; }

void Counted(void* block) {
  const size_t now = g_heapInUse += ChunkSize(block);
  size_t peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}

void Uncounted(void* block) { g_heapInUse -= ChunkSize(block); }

}  // namespace

extern "C" void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Counted(block);
  return block;
}

extern "C" void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Counted(block);
  return block;
}

extern "C" void* realloc(void* block, size_t size) {
  Uncounted(block);
  void* moved = __libc_realloc(block, size);
  Counted(moved != nullptr || size == 0 ? moved : block);
  return moved;
}

extern "C" void free(void* block) {
  Uncounted(block);
  __libc_free(block);
}

namespace {

constexpr double kSpeedBar = 0.5;
constexpr double kMemoryBar = 4.0;

struct FormInput {
  std::string label;
  std::string body;
};

std::string ShortFields(size_t size) {
  static const char* pieces[] = {"abc", "xyz", "+", "%20", "%C3%A9", "Hello", "%26", "42", "q"};
  std::mt19937 random(7);
  std::string body;
  char name[16];
  for (int field = 0; body.size() < size; ++field) {
    std::snprintf(name, sizeof name, "%sf%06d=", field ? "&" : "", field);
    body += name;
    const size_t valueEnd = body.size() + 40;
    while (body.size() < valueEnd) body += pieces[random() % std::size(pieces)];
  }
  body.resize(size);
  return body;
}

std::string LongFields(size_t size) {
  std::string body = ShortFields(size);
  for (size_t field = 0; field < 8; ++field) {
    const size_t at = field * (size / 8);
    body.replace(at, 3, field ? "&L=" : "L0=");
  }
  // Only the 8 "=" that start a field remain: the others become escapes.
  for (size_t i = 3; i < body.size(); ++i) {
    if ((body[i] == '=' || body[i] == '&') && body.compare(i - 1, 3, "&L=") != 0 && body.compare(i, 3, "&L=") != 0 &&
        i % (size / 8) != 2) {
      body[i] = '+';
    }
  }
  return body;
}

VARIANT ByteArray(const std::string& bytes) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(value.parray);
  return value;
}

// ---- The benchmarks ----

void Ours(benchmark::State& state, const FormInput& in) {
  for (auto _ : state) {
    state.PauseTiming();
    VARIANT delivered = ByteArray(in.body);
    auto form = std::make_unique<RequestForm>();
    state.ResumeTiming();
    form->AppendBody(delivered);
    benchmark::DoNotOptimize(form->GetNumParams());
    state.PauseTiming();  // destroying the fields is not part of the read, on either side
    form.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.body.size()));
}

void Reference(benchmark::State& state, const FormInput& in) {
  for (auto _ : state) {
    auto fields = ReferenceForm::Parse(in.body);
    benchmark::DoNotOptimize(fields.data());
    state.PauseTiming();
    fields = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.body.size()));
}

// The growth of the heap's peak while MbRequest reads the body, as a
// multiple of the body size.
double PeakMemoryRatio(const FormInput& in) {
  VARIANT delivered = ByteArray(in.body);
  const size_t before = g_heapInUse.load();
  g_heapPeak = before;
  RequestForm form;
  form.AppendBody(delivered);
  // The delivered array was made before the count restarted: it is added.
  const size_t arrayBytes = in.body.size();
  return static_cast<double>(g_heapPeak.load() - before + arrayBytes) / static_cast<double>(in.body.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  constexpr size_t kMiB = 1024 * 1024;
  std::vector<FormInput> inputs;
  for (size_t size : {1 * kMiB, 16 * kMiB}) {
    const std::string suffix = "/" + std::to_string(size / kMiB) + "MiB";
    inputs.push_back({"short-fields" + suffix, ShortFields(size)});
    inputs.push_back({"long-fields" + suffix, LongFields(size)});
  }

  // Both parsers must find the same fields before their speed means anything.
  bool memoryOk = true;
  for (const FormInput& in : inputs) {
    VARIANT delivered = ByteArray(in.body);
    RequestForm form;
    form.AppendBody(delivered);
    const size_t expected = ReferenceForm::Parse(in.body).size();
    if (static_cast<size_t>(form.GetNumParams()) != expected) {
      std::fprintf(stderr, "%s: MbRequest found %d fields, the reference %zu\n", in.label.c_str(),
                   form.GetNumParams(), expected);
      return 1;
    }
    const double ratio = PeakMemoryRatio(in);
    const bool ok = ratio <= kMemoryBar;
    memoryOk = memoryOk && ok;
    std::printf("peak memory %-22s %zu fields: %.2f x the body (bar %.0f)%s\n", in.label.c_str(), expected, ratio,
                kMemoryBar, ok ? "" : "  OVER THE BAR");
  }
  std::string tiny;
  while (tiny.size() < kMiB) tiny += "a=1&";
  std::printf("peak memory %-22s %zu fields: %.2f x the body (no bar)\n", "tiny-fields/1MiB", kMiB / 4,
              PeakMemoryRatio({"tiny", tiny}));

  RatioReporter reporter;
  for (const FormInput& in : inputs) {
    const std::string ours = "ReadForm/" + in.label + "/ours";
    const std::string reference = "ReadForm/" + in.label + "/reference";
    benchmark::RegisterBenchmark(ours.c_str(), [&in](benchmark::State& state) { Ours(state, in); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(reference.c_str(), [&in](benchmark::State& state) { Reference(state, in); })
        ->Unit(benchmark::kMillisecond);
    reporter.AddPair(ours, reference, kSpeedBar);
  }
  const int status = reporter.RunAndSummarize();
  return status != 0 ? status : (memoryOk ? 0 : 2);
}
