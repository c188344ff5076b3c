// The built tools as the failure tests meet them: what their reports look
// like on standard output and standard error, and what a folder holds
// before and after a run (the runs themselves go through
// testing/process_runner.h).
#pragma once

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/compress_transcripts.h"
#include "testing/process_runner.h"
#include "testing/reference_tile_code.h"
#include "testing/temp_dir.h"

namespace quillo::failures {

inline const char kCompress[] = QUILLO_COMPRESS_BINARY;
inline const char kTalven[] = QUILLO_TALVEN_BINARY;
inline const char kDecompress[] = QUILLO_DECOMPRESS_BINARY;
inline const char kQuillo[] = QUILLO_QUILLO_BINARY;

using testing::Command;
using testing::Process;
using testing::Result;
using testing::RunProcess;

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

// The size of the unfinished output that process `pid` writes in `folder`
// (a file with no name yet, or one under a temporary name), or -1 while it
// has none open.
inline int64_t UnfinishedOutputSize(pid_t pid, const std::string& folder) {
  const std::string canonical = std::filesystem::weakly_canonical(folder).string();
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unread;
    const std::string target = std::filesystem::read_symlink(entry.path(), unread).string();
    if (!target.starts_with(canonical + "/#") && !target.starts_with(canonical + "/.quillo-")) continue;
    struct stat st;
    if (stat(entry.path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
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
inline constexpr std::string_view kCompressedSource = testing::kTwoTilesPacked;

// Rows as a user's source holds them: `.db %dddddddd` lines, CR LF ends.
inline std::string SourceRows(const std::vector<uint8_t>& rows, std::string_view line_end = "\r\n") {
  std::string text;
  for (uint8_t row : rows) {
    text += ".db %" + testing::TextOfRow(row) + std::string(line_end);
  }
  return text;
}

// LD_PRELOAD splits its list at spaces and colons, and a build folder may
// hold either: the shim is loaded from a copy in `folder`.
inline std::string Preloadable(const std::filesystem::path& library, const testing::ScopedTempDir& folder) {
  std::string copy = folder.File(library.filename().string());
  std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

// A copy of `tool` that any user may run, in `folder`, opened to all: the
// build may lie where only its owner may enter (a home or a mktemp folder
// of mode 0700), and a test that runs a tool as another user must not
// depend on where the clone lives.
inline std::string RunnableByAnyone(const std::filesystem::path& tool, const testing::ScopedTempDir& folder) {
  namespace fs = std::filesystem;
  const fs::perms all_may_run = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(folder.path(), all_may_run);
  std::string copy = folder.File(tool.filename().string());
  fs::copy_file(tool, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, all_may_run);
  return copy;
}

// Waits until the tool has taken every byte written into the FIFO.
inline bool Drained(int fifo) {
  for (int i = 0; i < 2000; ++i) {
    int waiting = 0;
    if (ioctl(fifo, FIONREAD, &waiting) == 0 && waiting == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// True once `path` is there; false if it does not come within 20 s.
inline bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 4000 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::filesystem::exists(path);
}

}  // namespace quillo::failures
