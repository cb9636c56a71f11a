#include "app/StringUtils.h"

#include <stdexcept>
#include <vector>

namespace emberlyn {
namespace {
constexpr char32_t kBad = 0xFFFD;

// Decodes one UTF-8 character at s[i]; invalid or truncated sequences read as U+FFFD, one byte long.
char32_t Next(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return kBad;
  }
  if (i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return kBad;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return kBad;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  static const char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kBad;
  }
  i += static_cast<size_t>(len);
  return cp;
}

std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) out.push_back(Next(s, i));
  return out;
}

bool IsSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string Trim(std::string_view s) {
  size_t begin = 0, end = s.size();
  // Find the first and last non-space characters by decoding.
  size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = Next(s, i);
    if (!IsSpace(c)) {
      if (!any) begin = at;
      any = true;
      end = i;
    }
  }
  if (!any) return {};
  return std::string(s.substr(begin, end - begin));
}
}  // namespace

bool StringUtils::ContainChineseMark(std::string_view str) {
  // The set inside the brackets, decoded once.
  static const std::u32string marks = Decode(_ChineseMarkRegex.substr(1, _ChineseMarkRegex.size() - 2));
  for (char32_t c : Decode(str))
    if (marks.find(c) != std::u32string::npos) return true;
  return false;
}

bool StringUtils::ContainEmoj(std::string_view str) {
  for (char32_t c : Decode(str))
    if (c == kBad || c > 0xFFFF) return true;
  return false;
}

bool StringUtils::IsChinese(std::string_view str) {
  if (str.empty()) return false;
  for (char32_t c : Decode(str))
    if (c < 0x4E00 || c > 0x9FA5) return true;
  return false;
}

std::map<std::string, std::string> StringUtils::ParseDictionary(std::string_view src) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= src.size()) {
    size_t bar = src.find('|', start);
    if (bar == std::string_view::npos) bar = src.size();
    std::string_view piece = src.substr(start, bar - start);
    start = bar + 1;
    if (piece.empty()) continue;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos)
      throw std::invalid_argument("ParseDictionary: piece without ':': " + std::string(piece));
    std::string key = Trim(piece.substr(0, colon));
    if (out.count(key)) throw std::invalid_argument("ParseDictionary: repeated key: " + key);
    out.emplace(std::move(key), Trim(piece.substr(colon + 1)));
  }
  return out;
}

std::string StringUtils::ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool StringUtils::EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

}  // namespace emberlyn
