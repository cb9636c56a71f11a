#pragma once
// UTF-8 / UTF-32 helpers for the archives. Invalid input never fails: each maximal invalid
// subsequence becomes one U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace emberlyn::textcodec {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at p[0..n) (n > 0); sets `used` to the bytes consumed (at least 1).
char32_t DecodeOne(const uint8_t* p, size_t n, size_t& used);

// The bytes as valid UTF-8 (copied unchanged when they already are).
std::string SanitizeUtf8(const uint8_t* p, size_t n);
inline std::string SanitizeUtf8(std::string_view s) {
  return SanitizeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::u32string ToCodePoints(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace emberlyn::textcodec
