#pragma once
// Outside text (a server's reply, a pushed package) goes to the log cut to a bounded length, so a
// peer cannot fill the log with one line.
#include <cstddef>
#include <string>
#include <string_view>

namespace emberlyn {

inline constexpr std::size_t kLogTextMax = 200;

// text, or its first bytes (never splitting a UTF-8 character) and "...(N bytes)".
inline std::string CutForLog(std::string_view text, std::size_t max = kLogTextMax) {
  if (text.size() <= max) return std::string(text);
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n)) + "...(" + std::to_string(text.size()) + " bytes)";
}

}  // namespace emberlyn
