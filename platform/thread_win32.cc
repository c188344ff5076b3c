// Threads on Windows: the stack each is given is reserved for it.
#include <windows.h>

#include <memory>
#include <system_error>
#include <utility>

#include "platform/thread.h"

namespace quillo {
namespace {

struct Running {
  HANDLE thread = nullptr;
  std::function<void()> body;
};

DWORD WINAPI Start(void* running) {
  static_cast<Running*>(running)->body();
  return 0;
}

}  // namespace

Thread::Thread(std::function<void()> body, size_t stack) {
  auto running = std::make_unique<Running>();
  running->body = std::move(body);
  // With this flag the size is the address space reserved, not memory committed at the start; 0
  // takes the executable's default.
  running->thread =
      CreateThread(nullptr, stack, Start, running.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (running->thread == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateThread");
  }
  handle_ = running.release();
}

void Thread::Join() {
  if (handle_ == nullptr) return;
  std::unique_ptr<Running> running(static_cast<Running*>(std::exchange(handle_, nullptr)));
  // The wait has to come before the end of the scope, where the body the thread is running is
  // freed. Closing the handle alone would not stop or await the thread.
  WaitForSingleObject(running->thread, INFINITE);
  CloseHandle(running->thread);
}

}  // namespace quillo
