#pragma once
// String tests and the key-value parser. Texts are UTF-8.
#include <map>
#include <string>
#include <string_view>

namespace emberlyn {

class StringUtils {
 public:
  // One character out of this set of full-width punctuation marks and the tilde.
  static constexpr std::string_view _ChineseMarkRegex = "[，。；？~！：‘“”’【】（）￥]";

  // Contains a character of _ChineseMarkRegex.
  static bool ContainChineseMark(std::string_view str);
  // True when the text holds a character outside the basic multilingual plane, U+FFFD, or bytes that
  // are not valid UTF-8 (each such unit reads as U+FFFD). Empty text gives false.
  static bool ContainEmoj(std::string_view str);
  // False for empty text; true as soon as one character lies outside U+4E00..U+9FA5; false when all lie
  // inside (callers rely on this reading).
  static bool IsChinese(std::string_view str);
  // "a:1|b: 2 ||c:" -> {a:1, b:2, c:""}: pieces split at "|" (empty ones dropped), each split at its first
  // ":", key and value trimmed. A piece without ":" or a repeated key throws std::invalid_argument.
  static std::map<std::string, std::string> ParseDictionary(std::string_view src);
};

}  // namespace emberlyn
