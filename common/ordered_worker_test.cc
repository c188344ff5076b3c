#include "common/ordered_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillo {
namespace {

TEST(OrderedWorkerTest, ConsumesEveryItemInOrderAndReusesSpentOnes) {
  std::vector<int> seen;
  size_t reused = 0;
  OrderedWorker<std::vector<int>> worker(
      [&](std::vector<int>& item) { seen.insert(seen.end(), item.begin(), item.end()); }, 2);
  for (int i = 0; i < 1000; ++i) {
    std::vector<int> item = worker.Spare();
    EXPECT_TRUE(item.empty());
    reused += item.capacity() > 0;
    item.push_back(2 * i);
    item.push_back(2 * i + 1);
    worker.Push(std::move(item));
  }
  worker.Finish();
  ASSERT_EQ(seen.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_GT(reused, 0u);
}

TEST(OrderedWorkerTest, FailureOfTheConsumerReachesTheCaller) {
  int consumed = 0;
  OrderedWorker<std::string> worker([&](std::string& item) {
    if (item == "bad") throw std::runtime_error("disk full");
    ++consumed;
  });
  worker.Push("good");
  worker.Push("bad");
  // Later items are refused once the failure is known, at the latest by Finish().
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) worker.Push("more");
        worker.Finish();
      },
      std::runtime_error);
  EXPECT_EQ(consumed, 1);
}

// The first item holds the consumer until the worker is being dropped, with
// 49 more waiting: none of them may be consumed after it.
TEST(OrderedWorkerTest, DroppedWithoutFinishStopsWithoutConsumingTheRest) {
  std::atomic<int> consumed = 0;
  std::atomic<bool> released = false;
  std::thread releaser;
  {
    OrderedWorker<std::string> worker(
        [&](std::string&) {
          ++consumed;
          while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        100);
    for (int i = 0; i < 50; ++i) worker.Push("x");
    while (consumed == 0) std::this_thread::yield();
    // Long enough for the drop below to have begun when the first item ends.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      released = true;
    });
  }  // a failing run leaves here: no hang, no crash
  releaser.join();
  EXPECT_EQ(consumed, 1);
}

}  // namespace
}  // namespace quillo
