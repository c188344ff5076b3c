#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace quillo {
namespace {

TEST(Utf8Test, ValidTextHasEveryCharacterWhole) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"TILES.Z80", true},
      {"c\xC3\xA9\xC3\x9F.z80", true},  // two-byte characters
      {"\xE2\x82\xAC", true},           // three bytes
      {"\xF0\x9F\x98\x80", true},       // four bytes
      {"\xE9t\xE9.Z80", false},         // code page bytes, not UTF-8
      {"\xC3", false},                  // cut at the end
      {"\xE2\x82", false},
      {"\xE2\x82x", false},             // no continuation where one is due
      {"\x80", false},                  // a continuation byte first
      {"\xF8\x88\x80\x80\x80", false},  // no character starts with F8
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

// Every character of the code page goes to UTF-8 and back a byte at a time,
// as a terminal's key arrives.
TEST(Utf8Test, CharactersDecodeAsTheyWereEncoded) {
  for (int code = 1; code < 256; ++code) {
    const std::string bytes = Utf8(Cp437ToUnicode(static_cast<uint8_t>(code)));
    Utf8Character character;
    ASSERT_TRUE(character.Start(static_cast<uint8_t>(bytes[0]))) << code;
    for (size_t i = 1; i < bytes.size(); ++i) {
      ASSERT_TRUE(character.Add(static_cast<uint8_t>(bytes[i]))) << code;
    }
    EXPECT_EQ(character.Missing(), 0) << code;
    EXPECT_EQ(UnicodeToCp437(character.CodePoint()), code);
  }
  Utf8Character character;
  ASSERT_TRUE(character.Start(0xE2));
  EXPECT_FALSE(character.Add('x')) << "a byte that is no continuation is left";
  EXPECT_EQ(character.Missing(), 2);
}

}  // namespace
}  // namespace quillo
