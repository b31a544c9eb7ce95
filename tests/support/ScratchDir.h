// ScratchDir: a new empty directory under the system's temporary directory
// for one test, removed with everything in it at the end. Names are UTF-8
// (std::filesystem takes them as char8_t text on both platforms).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace qvtest {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<unsigned> made{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("qv-test-" + std::to_string(stamp) + "-" + std::to_string(made++));
    std::filesystem::create_directories(root_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Path(const std::string& leaf) const { return root_ / Utf8Path(leaf); }
  // The full name of `leaf` as UTF-8 text, the way the library takes it.
  std::string Name(const std::string& leaf) const { return PathUtf8(Path(leaf)); }

  void Write(const std::string& leaf, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(leaf), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << Name(leaf);
  }
  void Write(const std::string& leaf, const std::string& text) const {
    Write(leaf, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::vector<uint8_t> Read(const std::string& leaf) const {
    std::ifstream in(Path(leaf), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& leaf) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Path(leaf), ignored));
  }

 private:
  std::filesystem::path root_;
};

}  // namespace qvtest
