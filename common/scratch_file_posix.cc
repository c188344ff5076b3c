// POSIX scratch files: unnamed where the file system allows it, else named
// and removed at once, so that nothing is left however the run ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/files_posix.h"

namespace quillo {
namespace {

int OpenScratchIn(const std::string& folder) {
#ifdef O_TMPFILE
  int fd = posix::OpenRetrying(folder.c_str(), O_RDWR | O_TMPFILE | O_EXCL, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  // No unnamed files here: a fresh name, removed at once.
  std::string path = folder + "/.quillo-scratch-XXXXXX";
  int fd_named = mkostemp(path.data(), O_CLOEXEC);
  if (fd_named >= 0) unlink(path.c_str());
  return fd_named;
}

}  // namespace

ScratchFile ScratchFile::Create(std::string_view beside) {
  std::vector<std::string> folders;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') folders.emplace_back(tmpdir);
  folders.emplace_back("/tmp");
  std::string_view name = beside.substr(0, beside.find_last_not_of(' ') + 1);
  name.remove_prefix(std::min(name.size(), name.find_first_not_of(' ')));
  size_t slash = name.rfind('/');
  folders.push_back(slash == std::string_view::npos ? "."
                    : slash == 0                    ? "/"
                                                    : std::string(name.substr(0, slash)));
  int error = 0;
  for (const std::string& folder : folders) {
    int fd = OpenScratchIn(folder);
    if (fd >= 0) {
      ScratchFile file;
      file.file_ = posix::Handle(fd);
      return file;
    }
    error = errno;
  }
  // The scratch file has no name of the user's to show.
  posix::FailWithErrno(error, kOpCreateScratch, {});
}

ScratchFile::~ScratchFile() { posix::Close(file_); }

void ScratchFile::Write(const void* data, size_t size) {
  posix::WriteAll(posix::Fd(file_), static_cast<const char*>(data), size, kOpUseScratch, {});
}

void ScratchFile::Rewind() {
  if (lseek(posix::Fd(file_), 0, SEEK_SET) < 0) posix::FailWithErrno(errno, kOpUseScratch, {});
}

size_t ScratchFile::Read(void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(posix::Fd(file_), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) posix::FailWithErrno(errno, kOpUseScratch, {});
  return static_cast<size_t>(got);
}

}  // namespace quillo
