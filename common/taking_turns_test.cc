#include "common/taking_turns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillo {
namespace {

using Turns = TakingTurns<std::vector<int>>;

TEST(TakingTurnsTest, TheStepAfterTheTurnKeepsTheItemsOrder) {
  // Items take different times before their turn, so that the threads
  // finish them out of order; every third never waits for its turn.
  std::vector<int> seen;
  std::vector<int> by_worker(2);
  size_t reused = 0;
  {
    Turns turns(
        [&](std::vector<int>& item, size_t worker, Turns::Turn& turn) {
          std::this_thread::sleep_for(std::chrono::microseconds(item[0] % 7 * 50));
          if (item[0] % 3 == 2) return;
          ASSERT_TRUE(turn.Wait());
          seen.push_back(item[0]);
          ++by_worker[worker];
        },
        2, 2);
    for (int i = 0; i < 300; ++i) {
      std::vector<int> item = turns.Spare();
      EXPECT_TRUE(item.empty());
      reused += item.capacity() > 0;
      item.push_back(i);
      turns.Push(std::move(item));
    }
    turns.Finish();
  }
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 != 2) expected.push_back(i);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_GT(by_worker[0], 0);
  EXPECT_GT(by_worker[1], 0);
  EXPECT_GT(reused, 0u);
}

TEST(TakingTurnsTest, AFailureReachesTheCallerAndEndsTheTurns) {
  std::vector<std::string> stepped;
  TakingTurns<std::string> turns(
      [&](std::string& item, size_t, TakingTurns<std::string>::Turn& turn) {
        if (item == "bad") throw std::runtime_error("disk full");
        if (turn.Wait()) stepped.push_back(item);
      },
      2, 2);
  turns.Push("good");
  turns.Push("bad");
  // Later items are refused once the failure is known, at the latest by
  // Finish(), and none takes its step after the failed one.
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) turns.Push("more");
        turns.Finish();
      },
      std::runtime_error);
  EXPECT_EQ(stepped, std::vector<std::string>{"good"});
}

TEST(TakingTurnsTest, DroppedWithoutFinishStopsWithoutTheRest) {
  int stepped = 0;
  {
    TakingTurns<std::string> turns(
        [&](std::string&, size_t, TakingTurns<std::string>::Turn& turn) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          if (turn.Wait()) ++stepped;
        },
        2, 100);
    for (int i = 0; i < 50; ++i) turns.Push("x");
  }  // a failing run leaves here: no hang, no crash
  EXPECT_LT(stepped, 50);
}

}  // namespace
}  // namespace quillo
