// What a thread is on every system; starting and joining one is in the
// platform's file (thread_posix.cc, thread_win32.cc).
#include "platform/thread.h"

#include <utility>

namespace quillo {

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

Thread::~Thread() { Join(); }

}  // namespace quillo
