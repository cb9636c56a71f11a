#pragma once
#include <cstdint>
#include <string>

namespace vorn {

// Lenient number parsing: 0 when the text is not a number of the type.
class StringExtension {
 public:
  static int32_t IntValue(const std::string& text);
  static uint32_t UIntValue(const std::string& text);
  static int64_t Int64Value(const std::string& text);
};

}  // namespace vorn
