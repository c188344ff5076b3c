// A second thread that consumes items in the order they are handed over,
// while the caller prepares the next ones: the scan goes on while tiles are
// encoded, lines are formatted while earlier ones are written. At most a few
// items wait at a time, and spent items come back for reuse so that their
// memory is allocated once. A failure of the consumer (a full disk, say)
// reaches the caller at its next Push() or at Finish().
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace quillo {

template <typename Item>
class OrderedWorker {
 public:
  explicit OrderedWorker(std::function<void(Item&)> consume, size_t in_flight = 4)
      : consume_(std::move(consume)), in_flight_(in_flight), worker_([this] { Work(); }) {}

  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;

  // Without Finish() (the run is failing) what still waits is dropped.
  ~OrderedWorker() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      abandoned_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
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
      changed_.wait(lock, [&] { return queue_.size() < in_flight_ || failure_; });
      if (!failure_) {
        queue_.push_back(std::move(item));
        changed_.notify_all();
        return;
      }
    }
    Finish();
  }

  // Returns when every item is consumed; rethrows the consumer's failure.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Work() {
    try {
      for (;;) {
        Item item;
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
          if (queue_.empty() || abandoned_) return;
          item = std::move(queue_.front());
          queue_.pop_front();
        }
        changed_.notify_all();
        consume_(item);
        std::lock_guard lock(mutex_);
        spares_.push_back(std::move(item));
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  std::function<void(Item&)> consume_;
  const size_t in_flight_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  std::deque<Item> spares_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: starts once everything above is set up
};

}  // namespace quillo
