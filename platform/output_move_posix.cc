// The unfinished outputs on POSIX, from the moment each has a name until it
// is in place: known to the signal handlers, which remove them, and moved over
// its target, or beside a file of that name that it may not replace.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/linux_calls.h"
#include "platform/process.h"

namespace quillo {
namespace posix {
namespace {

// The unfinished outputs, for the signal handler: each one's folder and
// its short name there, so that removing it needs no path of any length. A
// run writes a few outputs at most (quillo's data, header and parts).
struct Unfinished {
  int folder = -1;
  char name[64] = {};
};
Unfinished g_unfinished[8];

void MakeKnown(int folder, const std::string& temp) {
  if (temp.size() >= sizeof g_unfinished[0].name) return;
  for (Unfinished& slot : g_unfinished) {
    if (slot.name[0] != '\0') continue;
    slot.folder = folder;
    std::memcpy(slot.name, temp.c_str(), temp.size() + 1);
    return;
  }
}

// The move that replaces nothing, 0 or the errno: the system's own where it
// has one (RENAME_NOREPLACE), else a hard link, which fails by itself when
// the name is taken, and the temporary name removed. A file system with
// neither (vfat) has the name looked up just before the move: only that
// instant is left open to another writer.
int MoveKeepingExisting(int folder, const char* temp, const char* target) {
  const int error = RenameNoReplace(folder, temp, target);
  if (error == 0) return 0;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  if (linkat(folder, temp, folder, target, 0) == 0) {
    unlinkat(folder, temp, 0);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  struct stat st;
  if (fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return renameat(folder, temp, folder, target) == 0 ? 0 : errno;
}

}  // namespace

std::string TemporaryName(int attempt) {
  return ".quillo-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

int CreateUnfinished(int folder, const std::string& temp) {
  HoldSignals();
  int fd;
  do {
    fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  const int error = errno;
  if (fd >= 0) MakeKnown(folder, temp);
  ReleaseSignals();
  errno = error;
  return fd;
}

int NameUnnamed(int fd, int folder, const std::string& temp) {
  HoldSignals();
  const int linked = LinkUnnamed(fd, folder, temp.c_str());
  const int error = errno;
  if (linked == 0) MakeKnown(folder, temp);
  ReleaseSignals();
  errno = error;
  return linked;
}

void ForgetUnfinished(int folder, const std::string& temp) noexcept {
  for (Unfinished& slot : g_unfinished) {
    if (slot.folder == folder && temp == slot.name) slot.name[0] = '\0';
  }
}

void MoveIntoPlace(int folder, const std::string& temp, const std::string& target, ExistingFile existing,
                   bool flush_folder, std::string_view file) {
  HoldSignals();
  int error = 0;
  if (existing == ExistingFile::kKept) {
    error = MoveKeepingExisting(folder, temp.c_str(), target.c_str());
  } else if (renameat(folder, temp.c_str(), folder, target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ReleaseSignals();
    if (error == EEXIST) Fail(Failure::kFileExists, kOpCloseOutput, EEXIST, file);
    FailWithErrno(error, kOpCloseOutput, file);
  }
  ForgetUnfinished(folder, temp);
  if (flush_folder) fsync(folder);
}

}  // namespace posix

void RemoveUnfinishedOutput() noexcept {
  for (const posix::Unfinished& slot : posix::g_unfinished) {
    if (slot.name[0] != '\0') unlinkat(slot.folder, slot.name, 0);
  }
}

}  // namespace quillo
