// The calls of the POSIX layer that Linux has and POSIX does not (or not
// every POSIX system: macOS has no posix_fadvise), each beside what the
// layer does where it is missing, so that the layer builds on any POSIX
// system and none of its files asks which one it is built for.
// Built with QUILLO_PLAIN_POSIX defined, Linux takes the plain ways too, as
// a system without these calls would: platform_plain_posix_test runs the
// file layer's tests so.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#if defined(__linux__) && !defined(QUILLO_PLAIN_POSIX)
#define QUILLO_LINUX_CALLS 1
#include <sched.h>
#include <stdio.h>  // renameat2
#else
#define QUILLO_LINUX_CALLS 0
#endif

namespace quillo::posix {

// The flag that opens a file without a name in a folder (O_TMPFILE), or 0
// where the system makes none: the file then gets a temporary name at once.
#if QUILLO_LINUX_CALLS && defined(O_TMPFILE)
inline constexpr int kOpenUnnamed = O_TMPFILE;
#else
inline constexpr int kOpenUnnamed = 0;
#endif

// An unnamed output can be given its name when it is complete: by its
// descriptor (AT_EMPTY_PATH, which only root may use) or through
// /proc/self/fd.
inline bool CanNameUnnamed() {
  return kOpenUnnamed != 0 && (geteuid() == 0 || access("/proc/self/fd", X_OK) == 0);
}

// Gives the unnamed file `fd` the name `name` in `folder`: 0, or -1 and
// errno (ENOTSUP where the system has no unnamed files).
inline int LinkUnnamed(int fd, int folder, const char* name) {
#if QUILLO_LINUX_CALLS
  const int linked = linkat(fd, "", folder, name, AT_EMPTY_PATH);
  if (linked == 0 || errno == EEXIST) return linked;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
#else
  static_cast<void>(fd);
  static_cast<void>(folder);
  static_cast<void>(name);
  errno = ENOTSUP;
  return -1;
#endif
}

// The flag that opens a folder only to reach the files in it (O_PATH), for
// a folder that may be entered and written but not listed; 0 where there is
// none, and such a folder is refused as the open refuses it.
#if QUILLO_LINUX_CALLS
inline constexpr int kOpenToReach = O_PATH;
#else
inline constexpr int kOpenToReach = 0;
#endif

// Moves `from` to `to`, both in `folder`, only where `to` is not taken
// (renameat2 with RENAME_NOREPLACE): 0, or the errno. EINVAL where the
// system has no such move, as an older kernel says: the caller then takes
// a hard link.
inline int RenameNoReplace(int folder, const char* from, const char* to) {
#if QUILLO_LINUX_CALLS && defined(RENAME_NOREPLACE)
  return renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
  static_cast<void>(folder);
  static_cast<void>(from);
  static_cast<void>(to);
  return EINVAL;
#endif
}

// Whether the system sets disk space aside for a file ahead of its writes,
// its size left alone (fallocate with FALLOC_FL_KEEP_SIZE).
inline constexpr bool kReservesSpace = QUILLO_LINUX_CALLS != 0;

// Sets `size` bytes from `from` aside for `fd`; false where refused, or
// where the system has no such call.
inline bool ReserveSpace(int fd, int64_t from, int64_t size) {
#if QUILLO_LINUX_CALLS
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, from, size) == 0;
#else
  static_cast<void>(fd);
  static_cast<void>(from);
  static_cast<void>(size);
  return false;
#endif
}

// The processors this process may run on by its affinity (which taskset
// narrows), or 0 where the system does not say: the caller then counts the
// processors that are on line.
inline int AffinityProcessors() {
#if QUILLO_LINUX_CALLS
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return 0;
}

// Tells the system that `fd` is read front to back (posix_fadvise), where
// it takes such a hint.
inline void AdviseSequential(int fd) {
#if QUILLO_LINUX_CALLS
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
  static_cast<void>(fd);
#endif
}

// Creates a file of a fresh name from `path`, a name that ends in XXXXXX,
// which it fills in, closed at exec: its descriptor, or -1 and errno.
inline int CreateFreshlyNamed(char* path) {
#if QUILLO_LINUX_CALLS
  return mkostemp(path, O_CLOEXEC);
#else
  const int fd = mkstemp(path);
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#endif
}

// The flags of a mapping that only asks whether the address space is there:
// without backing store set aside (MAP_NORESERVE) where the system can.
#if QUILLO_LINUX_CALLS
inline constexpr int kMapAddressSpace = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
#else
inline constexpr int kMapAddressSpace = MAP_PRIVATE | MAP_ANONYMOUS;
#endif

}  // namespace quillo::posix
