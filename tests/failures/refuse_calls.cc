// Loaded into a tool with LD_PRELOAD, this refuses what a file system or an
// older system may not have, so that the way a tool goes without it runs
// here too. QUILLO_REFUSE lists, between spaces:
//   tmpfile    files without a name (open with O_TMPFILE: EOPNOTSUPP, as on
//              NFS or vfat)
//   noreplace  renameat2's RENAME_NOREPLACE (EINVAL, as on an older kernel
//              or a file system that refuses the flag)
//   link       hard links (linkat: EPERM, as on vfat)
// (No <cstdio>: it declares renameat2, which this file defines.)
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool Refused(const char* what) {
  const char* list = std::getenv("QUILLO_REFUSE");
  if (list == nullptr) return false;
  const size_t length = std::strlen(what);
  for (const char* at = std::strstr(list, what); at != nullptr; at = std::strstr(at + 1, what)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool RefusedOpen(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !Refused("tmpfile")) return false;
  errno = EOPNOTSUPP;
  return true;
}

mode_t ModeOf(int flags, va_list arguments) {
  const bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return has_mode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

// The system's headers name these parameters their own way.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return RefusedOpen(flags) ? -1 : next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return RefusedOpen(flags) ? -1 : next(path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return RefusedOpen(flags) ? -1 : next(folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return RefusedOpen(flags) ? -1 : next(folder, path, flags, mode);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (flags != 0 && Refused("noreplace")) {
    errno = EINVAL;
    return -1;
  }
  return next(from_folder, from, to_folder, to, flags);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (Refused("link")) {
    errno = EPERM;
    return -1;
  }
  return next(from_folder, from, to_folder, to, flags);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
