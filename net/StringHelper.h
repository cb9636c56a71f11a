#pragma once
#include <any>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "net/Bytes.h"
#include "net/NetWriter.h"

namespace emberlyn::Quillet {

class StringHelper {
 public:
  static Bytes ToBytes(std::string_view s) { return emberlyn::ToBytes(s); }
  static Bytes ToByteArray(std::string_view s) { return emberlyn::ToBytes(s); }
  static Bytes ToUtf8(std::string_view s) { return emberlyn::ToBytes(s); }
  // Throws std::invalid_argument "The binary key cannot have an odd number of digits: {0}".
  static Bytes HexToBytes(std::string_view hexString);
  // Fills {0}, {1}, ... from args; "{{" and "}}" are literal braces.
  static std::string Fmt(std::string_view text, const std::vector<std::string>& args);
  template <class T>
  static std::string ListToString(const std::vector<T>& list) {
    std::string out;
    for (const auto& v : list) {
      out += ItemText(v);
      out += ',';
    }
    return out;
  }
  // An element's text: "True"/"False" for bools, general 7 (float) or 15 (double) digit
  // numbers with "." whatever the locale.
  static std::string ItemText(bool v) { return v ? "True" : "False"; }
  static std::string ItemText(float v) { return NetWriter::FormatFloat(v); }
  static std::string ItemText(double v);
  static std::string ItemText(std::string_view v) { return std::string(v); }
  template <class T>
  static std::string ItemText(const T& v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
  }
  static const char* MessageToStr(const std::any&) { return nullptr; }

  // ASCII-only case folding, independent of the locale.
  static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
  static std::string ToLowerAscii(std::string_view s);
};

}  // namespace emberlyn::Quillet
