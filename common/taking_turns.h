// Items handed over in order to a few threads that each take the next one
// and work on it beside the others, up to a step that they take in turn, in
// the items' order. The line writer formats a block while another thread
// writes the one before: each block is then written by the thread that
// formatted it, from that core's cache, instead of being handed across to
// a writing thread. At most a few items wait at a time, and spent items come
// back for reuse. A failure of the work (a full disk, say) reaches the
// caller at its next Push() or at Finish().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace quillo {

template <typename Item>
class TakingTurns {
 public:
  // The place of one item in the order of the step taken in turn.
  class Turn {
   public:
    // Waits until every item before this one has had its turn. False when
    // the run ends first (a failure elsewhere, or the caller left without
    // Finish()): the work then stops without its step.
    bool Wait() {
      // Awake for a while first: the turn usually comes within a write's
      // time, and a thread put to sleep can take a good part of that to be
      // woken again.
      const auto until = std::chrono::steady_clock::now() + kAwake;
      while (owner_.turns_done_.load(std::memory_order_acquire) != number_ && !owner_.stopping_.load() &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      std::unique_lock lock(owner_.mutex_);
      owner_.turn_over_.wait(lock, [&] { return owner_.turns_done_ == number_ || owner_.Stopped(); });
      return !owner_.Stopped();
    }

   private:
    friend class TakingTurns;
    Turn(TakingTurns& owner, uint64_t number) : owner_(owner), number_(number) {}
    TakingTurns& owner_;
    const uint64_t number_;
  };

  // `work(item, worker, turn)` runs on thread `worker` (0 to workers - 1);
  // what it does after turn.Wait() is done one item at a time, in order.
  using Work = std::function<void(Item& item, size_t worker, Turn& turn)>;

  // About three times a block's write.
  static constexpr std::chrono::microseconds kAwake{1000};

  // Where the system gives fewer threads than `workers` (a limit on
  // processes), those it gives share the work; where it gives none, the
  // std::system_error comes through to the caller.
  TakingTurns(Work work, size_t workers, size_t in_flight) : work_(std::move(work)), in_flight_(in_flight) {
    threads_.reserve(workers);
    try {
      for (size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { Run(w); });
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
    }
  }

  TakingTurns(const TakingTurns&) = delete;
  TakingTurns& operator=(const TakingTurns&) = delete;

  // Without Finish() (the run is failing) what still waits is dropped.
  ~TakingTurns() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      abandoned_ = true;
      stopping_ = true;
    }
    NotifyAll();
    Join();
  }

  // An empty item to fill: a spent one when one has come back.
  Item Spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return Item();
    Item item = std::move(spares_.front());
    spares_.pop_front();
    item.clear();
    return item;
  }

  // Hands an item over; waits while enough are waiting.
  void Push(Item item) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return queue_.size() < in_flight_ || failure_; });
      if (!failure_) {
        queue_.push_back(std::move(item));
        lock.unlock();
        waiting_.notify_one();
        return;
      }
    }
    Finish();
  }

  // Returns when every item has had its turn; rethrows a failure.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    waiting_.notify_all();
    Join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool Stopped() const { return abandoned_ || failure_ != nullptr; }

  void NotifyAll() {
    waiting_.notify_all();
    room_.notify_all();
    turn_over_.notify_all();
  }

  void Join() {
    for (Thread& thread : threads_) thread.Join();
  }

  void Run(size_t worker) {
    for (;;) {
      Item item;
      uint64_t number;
      {
        std::unique_lock lock(mutex_);
        waiting_.wait(lock, [&] { return !queue_.empty() || closed_ || Stopped(); });
        if (queue_.empty() || Stopped()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
        number = taken_++;
      }
      room_.notify_one();
      Turn turn(*this, number);
      try {
        work_(item, worker, turn);
        // A work that never waited still passes its turn on in order.
        if (!turn.Wait()) return;
      } catch (...) {
        {
          std::lock_guard lock(mutex_);
          if (!failure_) failure_ = std::current_exception();
          stopping_ = true;
        }
        NotifyAll();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        turns_done_.fetch_add(1, std::memory_order_release);
        spares_.push_back(std::move(item));
      }
      turn_over_.notify_all();
    }
  }

  const Work work_;
  const size_t in_flight_;
  std::mutex mutex_;
  std::condition_variable waiting_;    // an item waits, or the caller is done
  std::condition_variable room_;       // an item was taken
  std::condition_variable turn_over_;  // an item's turn is over
  std::deque<Item> queue_;
  std::deque<Item> spares_;
  uint64_t taken_ = 0;                    // items taken by a thread, which numbers them
  std::atomic<uint64_t> turns_done_ = 0;  // items whose turn is over (changed under the lock)
  std::atomic<bool> stopping_ = false;    // Stopped(), for a look without the lock
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
  std::vector<Thread> threads_;  // started in the constructor's body, once everything above is set up
};

}  // namespace quillo
