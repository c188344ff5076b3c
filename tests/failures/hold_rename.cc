// Loaded into a tool with LD_PRELOAD, this holds the final move of its
// output until the test lets it go, so that a signal can be sent at that
// very moment. With QUILLO_HOLD_RENAME naming a folder, the first rename
// creates "held" there and waits for "go"; QUILLO_HOLD_RENAME_AT=after makes
// it wait once the system's rename is done, before it returns.
// (No <cstdio>: it declares the functions this file defines.)
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool g_held = false;

void Hold() {
  const char* folder = std::getenv("QUILLO_HOLD_RENAME");
  if (folder == nullptr || g_held) return;
  g_held = true;
  char held[4096], go[4096];
  if (std::strlen(folder) + 8 > sizeof held) return;
  std::strcat(std::strcpy(held, folder), "/held");
  std::strcat(std::strcpy(go, folder), "/go");
  close(open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  while (access(go, F_OK) != 0) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

bool HoldAfter() {
  const char* at = std::getenv("QUILLO_HOLD_RENAME_AT");
  return at != nullptr && std::strcmp(at, "after") == 0;
}

template <typename Call>
int Held(Call call) {
  if (!HoldAfter()) Hold();
  const int result = call();
  const int error = errno;
  if (HoldAfter()) Hold();
  errno = error;
  return result;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return Held([&] { return next(from, to); });
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return Held([&] { return next(from_folder, from, to_folder, to); });
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return Held([&] { return next(from_folder, from, to_folder, to, flags); });
}
