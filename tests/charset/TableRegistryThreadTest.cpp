// The table registry when many threads convert with a table that nobody has
// built yet: each table is built once, and every thread sees it complete.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "charset/CharsetTestSupport.h"
#include "charset/TableCodePages.h"
#include "charset/TableRegistry.h"
#include "support/TestSupport.h"

namespace {

using qvtest::Bytes;

constexpr int kThreads = 16;

// What one thread does: wait until all are ready, then convert the same text
// one way and back, and note the table objects it was given.
struct Worker {
  Bytes decoded;
  Bytes encoded;
  bool decodeOk = false;
  bool encodeOk = false;
  const void* decoder = nullptr;
  const void* encoder = nullptr;
};

bool ConvertAllAtOnce(uint32_t codePage, const Bytes& text) {
  std::vector<Worker> workers(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (Worker& w : workers) {
    threads.emplace_back([&w, &waiting, &text, codePage] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      DataBuffer units;
      w.decodeOk = DecodeTableCodePage(codePage, text.data(), static_cast<uint32_t>(text.size()), units);
      DataBuffer bytes;
      w.encodeOk = EncodeTableCodePage(codePage, units.Data(), units.Size(), bytes);
      w.decoded = qvtest::BytesOf(units);
      w.encoded = qvtest::BytesOf(bytes);
      w.decoder = TableRegistry::Decoder(codePage);
      w.encoder = TableRegistry::Encoder(codePage);
    });
  }
  for (std::thread& t : threads) t.join();
  bool same = true;
  for (const Worker& w : workers) {
    same = same && w.decodeOk && w.encodeOk && w.decoded == workers[0].decoded && w.encoded == text &&
           w.decoder == workers[0].decoder && w.encoder == workers[0].encoder;
  }
  return same && !workers[0].decoded.empty();
}

// 936 is the largest table; 10001's decoding table is the inversion of its
// encoding table, which the first decoder builds too, while other threads
// ask for that encoding table directly.
TEST(TableRegistryThreadTest, SixteenThreadsBuildEachTableOnce) {
  qvtest::ExpectInFreshProcess([] {
    const Bytes chinese = {0xB0, 0xA1, 0x41, 0xD6, 0xD0, 0xCE, 0xC4, 0x80};
    const Bytes macJapanese = {0x82, 0xA0, 0x41, 0x85, 0x40, 0xFD};
    return ConvertAllAtOnce(936, chinese) && ConvertAllAtOnce(10001, macJapanese);
  });
}

}  // namespace
