// The one way the tools start a thread. Its stack is set here: the system
// would otherwise give each new thread as much as the stack limit
// (`ulimit -s`), which at 16 KiB is too little for a worker and at 8 MiB
// takes that much of an address-space limit for every thread.
#pragma once

#include <cstddef>
#include <functional>

namespace quillo {

// The stack a worker gets, some times what the deepest work needs, and the
// one the run's own work gets (RunOnItsOwnStack in process.h), which goes
// deeper (the console, the reports).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr size_t kThreadStack = size_t{1} << 20;  // the sanitizers' frames are larger
inline constexpr size_t kRunStack = size_t{4} << 20;
#else
inline constexpr size_t kThreadStack = size_t{256} << 10;
inline constexpr size_t kRunStack = size_t{1} << 20;
#endif

class Thread {
 public:
  // Runs `body` on a thread of its own; std::system_error when the system
  // gives none (a limit on processes or on memory).
  explicit Thread(std::function<void()> body, size_t stack = kThreadStack);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Waits for the end of the body, as Join().
  ~Thread();

  // Waits for the end of the body; nothing once it has ended.
  void Join();

 private:
  void* handle_ = nullptr;  // the system's thread, until joined
};

}  // namespace quillo
