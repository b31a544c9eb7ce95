// PrivateTmpfs (POSIX): a small tmpfs for one test, to make a file system
// that is full or read-only for real. It is mounted in a mount namespace of
// the test process's own (made at the first use, with every mount private),
// so no other process on the machine sees it. Mounting needs root: when it
// cannot be made, Why() says why and the test skips with that message.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace qvtest {

class PrivateTmpfs {
 public:
  explicit PrivateTmpfs(size_t bytes) : root_(dir_.Name("mount")) {
    if (geteuid() != 0) {
      why_ = "mounting a tmpfs needs root";
      return;
    }
    static const std::string isolated = Isolate();
    why_ = isolated;
    if (!why_.empty()) return;
    std::filesystem::create_directory(root_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", root_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("mount tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~PrivateTmpfs() {
    if (mounted_) umount2(root_.c_str(), MNT_DETACH);
  }
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  std::string Name(const std::string& leaf) const { return root_ + "/" + leaf; }

  // Writes a file until the file system has no room left.
  bool Fill() const {
    const int fd = open(Name("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
  }
  // Remounts the file system read-only (no file on it may be open for writing).
  bool MakeReadOnly() const {
    return mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  // Gives the process its own mount namespace; why it could not, or "".
  static std::string Isolate() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("making the mounts private: ") + std::strerror(errno);
    }
    return "";
  }

  ScratchDir dir_;
  std::string root_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace qvtest

#endif
