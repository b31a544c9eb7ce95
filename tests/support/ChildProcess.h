// ChildProcess: starts one of the test helper programs that are built
// beside the test program (file_holder, registry_worker), and waits for it
// to end, or ends it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace qvtest {

class ChildProcess {
 public:
  // `program` without ".exe"; it lies in the test program's own directory.
  // `argument` (ASCII text) is its one argument.
  ChildProcess(const std::string& program, const std::string& argument)
      : ChildProcess(program, std::vector<std::string>{argument}) {}
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path path = std::filesystem::path(self).parent_path() / (program + ".exe");
    std::wstring command = L"\"" + path.wstring() + L"\"";
    for (const std::string& argument : arguments) command += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    started_ = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &info) != 0;
    if (started_) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
#else
    const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
#endif
    EXPECT_TRUE(started_) << "could not start " << program;
  }
  ~ChildProcess() {
    if (started_) Wait();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return started_; }

#ifndef _WIN32
  // Ends the program at once (SIGKILL) and reaps it.
  void Kill() {
    if (!started_) return;
    ::kill(pid_, SIGKILL);
    Wait();
  }
#endif

  // The exit code; -1 when the program did not start or did not exit.
  int Wait() {
    if (!started_) return -1;
    started_ = false;
#ifdef _WIN32
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    return static_cast<int>(code);
#else
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
  bool started_ = false;
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = 0;
#endif
};

}  // namespace qvtest
