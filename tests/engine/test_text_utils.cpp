// The shared text helpers: strict UTF-8 (what the saves, resource names and settings rely on to
// tell text from other bytes), and ASCII-only case and trimming (UTF-8 passes through unchanged).
#include <gtest/gtest.h>

#include <string>

#include "engine/text/TextUtils.h"

namespace {

TEST(TextUtils, Utf8IsCheckedStrictlyAndDecodedOneBadByteAtATime) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"ascii and CJK", "a\xE4\xB8\xAD", true, U"a\u4E2D"},
      {"four bytes", "\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"a real U+FFFD", "\xEF\xBF\xBD", true, U"\uFFFD"},
      {"latin-1 byte", "caf\xE9", false, U"caf\uFFFD"},
      {"overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "a\xE4\xB8", false, U"a\uFFFD\uFFFD"},
      {"lone continuation", "\x80x", false, U"\uFFFDx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::IsValidUtf8(c.bytes), c.valid) << c.what;
    EXPECT_EQ(engine::DecodeUtf8(c.bytes), c.decoded) << c.what;
  }
}

TEST(TextUtils, CaseAndTrimmingTouchAsciiOnly) {
  EXPECT_EQ(engine::AsciiLower("DLC/Ver-\xC3\x89"), "dlc/ver-\xC3\x89");
  EXPECT_TRUE(engine::AsciiEqualsIgnoreCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(engine::AsciiEqualsIgnoreCase("a", "ab"));
  EXPECT_TRUE(engine::AsciiStartsWithIgnoreCase("HTTPS://x", "https://"));
  EXPECT_FALSE(engine::AsciiStartsWithIgnoreCase("http", "https"));
  EXPECT_EQ(engine::TrimAscii(" \t\r\n x y \v\f"), "x y");
  EXPECT_EQ(engine::TrimAscii("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is no ASCII space
  EXPECT_EQ(engine::TrimAscii("   "), "");
}

}  // namespace
