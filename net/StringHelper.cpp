#include "net/StringHelper.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/text/TextUtils.h"

namespace emberlyn::Quillet {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Bytes StringHelper::HexToBytes(std::string_view hexString) {
  if (hexString.size() % 2 != 0)
    throw std::invalid_argument(
        Fmt("The binary key cannot have an odd number of digits: {0}", {std::string(hexString)}));
  Bytes out(hexString.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigit(hexString[2 * i]), lo = HexDigit(hexString[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("invalid hexadecimal digit");
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string StringHelper::Fmt(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Doubled braces are tested before placeholders, so "{{0}}" comes out as "{0}" without
    // touching args.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{') {
      size_t close = text.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("bad format text");
      size_t n = 0;
      std::string_view num = text.substr(i + 1, close - i - 1);
      if (num.empty()) throw std::invalid_argument("bad format text");
      for (char d : num) {
        if (d < '0' || d > '9') throw std::invalid_argument("bad format text");
        n = n * 10 + static_cast<size_t>(d - '0');
        // Stopping once n is past the argument count keeps a long digit run from overflowing; the
        // check below then throws.
        if (n > args.size()) break;
      }
      if (n >= args.size()) throw std::out_of_range("format index out of range");
      out += args[n];
      // Jumps to the closing brace, so inserted text is not scanned for placeholders itself.
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

std::string StringHelper::ItemText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0, so it loses its sign here.
  if (v == 0) return "0";
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

bool StringHelper::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return engine::AsciiEqualsIgnoreCase(a, b);
}

std::string StringHelper::ToLowerAscii(std::string_view s) { return engine::AsciiLower(s); }

}  // namespace emberlyn::Quillet
