/*
 * Tests UTF-8 texts by their characters and parses key-value lists. The tests decode the whole
 * text to code points, then stop at the first one that decides. The parser cuts at byte offsets,
 * which works because '|' and ':' never occur inside a multi-byte UTF-8 sequence.
 */
#include "app/StringUtils.h"

#include <stdexcept>
#include <vector>

#include "engine/text/TextUtils.h"

namespace emberlyn {
namespace {
constexpr char32_t kBad = 0xFFFD;

using engine::DecodeUtf8Char;

std::u32string Decode(std::string_view s) { return engine::DecodeUtf8(s); }

bool IsSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// DecodeUtf8Char moves i past the character it reads, so end lands just behind the last non-space
// one: " ab " gives begin 1 and end 3.
std::string Trim(std::string_view s) {
  size_t begin = 0, end = s.size();
  // Find the first and last non-space characters by decoding.
  size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = DecodeUtf8Char(s, i);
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
  // The last piece sets start to size + 1, which ends the loop.
  while (start <= src.size()) {
    size_t bar = src.find('|', start);
    if (bar == std::string_view::npos) bar = src.size();
    std::string_view piece = src.substr(start, bar - start);
    start = bar + 1;
    // Only a zero-length piece is dropped; one made of spaces has no ':' and throws.
    if (piece.empty()) continue;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos)
      throw std::invalid_argument("ParseDictionary: piece without ':': " + std::string(piece));
    // Trimming comes before the repeat check, so "a:1| a:2" throws.
    std::string key = Trim(piece.substr(0, colon));
    if (out.count(key)) throw std::invalid_argument("ParseDictionary: repeated key: " + key);
    out.emplace(std::move(key), Trim(piece.substr(colon + 1)));
  }
  return out;
}

}  // namespace emberlyn
