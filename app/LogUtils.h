#pragma once
// Logging with numbered placeholders: LogUtils::Log("{0} of {1}", n, total).
//
// Placeholders are "{index[,alignment][:format]}"; "{{" and "}}" are literal braces. Formats apply to
// numbers: F<n>/f<n> fixed decimals, D<n>/d<n> zero-padded integers, X<n>/x<n> hex, N<n> grouped.
// The text is filled here; it never reaches a printf-style formatter. A text whose braces do not form
// valid placeholders for the given arguments is not logged as such: an error line naming the problem
// is logged instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/math/Types.h"

namespace emberlyn {

// One format argument.
struct FormatArg {
  enum class Kind { Null, Bool, Int, UInt, Float, Double, Text };
  Kind kind = Kind::Null;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::string s;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : kind(Kind::Bool), i(v) {}
  FormatArg(char v) : kind(Kind::Text), s(1, v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool> &&
                                          !std::is_same_v<T, char>,
                                      int> = 0>
  FormatArg(T v) : kind(Kind::Int), i(v) {}
  template <class T,
            std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
  FormatArg(T v) : kind(Kind::UInt), u(v) {}
  FormatArg(float v) : kind(Kind::Float), d(v) {}
  FormatArg(double v) : kind(Kind::Double), d(v) {}
  FormatArg(const char* v) : kind(v ? Kind::Text : Kind::Null), s(v ? v : "") {}
  FormatArg(std::string v) : kind(Kind::Text), s(std::move(v)) {}
  FormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
  FormatArg(const std::optional<std::string>& v) : kind(v ? Kind::Text : Kind::Null), s(v ? *v : "") {}
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}

  // Default text form: integers in decimal, floating values in shortest round-trip digits (fixed
  // notation, "1.5E+20" style beyond 15 integer digits, 7 for floats, or below 0.0001), booleans
  // "True"/"False", null as an empty text.
  std::string ToString() const;
};

// The format text of a log call with the place of the call, so that the line is told as coming from
// the caller's folder, not from here (a default argument cannot follow the arguments of a variadic
// template; the conversion to this type can take one).
struct LogText {
  std::string_view text;
  engine::LogWhere where;
  LogText(const char* s, engine::LogWhere w = engine::LogWhere::current()) : text(s ? s : ""), where(w) {}
  LogText(std::string_view s, engine::LogWhere w = engine::LogWhere::current()) : text(s), where(w) {}
  LogText(const std::string& s, engine::LogWhere w = engine::LogWhere::current()) : text(s), where(w) {}
};

class LogUtils {
 public:
  template <class... A>
  static void Log(LogText str, A&&... args) {
    Write(0, str.text, {FormatArg(std::forward<A>(args))...}, Source(str));
  }
  template <class... A>
  static void LogWarning(LogText str, A&&... args) {
    Write(1, str.text, {FormatArg(std::forward<A>(args))...}, Source(str));
  }
  template <class... A>
  static void LogError(LogText str, A&&... args) {
    Write(2, str.text, {FormatArg(std::forward<A>(args))...}, Source(str));
  }
  // "<color=#rrggbbaa>" + str + "</color>", arguments filled into the whole text, plain level.
  template <class... A>
  static void LogInColor(LogText str, const engine::Color& color, A&&... args) {
    Write(0, ColorWrap(str.text, color), {FormatArg(std::forward<A>(args))...}, Source(str));
  }

  // Argument-list forms (scripts): their lines are the game's own and carry no framework source.
  static void LogArgs(std::string_view str, const std::vector<FormatArg>& args) { Write(0, str, args, {}); }
  static void LogWarningArgs(std::string_view str, const std::vector<FormatArg>& args) { Write(1, str, args, {}); }
  static void LogErrorArgs(std::string_view str, const std::vector<FormatArg>& args) { Write(2, str, args, {}); }
  static void LogInColorArgs(std::string_view str, const engine::Color& color, const std::vector<FormatArg>& args) {
    Write(0, ColorWrap(str, color), args, {});
  }

  // Fills the placeholders. On a bad placeholder returns nullopt and, when error is given, the reason.
  static std::optional<std::string> Format(std::string_view str, const std::vector<FormatArg>& args,
                                           std::string* error = nullptr);
  // "<color=#rrggbbaa>" + str + "</color>".
  static std::string ColorWrap(std::string_view str, const engine::Color& color);
  // Local "h:m:s.ms-<frameCount % 999>: " + str, numbers without padding.
  static std::string GetLogFormat(std::string_view str);

 private:
  static std::string_view Source(const LogText& str);
  static void Write(int level, std::string_view str, const std::vector<FormatArg>& args, std::string_view source);
};

}  // namespace emberlyn
