#include "platform/key_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo {
namespace {

std::string Keys(const std::string& bytes) {
  KeyStream stream;
  std::string keys;
  for (char c : bytes) {
    if (std::optional<char> key = stream.Key(static_cast<uint8_t>(c))) keys.push_back(*key);
  }
  return keys;
}

TEST(KeyStreamTest, EveryKindOfLineEndIsOneEnter) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"a\rb\r", "a\rb\r"}, {"a\nb\n", "a\rb\r"}, {"a\r\nb\r\n", "a\rb\r"},
      {"\r\n\n", "\r\r"},  // a LF after the LF of a CR LF is an Enter again
      {"\r\r\n", "\r\r"},   {"\n\r", "\r\r"},     {"\x1b\n", "\x1b\r"},  // other bytes are keys as they are
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace quillo
