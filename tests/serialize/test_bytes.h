/*
 * Converts between byte vectors and spaced hexadecimal text; what ToHex writes, Hex reads back to
 * the same bytes.
 */
#pragma once
// Byte helpers for the archive tests.
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace emberlyn::testing {

// A token such as "zz" makes std::stoul throw, while "1FF" is cut to its low byte FF.
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

inline std::string ToHex(std::span<const uint8_t> bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace emberlyn::testing
