// POSIX files: names resolved as a DOS user expects (no case, no trailing
// spaces), errno turned into the user's message in one table, and outputs
// that replace their target only when complete.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/cp437.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/platform.h"
#include "common/text.h"

namespace quillo {
namespace {


// The one table from the system's refusals to the messages users see.
Failure FailureForErrno(int error, uint16_t operation) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Failure::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return Failure::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      // A folder that cannot take another entry is "full"; a write that the
      // disk does not take is a full disk.
      return operation == kOpWriteOutput || operation == kOpCloseOutput || operation == kOpUseScratch
                 ? Failure::kDiskFull
                 : Failure::kTooManyFiles;
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY:
      return Failure::kPermissionDenied;
    case ENAMETOOLONG:
    case EILSEQ:
      return Failure::kBadFileName;
    case EFBIG:
      return Failure::kDiskFull;
    case ENOMEM:
      return Failure::kOutOfMemory;
    default:  // EACCES, EPERM, EISDIR, EROFS, EIO, ...
      return Failure::kAccessError;
  }
}

[[noreturn]] void FailWithErrno(int error, uint16_t operation) {
  Fail(FailureForErrno(error, operation), operation, static_cast<uint16_t>(error));
}

// Writes all `size` bytes, however many calls the system needs.
void WriteAll(int fd, const char* data, size_t size, uint16_t operation) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) FailWithErrno(errno, operation);
    if (put == 0) FailWithErrno(ENOSPC, operation);
    done += static_cast<size_t>(put);
  }
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (extra == 4 || i + extra >= s.size() + (extra == 0)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += 1 + extra;
  }
  return true;
}

// Typed characters above 127 arrive as code page 437 codes; the file system
// spells names in UTF-8. Names that already are UTF-8 (from the command
// line) pass unchanged.
std::string HostSpelling(std::string_view name) {
  if (IsValidUtf8(name)) return std::string(name);
  std::string host;
  for (char c : name) host += Utf8(Cp437ToUnicode(static_cast<uint8_t>(c)));
  return host;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Each part of the path that does not exist as spelled is looked up in its
// folder without regard to case; from the first part that matches nothing
// the spelling as given is kept (that is what gets created).
std::string ResolvePath(std::string_view name, uint16_t operation) {
  std::string spelled = HostSpelling(CheckFileName(name, operation));
  if (Exists(spelled)) return spelled;
  std::string resolved;
  size_t pos = 0;
  if (!spelled.empty() && spelled[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool matching = true;
  while (pos <= spelled.size()) {
    size_t slash = spelled.find('/', pos);
    if (slash == std::string::npos) slash = spelled.size();
    std::string part = spelled.substr(pos, slash - pos);
    std::string candidate = resolved + part;
    if (matching && !part.empty() && part != "." && part != ".." && !Exists(candidate)) {
      std::string folder = resolved.empty() ? "." : resolved;
      std::vector<std::string> matches;
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (SameIgnoringCase(entry->d_name, part)) matches.emplace_back(entry->d_name);
        }
        closedir(dir);
      }
      if (matches.empty()) {
        matching = false;
      } else {
        candidate = resolved + *std::min_element(matches.begin(), matches.end());
      }
    }
    resolved = candidate;
    if (slash < spelled.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Another process's lock on the file keeps us off it.
void TakeLock(int fd, int how, uint16_t operation) {
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      int error = errno;
      close(fd);
      FailWithErrno(error, operation);
    }
    return;  // file systems without locks: go on unlocked
  }
}

char g_unfinished_output[PATH_MAX + 1];

// The file behind standard output (/dev/stdout when it is redirected).
bool IsStandardOutput(const struct stat& st) {
  struct stat out;
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

// Creates the unfinished file and makes it known to the signal handler as
// one step, so that a signal never leaves it behind nor finds half a name.
int CreateUnfinished(const std::string& temp) {
  sigset_t signals, saved;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, &saved);
  int fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  int error = errno;
  if (fd >= 0 && temp.size() <= PATH_MAX) std::memcpy(g_unfinished_output, temp.c_str(), temp.size() + 1);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return fd;
}

}  // namespace

void RemoveUnfinishedOutput() noexcept {
  if (g_unfinished_output[0] != '\0') unlink(g_unfinished_output);
}

// ---------------------------------------------------------------- input

InputFile InputFile::Open(std::string_view name) {
  std::string path = ResolvePath(name, kOpOpenInput);
  int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0 && errno == ENOENT) {
    // A missing input is created, empty, as a DOS open for access does.
    fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) fd = OpenRetrying(path.c_str(), O_RDONLY);
  }
  if (fd < 0) FailWithErrno(errno, kOpOpenInput);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    FailWithErrno(error, kOpOpenInput);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    FailWithErrno(EISDIR, kOpOpenInput);
  }
  TakeLock(fd, LOCK_SH, kOpOpenInput);
  InputFile file;
  file.fd_ = fd;
  if (S_ISREG(st.st_mode)) {
    file.length_ = st.st_size;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return file;
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (length_) size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), *length_ - position_));
  if (size == 0 || fd_ < 0) return 0;
  ssize_t got;
  do {
    got = read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FailWithErrno(errno, kOpReadInput);
  position_ += got;
  return static_cast<size_t>(got);
}

void InputFile::ReleaseLock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------- output

OutputFile OutputFile::Create(std::string_view name) {
  std::string path = ResolvePath(name, kOpCreateOutput);
  OutputFile file;
  file.target_path_ = path;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) FailWithErrno(errno, kOpCreateOutput);
  if (exists && S_ISDIR(st.st_mode)) FailWithErrno(EISDIR, kOpCreateOutput);
  if (exists && S_ISREG(st.st_mode) && IsStandardOutput(st)) {
    // Our own redirected standard output: written through it, after what
    // is there, instead of replacing the file (or /dev/stdout itself).
    file.fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file.fd_ < 0) FailWithErrno(errno, kOpCreateOutput);
  } else if (exists && !S_ISREG(st.st_mode)) {
    // Devices and pipes cannot be replaced; they are written as they are.
    file.fd_ = OpenRetrying(path.c_str(), O_WRONLY | O_TRUNC);
    if (file.fd_ < 0) FailWithErrno(errno, kOpCreateOutput);
  } else {
    if (exists) {
      // Through a symbolic link the file it names is replaced, not the link.
      if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        file.target_path_ = path;
        std::free(real);
      }
      // The move would replace a file we may not write; refuse as a write would.
      // A file without any write bit is read-only to its owner's wish, even
      // for root, whom access() lets through.
      if (access(path.c_str(), W_OK) != 0) FailWithErrno(errno, kOpCreateOutput);
      if ((st.st_mode & 0222) == 0) FailWithErrno(EACCES, kOpCreateOutput);
      int lock_fd = OpenRetrying(path.c_str(), O_RDONLY);
      if (lock_fd >= 0) {
        TakeLock(lock_fd, LOCK_EX, kOpCreateOutput);  // closes it when refused
        file.lock_fd_ = lock_fd;
      }
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
      std::string temp = folder + "." + base.substr(0, 200) + "." + std::to_string(getpid()) + "." +
                         std::to_string(attempt) + ".tmp";
      file.fd_ = CreateUnfinished(temp);
      if (file.fd_ >= 0) {
        file.temp_path_ = temp;
        break;
      }
      if (errno != EEXIST || attempt > 100) FailWithErrno(errno, kOpCreateOutput);
    }
    if (exists) {
      // The replaced file's owner keeps it (root's run, another user's file);
      // a user who may not give it away keeps it himself.
      if (fchown(file.fd_, st.st_uid, st.st_gid) != 0) {
      }
      fchmod(file.fd_, st.st_mode & 07777);
    }
  }
  file.buffer_.reserve(kBufferSize);
  return file;
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
    g_unfinished_output[0] = '\0';
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::WriteThrough(std::string_view bytes) {
  WriteAll(fd_, bytes.data(), bytes.size(), kOpWriteOutput);
}

void OutputFile::Commit() {
  Flush();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) FailWithErrno(errno, kOpCloseOutput);
  if (!temp_path_.empty()) {
    if (rename(temp_path_.c_str(), target_path_.c_str()) != 0) FailWithErrno(errno, kOpCloseOutput);
    temp_path_.clear();
    g_unfinished_output[0] = '\0';
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

// ---------------------------------------------------------------- scratch

namespace {

int OpenScratchIn(const std::string& folder) {
#ifdef O_TMPFILE
  int fd = OpenRetrying(folder.c_str(), O_RDWR | O_TMPFILE | O_EXCL, 0600);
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
  folders.push_back(slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(name.substr(0, slash)));
  int error = 0;
  for (const std::string& folder : folders) {
    int fd = OpenScratchIn(folder);
    if (fd >= 0) {
      ScratchFile file;
      file.fd_ = fd;
      return file;
    }
    error = errno;
  }
  FailWithErrno(error, kOpCreateScratch);
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) close(fd_);
}

void ScratchFile::Write(const void* data, size_t size) {
  WriteAll(fd_, static_cast<const char*>(data), size, kOpUseScratch);
}

void ScratchFile::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) FailWithErrno(errno, kOpUseScratch);
}

size_t ScratchFile::Read(void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FailWithErrno(errno, kOpUseScratch);
  return static_cast<size_t>(got);
}

}  // namespace quillo
