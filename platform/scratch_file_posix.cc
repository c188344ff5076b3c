// POSIX scratch files: unnamed where the file system allows it, else named
// and removed at once, so that nothing is left however the run ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/linux_calls.h"

namespace quillo {
namespace {

int OpenScratchIn(const std::string& folder) {
  if (posix::kOpenUnnamed != 0) {
    const int fd = posix::OpenRetrying(folder.c_str(), O_RDWR | posix::kOpenUnnamed | O_EXCL, 0600);
    // These three errors are taken to mean that unnamed files are not to be had here. After any
    // other, such as EACCES or ENOSPC, no named file is tried: Create reads errno and goes on to
    // its next folder.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  }
  // No unnamed files here: a fresh name, removed at once.
  std::string path = folder + "/.quillo-scratch-XXXXXX";
  // The X's are replaced within path itself, so unlink gets the name that was really made.
  const int fd_named = posix::CreateFreshlyNamed(path.data());
  if (fd_named >= 0) unlink(path.c_str());
  return fd_named;
}

}  // namespace

ScratchFile ScratchFile::Create(std::string_view beside, ScratchOrder order) {
  // For a name of spaces only, npos + 1 wraps to 0 and leaves it empty; min() then keeps the
  // second search's npos from cutting past the end.
  std::string_view output = beside.substr(0, beside.find_last_not_of(' ') + 1);
  output.remove_prefix(std::min(output.size(), output.find_first_not_of(' ')));
  // Each folder with the name its failures go by.
  std::vector<std::pair<std::string, std::string>> folders;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') folders.emplace_back(tmpdir, "");
  folders.emplace_back("/tmp", "");
  const size_t slash = output.rfind('/');
  const std::string own = slash == std::string_view::npos ? "."
                          : slash == 0                    ? "/"
                                                          : std::string(output.substr(0, slash));
  const bool beside_first = order == ScratchOrder::kBesideFirst && !output.empty();
  // With TMPDIR set and "out/a" as the output, kBesideFirst gives out, TMPDIR, /tmp; otherwise out
  // comes last. An empty name puts "." last whatever the order asked for.
  const auto at = beside_first ? folders.begin() : folders.end();
  folders.emplace(at, own, output.empty() ? "" : std::string(output));
  int error = 0;
  ScratchFile file;
  for (const auto& [folder, shown] : folders) {
    file.name_ = shown.empty() ? "scratch file in " + folder : shown;
    const int fd = OpenScratchIn(folder);
    if (fd >= 0) {
      file.file_ = posix::Handle(fd);
      return file;
    }
    // A later failure replaces an earlier one, and name_ changes with it, so the message pairs the
    // last folder tried with its own error.
    error = errno;
  }
  posix::FailWithErrno(error, kOpCreateScratch, file.name_);
}

ScratchFile::~ScratchFile() { posix::Close(file_); }

void ScratchFile::Write(const void* data, size_t size) {
  posix::WriteAll(posix::Fd(file_), static_cast<const char*>(data), size, kOpUseScratch, name_);
}

void ScratchFile::Rewind() {
  if (lseek(posix::Fd(file_), 0, SEEK_SET) < 0) posix::FailWithErrno(errno, kOpUseScratch, name_);
}

// May return less than asked for, and 0 at the end of the file. A read that a signal interrupted
// before it got anything is simply repeated.
size_t ScratchFile::Read(void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(posix::Fd(file_), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) posix::FailWithErrno(errno, kOpUseScratch, name_);
  return static_cast<size_t>(got);
}

}  // namespace quillo
