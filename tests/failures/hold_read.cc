// Loaded into a tool with LD_PRELOAD, this holds its reading of one file at
// a place in it, so that a test can change the file while the tool is
// mid-way through it. Every read of the file named by QUILLO_HOLD_READ_FILE
// (pread's or, front to back, read's) that starts at or after byte
// QUILLO_HOLD_READ_FROM waits: the first creates "held" in the folder
// QUILLO_HOLD_READ, and all go on once "go" is there. Reads that start
// before that byte go on at once, whichever thread makes them.
// With QUILLO_HOLD_READ_BELOW instead, the reads that start before that byte
// wait, and "held" is made once a read after it has been made: the file's
// later part has been read before its start.
// (No <cstdio>: it declares the functions this file defines.)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct Watched {
  bool active = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t from = 0;
  bool below = false;  // the reads before `from` wait
  char held[4096] = {};
  char go[4096] = {};
};

const Watched& TheWatched() {
  static const Watched watched = [] {
    Watched w;
    const char* folder = std::getenv("QUILLO_HOLD_READ");
    const char* file = std::getenv("QUILLO_HOLD_READ_FILE");
    const char* below = std::getenv("QUILLO_HOLD_READ_BELOW");
    const char* from = below != nullptr ? below : std::getenv("QUILLO_HOLD_READ_FROM");
    struct stat st;
    if (folder == nullptr || file == nullptr || from == nullptr || std::strlen(folder) + 8 > sizeof w.held ||
        stat(file, &st) != 0) {
      return w;
    }
    w.active = true;
    w.device = st.st_dev;
    w.inode = st.st_ino;
    w.from = static_cast<off_t>(std::strtoll(from, nullptr, 10));
    w.below = below != nullptr;
    std::strcat(std::strcpy(w.held, folder), "/held");
    std::strcat(std::strcpy(w.go, folder), "/go");
    return w;
  }();
  return watched;
}

bool IsWatched(int fd) {
  const Watched& w = TheWatched();
  struct stat st;
  return w.active && fstat(fd, &st) == 0 && st.st_dev == w.device && st.st_ino == w.inode;
}

void Announce() {
  static std::atomic<bool> announced = false;
  if (!announced.exchange(true)) close(open(TheWatched().held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

// Before the system's read.
void HoldAt(int fd, off_t offset) {
  const int error = errno;
  const Watched& w = TheWatched();
  if ((w.below ? offset < w.from : offset >= w.from) && IsWatched(fd)) {
    if (!w.below) Announce();
    while (access(w.go, F_OK) != 0) {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  errno = error;
}

// After it.
void ReadAt(int fd, off_t offset) {
  const int error = errno;
  const Watched& w = TheWatched();
  if (w.below && offset >= w.from && IsWatched(fd)) Announce();
  errno = error;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The system's headers name the parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  HoldAt(fd, offset);
  const ssize_t got = next(fd, buffer, size, offset);
  ReadAt(fd, offset);
  return got;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  HoldAt(fd, offset);
  const ssize_t got = next(fd, buffer, size, offset);
  ReadAt(fd, offset);
  return got;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  const int error = errno;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  errno = error;
  if (at >= 0) HoldAt(fd, at);
  const ssize_t got = next(fd, buffer, size);
  if (at >= 0) ReadAt(fd, at);
  return got;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
