// What every tool's --help text says: how it is called under the name it is
// installed as, where it is in a build tree, its exit statuses and its
// manual.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/usage.h"

namespace quillo::testing {

inline void ExpectHelpText(const ToolInfo& tool) {
  const std::string usage(tool.usage);
  EXPECT_EQ(usage.rfind("Usage: " + std::string(tool.installed) + " ", 0), 0u) << usage;
  EXPECT_NE(usage.find("in a build tree it is "), std::string::npos) << usage;
  EXPECT_NE(usage.find("/" + std::string(tool.name) + "."), std::string::npos) << usage;
  EXPECT_NE(usage.find("Exit status: 0"), std::string::npos) << usage;
  EXPECT_NE(usage.find("man " + std::string(tool.installed) + " "), std::string::npos) << usage;
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace quillo::testing
