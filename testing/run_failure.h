// The failure an action ends in, for tests of code that fails through Fail().
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/failure.h"

namespace quillo::testing {

// The RunFailure `action` throws; a test failure (and "Out of memory") when
// it ends normally.
inline RunFailure RunFailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure";
  return RunFailure{Failure::kOutOfMemory, 0, 0};
}

inline Failure FailureOf(const std::function<void()>& action) { return RunFailureOf(action).failure; }

}  // namespace quillo::testing
