// Runs the built compress binary as a user's script would: in a folder of
// its own, keys written into its standard input (a pipe or a file), its
// standard output and error captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace quillo::e2e {

inline const char kCompressBinary[] = QUILLO_COMPRESS_BINARY;

// How long a run may take before the test gives up on it (a tool waiting
// for keys that never come would otherwise hang the suite).
inline constexpr auto kRunTimeout = std::chrono::seconds(20);

enum class KeySource { kPipe, kFile };

// A started compress; its output goes to files in a folder apart from the
// one it works in, so that folder holds only what the tool made.
class Process {
 public:
  Process(const std::filesystem::path& work_dir, const std::vector<std::string>& args, const std::string& keys,
          KeySource source = KeySource::kPipe, bool close_keys = true) {
    const std::string out_path = capture_.File("stdout");
    const std::string err_path = capture_.File("stderr");
    const std::string keys_path = capture_.File("keys");
    int key_fds[2] = {-1, -1};
    if (source == KeySource::kFile) {
      testing::WriteFile(keys_path, keys);
    } else if (pipe(key_fds) != 0) {
      status_ = -1;
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(work_dir.c_str()) != 0) _exit(126);
      int in = source == KeySource::kFile ? open(keys_path.c_str(), O_RDONLY) : key_fds[0];
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (key_fds[1] >= 0) close(key_fds[1]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(kCompressBinary));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kCompressBinary, argv.data());
      _exit(127);
    }
    if (source == KeySource::kPipe) {
      close(key_fds[0]);
      // Key scripts are far smaller than a pipe's buffer: this never blocks.
      [[maybe_unused]] ssize_t put = write(key_fds[1], keys.data(), keys.size());
      key_writer_ = key_fds[1];
      if (close_keys) CloseKeys();
    }
  }
  ~Process() {
    CloseKeys();
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void CloseKeys() {
    if (key_writer_ >= 0) close(key_writer_);
    key_writer_ = -1;
  }
  void Signal(int signal_number) const { kill(pid_, signal_number); }

  // The exit status, 128 + the signal when a signal ended it, or -1 when it
  // did not end in time (it is then killed).
  int Wait() {
    if (pid_ <= 0 && status_ == kRunning) status_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    while (status_ == kRunning) {
      int raw = 0;
      pid_t done = waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if (done < 0 || std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return status_;
  }

  // Waits (up to the timeout) until the transcript so far holds `text`.
  bool AwaitOutput(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    while (Output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::string Output() const { return testing::ReadFile(capture_.File("stdout")); }
  std::string Errors() const { return testing::ReadFile(capture_.File("stderr")); }

 private:
  static constexpr int kRunning = -2;
  testing::ScopedTempDir capture_;
  pid_t pid_ = -1;
  int key_writer_ = -1;
  int status_ = kRunning;
};

struct RunResult {
  int status;
  std::string transcript;
  std::string errors;
};

inline RunResult RunCompress(const std::filesystem::path& work_dir, const std::vector<std::string>& args,
                             const std::string& keys, KeySource source = KeySource::kPipe) {
  Process process(work_dir, args, keys, source);
  int status = process.Wait();
  return {status, process.Output(), process.Errors()};
}

// The names in a folder, to show that a run made (or left) nothing else.
inline std::set<std::string> FolderNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace quillo::e2e
