// POSIX outputs: written under no name or a temporary one in the target's
// folder, and moved over the target only when complete
// (output_move_posix.cc); devices and pipes written where they stand.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/linux_calls.h"

namespace quillo {
namespace posix {
namespace {

// The unfinished file without a name, where the file system makes one and
// the file can be given a name later (linux_calls.h); -1 elsewhere.
int CreateUnnamed(int folder) {
  if (!CanNameUnnamed()) return -1;
  return OpenAtRetrying(folder, ".", O_WRONLY | kOpenUnnamed, 0666);
}

// The folder an output goes to. One that may be entered and written but not
// listed still takes the output, only without the flush of its entries.
int OpenFolder(const std::string& path) {
  const std::string folder = FolderPart(path);
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = OpenRetrying(name, O_RDONLY | O_DIRECTORY);
  if (fd < 0 && errno == EACCES && kOpenToReach != 0) fd = OpenRetrying(name, kOpenToReach | O_DIRECTORY);
  return fd;
}

// The file behind standard output (/dev/stdout when it is redirected).
bool IsStandardOutput(const struct stat& st) {
  struct stat out;
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

// Our own redirected standard output (written through it, after what is
// there, rather than replacing the file or /dev/stdout itself), a device or
// a pipe: written where it stands, as none can be replaced.
int OpenInPlace(const std::string& path, const struct stat& st, std::string_view shown) {
  const int fd = S_ISREG(st.st_mode) ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                     : OpenRetrying(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) FailWithErrno(errno, kOpCreateOutput, shown);
  return fd;
}

// The file the move will replace, held locked so that other writers keep
// off it until then (kNone where it cannot be opened to be locked). A file
// we may not write is refused as a write would be; one without any write
// bit is read-only to its owner's wish, even for root, whom access() lets
// through.
NativeHandle GuardReplaced(int folder, const char* target, const struct stat& st, std::string_view shown) {
  if (faccessat(folder, target, W_OK, 0) != 0) FailWithErrno(errno, kOpCreateOutput, shown);
  if ((st.st_mode & 0222) == 0) FailWithErrno(EACCES, kOpCreateOutput, shown);
  const int lock_fd = OpenAtRetrying(folder, target, O_RDONLY);
  if (lock_fd < 0) return NativeHandle::kNone;
  TakeLock(lock_fd, LOCK_EX, kOpCreateOutput, shown);  // closes it when refused
  return Handle(lock_fd);
}

// The unfinished file in `folder`: without a name where the system makes
// one, else under a fresh temporary name, which `temp` then holds.
int CreateUnfinishedIn(int folder, std::string& temp, std::string_view shown) {
  if (const int fd = CreateUnnamed(folder); fd >= 0) return fd;
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(attempt);
    const int fd = CreateUnfinished(folder, name);
    if (fd >= 0) {
      temp = std::move(name);
      return fd;
    }
    if (errno != EEXIST || attempt > 100) FailWithErrno(errno, kOpCreateOutput, shown);
  }
}

// The replaced file's owner keeps it (root's run, another user's file); a
// user who may not give it away keeps it himself. Its permission bits go
// with it, but not set-user-ID and set-group-ID, which cp and install drop
// too: a program written anew must not run with its owner's rights unasked.
void TakeOwnerAndMode(int fd, const struct stat& st) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
  }
  fchmod(fd, st.st_mode & 01777);
}

}  // namespace
}  // namespace posix

using posix::FailWithErrno;

OutputFile OutputFile::StandardOutput(std::string_view name) {
  OutputFile file;
  file.name_ = std::string(name);
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) FailWithErrno(errno, kOpCreateOutput, name);
  file.file_ = posix::Handle(fd);
  file.buffer_.reserve(kBufferSize);
  return file;
}

OutputTarget OutputFile::TargetOf(std::string_view name) {
  struct stat st;
  if (stat(std::string(name).c_str(), &st) != 0) return OutputTarget::kNothing;
  if (S_ISDIR(st.st_mode)) return OutputTarget::kFolder;
  if (!S_ISREG(st.st_mode) || posix::IsStandardOutput(st)) return OutputTarget::kStream;
  return OutputTarget::kFile;
}

OutputFile OutputFile::Create(std::string_view name, NameRules rules, ExistingFile existing) {
  OutputFile file;
  file.name_ = CheckedName(name, rules, kOpCreateOutput);
  file.existing_ = existing;
  file.buffer_.reserve(kBufferSize);
  const std::string& shown = file.name_;
  std::string path = rules == NameRules::kTools ? posix::ResolvePath(shown) : shown;
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) FailWithErrno(errno, kOpCreateOutput, shown);
  if (exists && S_ISDIR(st.st_mode)) FailWithErrno(EISDIR, kOpCreateOutput, shown);
  if (exists && (!S_ISREG(st.st_mode) || posix::IsStandardOutput(st))) {
    file.file_ = posix::Handle(posix::OpenInPlace(path, st, shown));
    return file;
  }
  if (exists && existing == ExistingFile::kKept) Fail(Failure::kFileExists, kOpCreateOutput, EEXIST, shown);
  // Through a symbolic link the file it names is written, not the link.
  path = posix::FollowLinks(path, kOpCreateOutput, shown);
  const int folder = posix::OpenFolder(path);
  if (folder < 0) FailWithErrno(errno, kOpCreateOutput, shown);
  file.folder_ = posix::Handle(folder);
  file.target_path_ = path.substr(posix::FolderPart(path).size());
  if (file.target_path_.empty()) FailWithErrno(EISDIR, kOpCreateOutput, shown);
  if (exists) file.guard_ = posix::GuardReplaced(folder, file.target_path_.c_str(), st, shown);
  const int fd = posix::CreateUnfinishedIn(folder, file.temp_path_, shown);
  file.file_ = posix::Handle(fd);
  file.unnamed_ = file.temp_path_.empty();
  if (exists) {
    file.replaces_file_ = true;
    posix::TakeOwnerAndMode(fd, st);
  }
  return file;
}

void OutputFile::Discard() noexcept {
  posix::Close(file_);
  if (!temp_path_.empty()) {
    unlinkat(posix::Fd(folder_), temp_path_.c_str(), 0);
    posix::ForgetUnfinished(posix::Fd(folder_), temp_path_);
    temp_path_.clear();
  }
  posix::Close(guard_);
  // Only once the handler no longer names a file in it.
  posix::Close(folder_);
}

OutputFile::~OutputFile() { Discard(); }

namespace {

// A large file written into space the disk has set aside for it ahead
// (past its end, its size left alone: linux_calls.h) is written a third
// faster than one whose every block is found as it is written. Small files
// take none; the space is taken in steps of up to 32 MiB, as steps of 2 MiB
// or less make ext4 slower than taking none at all. Space set aside but
// never written is lost to every other writer on the disk until Commit()
// gives it back: each step is no larger than what is written so far, nor
// than a sixteenth of the space still free, so that another writer's file
// that fits beside this one still fits.
constexpr int64_t kReserveFrom = int64_t{4} << 20;
constexpr int64_t kReserveStep = int64_t{32} << 20;
constexpr int64_t kFreeShare = 16;

// How far past `end` the next step reaches.
int64_t ReserveAhead(int fd, int64_t end) {
  struct statvfs disk;
  if (fstatvfs(fd, &disk) != 0) return 0;
  const int64_t free = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
  return std::min({kReserveStep, end, free / kFreeShare});
}

}  // namespace

void OutputFile::WriteThrough(std::string_view bytes) {
  const int64_t end = written_ + static_cast<int64_t>(bytes.size());
  // Only the unfinished file is ours to grow ahead: a device or a pipe
  // refuses, and a full disk takes what it can; either way the writes go on
  // and meet the disk as it is.
  if (posix::kReservesSpace && (unnamed_ || !temp_path_.empty()) && reserved_ >= 0 && end > reserved_ &&
      end >= kReserveFrom) {
    const int64_t from = std::max(reserved_, written_);
    const int64_t until = end + ReserveAhead(posix::Fd(file_), end);
    reserved_ = posix::ReserveSpace(posix::Fd(file_), from, until - from) ? until : -1;
  }
  posix::WriteAll(posix::Fd(file_), bytes.data(), bytes.size(), kOpWriteOutput, name_);
  written_ = end;
}

void OutputFile::Complete() {
  Flush();
  // The space set aside past the end goes back to the disk, also what a
  // refused step took before it gave up. Should that fail, the file still
  // holds exactly what was written: no cause to fail.
  if (reserved_ != 0 && reserved_ != written_) static_cast<void>(ftruncate(posix::Fd(file_), written_));
  // A replaced file's new data is on the disk before its name is moved, so
  // that a power loss leaves the old file or the new one, never an empty
  // one. A new file has nothing to lose.
  if (replaces_file_) {
    int synced;
    do {
      synced = fdatasync(posix::Fd(file_));
    } while (synced != 0 && errno == EINTR);
    // A file system that cannot flush (EINVAL) is written as it can be.
    if (synced != 0 && errno != EINVAL) FailWithErrno(errno, kOpCloseOutput, name_);
  }
  if (unnamed_) {
    // The name it is moved from, given only now that it is complete.
    for (int attempt = 0;; ++attempt) {
      const std::string temp = posix::TemporaryName(attempt);
      if (posix::NameUnnamed(posix::Fd(file_), posix::Fd(folder_), temp) == 0) {
        temp_path_ = temp;
        break;
      }
      if (errno != EEXIST || attempt > 100) FailWithErrno(errno, kOpCloseOutput, name_);
    }
    unnamed_ = false;
  }
  const int fd = posix::Fd(std::exchange(file_, NativeHandle::kNone));
  if (close(fd) != 0) FailWithErrno(errno, kOpCloseOutput, name_);
}

void OutputFile::Place() {
  if (!temp_path_.empty()) {
    posix::MoveIntoPlace(posix::Fd(folder_), temp_path_, target_path_, existing_, replaces_file_, name_);
    temp_path_.clear();
  }
  Discard();
}

}  // namespace quillo
