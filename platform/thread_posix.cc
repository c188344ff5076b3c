// Threads on POSIX: pthreads with the stack they are given.
#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/thread.h"

namespace quillo {
namespace {

// Both threads use this: the new one runs the body held here, so it is freed only after the thread
// has ended.
struct Running {
  pthread_t thread;
  std::function<void()> body;
};

void* Start(void* running) {
  static_cast<Running*>(running)->body();
  return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> body, size_t stack) {
  auto running = std::make_unique<Running>();
  running->body = std::move(body);
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0) {
    // pthreads refuses a stack below PTHREAD_STACK_MIN, so a smaller request, 0 included, is
    // raised to it.
    pthread_attr_setstacksize(&attributes, std::max<size_t>(stack, PTHREAD_STACK_MIN));
    error = pthread_create(&running->thread, &attributes, Start, running.get());
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  // Given up only once the thread runs; on a throw above, the unique_ptr still frees it.
  handle_ = running.release();
}

void Thread::Join() {
  if (handle_ == nullptr) return;
  // Clearing handle_ first makes a second Join return at once.
  std::unique_ptr<Running> running(static_cast<Running*>(std::exchange(handle_, nullptr)));
  pthread_join(running->thread, nullptr);
}

}  // namespace quillo
