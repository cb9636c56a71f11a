/*
 * Turns text into integers through one shared template, where failed parsing gives 0.
 */
#include "update/StringExtension.h"

#include <cctype>
#include <charconv>

#include "engine/text/TextUtils.h"

namespace vorn {
namespace {
template <class T>
T Parse(const std::string& text) {
  T v{};
  // Surrounding spaces and a leading "+" are accepted, as number parsers usually do.
  const std::string_view trimmed = engine::TrimAscii(text);
  const char* b = trimmed.data();
  const char* e = b + trimmed.size();
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  // The whole trimmed text must be consumed: "12a" stops at the "a" and gives 0, as does
  // "3000000000" for int32_t, which is out of range.
  if (r.ec != std::errc() || r.ptr != e) return T{};
  return v;
}
}  // namespace

int32_t StringExtension::IntValue(const std::string& text) { return Parse<int32_t>(text); }
uint32_t StringExtension::UIntValue(const std::string& text) {
  if (!text.empty() && text.find('-') != std::string::npos) return 0;
  return Parse<uint32_t>(text);
}
int64_t StringExtension::Int64Value(const std::string& text) { return Parse<int64_t>(text); }

}  // namespace vorn
