// Runs a built tool the way a user's shell does: in a folder of its own,
// keys written into a pipe on its standard input, its standard output and
// standard error read from pipes. A hook runs in the child just before the
// tool starts, for the conditions a user meets from outside (a lower file
// limit, another user).
#pragma once

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace quillo::failures {

inline const char kCompress[] = QUILLO_COMPRESS_BINARY;
inline const char kTalven[] = QUILLO_TALVEN_BINARY;
inline const char kDecompress[] = QUILLO_DECOMPRESS_BINARY;

// A run that takes longer has hung (waiting for keys that never come).
inline constexpr auto kRunTimeout = std::chrono::seconds(60);

class ToolRun {
 public:
  ToolRun(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
          const std::function<void()>& in_child = {}, int stdin_fd = -1) {
    int keys[2], out[2], err[2];
    if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(stdin_fd >= 0 ? stdin_fd : keys[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // Only what a shell hands over: descriptors the test runner left
      // open would change what "no file handle left" means.
      close_range(3, ~0u, 0);
      if (in_child) in_child();
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(keys[0]);
    close(out[1]);
    close(err[1]);
    keys_ = keys[1];
    out_ = out[0];
    err_ = err[0];
    if (stdin_fd >= 0) CloseKeys();
  }
  ~ToolRun() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseKeys();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  pid_t Pid() const { return pid_; }

  void Keys(std::string_view keys) {
    while (!keys.empty()) {
      ssize_t put = write(keys_, keys.data(), keys.size());
      if (put <= 0) return;
      keys.remove_prefix(static_cast<size_t>(put));
    }
  }
  void CloseKeys() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
  }

  // Reads standard output until it holds `text`; false on timeout or end.
  bool WaitForOutput(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  // Closes the keys, reads the rest of both outputs and waits for the end.
  // The status is the exit status, or 256 + the signal that killed it.
  int Finish() {
    CloseKeys();
    auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    while (ReadSome(deadline)) {
    }
    if (status_ == kRunning) {
      if (std::chrono::steady_clock::now() >= deadline) kill(pid_, SIGKILL);
      int raw = 0;
      waitpid(pid_, &raw, 0);
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 256 + WTERMSIG(raw);
    }
    return status_;
  }

  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }

 private:
  static constexpr int kRunning = -1;

  // Takes what one of the two streams has; false when there is no more to
  // wait for, at the end of both or at the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if ((out_ < 0 && err_ < 0) || left.count() <= 0) return false;
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // a closed one (-1) is left out
    if (poll(p, 2, static_cast<int>(left.count())) <= 0) return false;
    Take(p[0], out_, output_);
    Take(p[1], err_, errors_);
    return true;
  }

  static void Take(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || p.revents == 0) return;
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      close(fd);
      fd = -1;
      return;
    }
    into.append(buffer, static_cast<size_t>(got));
  }

  pid_t pid_ = -1;
  int keys_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = kRunning;
  std::string output_;
  std::string errors_;
};

struct Result {
  int status;
  std::string output;
  std::string errors;  // standard error
};

inline Result RunTool(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                      std::string_view keys = "", const std::function<void()>& in_child = {}) {
  ToolRun run(binary, args, dir, in_child);
  run.Keys(keys);
  int status = run.Finish();
  return {status, run.Output(), run.Errors()};
}

// The last line of a run's output: the error report's line without its
// line ends ("" when the output does not end in one).
inline std::string Report(const std::string& output) {
  if (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0) return "";
  size_t start = output.rfind("\r\n", output.size() - 3);
  start = start == std::string::npos ? 0 : start + 2;
  return output.substr(start, output.size() - 2 - start);
}

// What a failure shows when standard output is a pipe, as here: the
// report's line on standard output (without its line ends), and one line on
// standard error naming the tool, the file at fault (when there is one) and
// the message.
struct Reported {
  std::string report;
  std::string error_line;
};

inline Reported Reports(std::string_view tool, std::string_view module, std::string_view message,
                        std::string_view address, std::string_view file) {
  std::string line = std::string(tool) + ": ";
  if (!file.empty()) line += std::string(file) + ": ";
  return {std::string(message) + " in module " + std::string(module) + " at address " + std::string(address),
          line + std::string(message) + "\n"};
}

inline Reported Compress(std::string_view message, std::string_view address, std::string_view file) {
  return Reports("compress", "COMPRESS", message, address, file);
}

inline Reported Talven(std::string_view message, std::string_view address, std::string_view file) {
  return Reports("TALVEN", "TALVEN  ", message, address, file);
}

inline Reported Decompress(std::string_view message, std::string_view address, std::string_view file) {
  return Reports("decompress", "DECOMPRS", message, address, file);
}

// The temporary files a run of process `pid` left in `folder` (its names
// start so); for a folder that others use too, such as /tmp.
inline std::vector<std::string> TemporariesOf(pid_t pid, const std::string& folder) {
  const std::string prefix = ".quillo-" + std::to_string(pid) + "-";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) left.push_back(entry.path().string());
  }
  return left;
}

// What a folder holds: each name with its kind, permission bits and
// content, so that a run that creates, removes or changes anything shows.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const std::string& dir) {
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string value = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":";
    if (S_ISREG(st.st_mode)) {
      // Large files by size and hash, so that a failed comparison stays readable.
      std::string content = testing::ReadFile(entry.path().string());
      value += content.size() <= 512 ? content
                                     : std::to_string(content.size()) + " bytes, hash " +
                                           std::to_string(std::hash<std::string>{}(content));
    }
    snapshot[entry.path().filename().string()] = value;
  }
  return snapshot;
}

// Two tiles as compress packs them: a 0-sim and a 1-sim tile.
inline constexpr std::string_view kCompressedSource =
    ";compressed with Quillo Compress\r\n"
    "; 2 tiles, 6 bytes.   10 bytes saved.   (ratio 38%)\r\n"
    " .db %01010101\r\n .db %01010101\r\n .db %01010001\r\n"
    " .db %10001111\r\n .db %11111111\r\n .db %11110000\r\n";

// Rows as a user's source holds them: `.db %dddddddd` lines, CR LF ends.
inline std::string SourceRows(const std::vector<uint8_t>& rows, std::string_view line_end = "\r\n") {
  std::string text;
  for (uint8_t row : rows) {
    text += ".db %";
    for (int bit = 7; bit >= 0; --bit) text += (row >> bit) & 1 ? '1' : '0';
    text += line_end;
  }
  return text;
}

}  // namespace quillo::failures
