#pragma once
// Small text helpers every folder shares: ASCII lower case, trimming ASCII white space, and UTF-8
// decoding and checking (strict: no overlong forms, no surrogates, nothing past U+10FFFF).
#include <string>
#include <string_view>

namespace engine {

// 'A'-'Z' lowered; every other byte (UTF-8 included) unchanged.
std::string AsciiLower(std::string_view s);

// Equal when lowered with AsciiLower.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

// True when s begins with prefix, ignoring ASCII case.
bool AsciiStartsWithIgnoreCase(std::string_view s, std::string_view prefix);

// Without the leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string_view TrimAscii(std::string_view s);

// Decodes the character at s[i] and moves i past it; an invalid or truncated sequence reads as
// U+FFFD and moves i by one byte. i must be below s.size().
char32_t DecodeUtf8Char(std::string_view s, size_t& i);

// Decodes UTF-8 into code points; invalid bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

// True when s is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view s);

}  // namespace engine
