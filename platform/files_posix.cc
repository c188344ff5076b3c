// POSIX files: errno turned into the user's message in one table, what the
// layer's files share, and the input (outputs: output_file_posix.cc; names
// are resolved in file_names_posix.cc, the final move is made in
// output_move_posix.cc).
#include "platform/files_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/linux_calls.h"

namespace quillo {
namespace posix {
namespace {

// The one table from the system's refusals to the messages users see.
Failure FailureForErrno(int error, uint16_t operation) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return Failure::kPathNotFound;
    case EMFILE:
    case ENFILE: return Failure::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      // A folder that cannot take another entry is "full"; a write that the
      // disk does not take is a full disk.
      return operation == kOpWriteOutput || operation == kOpCloseOutput || operation == kOpUseScratch
                 ? Failure::kDiskFull
                 : Failure::kTooManyFiles;
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY: return Failure::kPermissionDenied;
    case ENAMETOOLONG:
    case EILSEQ: return Failure::kBadFileName;
    case EFBIG: return Failure::kDiskFull;
    case EPIPE: return Failure::kPipeClosed;
    case ENOMEM: return Failure::kOutOfMemory;
    default:  // EACCES, EPERM, EISDIR, EROFS, EIO, ...
      return Failure::kAccessError;
  }
}

}  // namespace

void Close(NativeHandle& handle) noexcept {
  if (handle != NativeHandle::kNone) close(Fd(handle));
  handle = NativeHandle::kNone;
}

void FailWithErrno(int error, uint16_t operation, std::string_view file) {
  Fail(FailureForErrno(error, operation), operation, static_cast<uint16_t>(error), file);
}

void WriteAll(int fd, const char* data, size_t size, uint16_t operation, std::string_view file) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) FailWithErrno(errno, operation, file);
    if (put == 0) FailWithErrno(ENOSPC, operation, file);
    done += static_cast<size_t>(put);
  }
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void TakeLock(int fd, int how, uint16_t operation, std::string_view file) {
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      int error = errno;
      close(fd);
      FailWithErrno(error, operation, file);
    }
    return;  // file systems without locks: go on unlocked
  }
}

namespace {

// The file's stamp, as Close() compares it with the open's.
InputFile::Stamp StampOf(const struct stat& st) {
  constexpr int64_t kBillion = 1000000000;
  return {.size = st.st_size,
          .modified = static_cast<int64_t>(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec,
          .changed = static_cast<int64_t>(st.st_ctim.tv_sec) * kBillion + st.st_ctim.tv_nsec};
}

}  // namespace
}  // namespace posix

using posix::FailWithErrno;

// ---------------------------------------------------------------- input

InputFile InputFile::Open(std::string_view name, NameRules rules) {
  const std::string checked = CheckedName(name, rules, kOpOpenInput);
  const std::string path = rules == NameRules::kTools ? posix::ResolvePath(checked) : checked;
  int fd = posix::OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    // A missing folder is the path's fault; a missing file in a folder that
    // is there is the file's (and nothing is created for it).
    if (error == ENOENT && posix::FolderExists(path)) {
      Fail(Failure::kFileNotFound, kOpOpenInput, ENOENT, checked);
    }
    FailWithErrno(error, kOpOpenInput, checked);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    FailWithErrno(error, kOpOpenInput, checked);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    FailWithErrno(EISDIR, kOpOpenInput, checked);
  }
  posix::TakeLock(fd, LOCK_SH, kOpOpenInput, checked);  // closes it when refused
  InputFile file;
  file.file_ = posix::Handle(fd);
  file.name_ = checked;
  if (S_ISREG(st.st_mode)) {
    file.length_ = st.st_size;
    file.stamp_ = posix::StampOf(st);
    posix::AdviseSequential(fd);
  }
  return file;
}

InputFile InputFile::StandardInput(std::string_view name) {
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) FailWithErrno(errno, kOpOpenInput, name);
  InputFile file;
  file.file_ = posix::Handle(fd);
  file.name_ = std::string(name);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Read from where it stands, as a shell's "< file" means.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at == 0) {
      file.length_ = st.st_size;
      file.stamp_ = posix::StampOf(st);
    }
  }
  return file;
}

bool InputFile::IsFile(std::string_view name) const {
  struct stat mine, theirs;
  return fstat(posix::Fd(file_), &mine) == 0 && stat(std::string(name).c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

InputFile::~InputFile() { posix::Close(file_); }

size_t InputFile::Read(void* buffer, size_t size) {
  if (length_)
    size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), *length_ - position_));
  if (size == 0 || file_ == NativeHandle::kNone) return 0;
  ssize_t got;
  do {
    got = read(posix::Fd(file_), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FailWithErrno(errno, kOpReadInput, name_);
  // A regular file that ends before its length at the open was cut since.
  if (got == 0 && length_) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);
  position_ += got;
  return static_cast<size_t>(got);
}

size_t InputFile::ReadAt(void* buffer, size_t size, int64_t offset) {
  if (length_)
    size = static_cast<size_t>(std::clamp<int64_t>(*length_ - offset, 0, static_cast<int64_t>(size)));
  size_t done = 0;
  while (done < size && file_ != NativeHandle::kNone) {
    const ssize_t got = pread(posix::Fd(file_), static_cast<char*>(buffer) + done, size - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailWithErrno(errno, kOpReadInput, name_);
    if (got == 0) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);  // cut since the open
    done += static_cast<size_t>(got);
  }
  return done;
}

void InputFile::ReleaseLock() {
  if (file_ != NativeHandle::kNone) flock(posix::Fd(file_), LOCK_UN);
}

void InputFile::Close() {
  if (file_ == NativeHandle::kNone) return;
  struct stat st;
  const bool looked = !stamp_ || fstat(posix::Fd(file_), &st) == 0;
  const int error = errno;
  posix::Close(file_);
  if (!looked) FailWithErrno(error, kOpReadInput, name_);
  if (stamp_ && posix::StampOf(st) != *stamp_) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);
}

}  // namespace quillo
