/*
 * Turns a text with numbered placeholders and a list of typed arguments into one log line. Write
 * hands the text to Format, which copies literal characters and sends each placeholder's argument
 * through FormatNumber. That helper applies the numeric format, or falls back to
 * FormatArg::ToString when there is none or it does not fit the argument. A failed Format gives no
 * partial text: Write then logs an error line with the reason and the raw text. No call leaves
 * state behind for the next one.
 */
#include "app/LogUtils.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace emberlyn {
namespace {

// Default text of a floating value: the shortest digits that read back as the same value, in fixed
// notation unless it has more than 15 integer digits (7 for a float) or its magnitude is below
// 0.0001; then "d.dddE+dd".
std::string ShortestDouble(double v, bool isFloat) {
  // These two tests come first because to_chars writes such values as words without an exponent,
  // while the parsing below relies on finding an 'e'.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // A float argument is stored widened to double, so it is cast back before its digits are taken:
  // 0.1f would otherwise print as 0.10000000149011612.
  std::to_chars_result r =
      isFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
              : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));  // "-d.ddde+XX"
  bool negative = !sci.empty() && sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  // from_chars accepts a leading '-' but no '+', so a plus sign is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Zero keeps its sign, so negative zero gives "-0".
  if (digits == "0") return out + "0";
  // 1234.5 arrives as "1.2345e+03": the digits are "12345", exp is 3 and scale is 4, which puts
  // the point after the fourth digit.
  int scale = exp + 1;  // digits before the decimal point
  // 0.0001 has exp -4 and scale -3 and stays fixed; 0.00001 has scale -4 and becomes "1E-05".
  if (scale > (isFloat ? 7 : 15) || scale < -3) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return out + ebuf;
  }
  // 0.00123 has the digits "123" and scale -2, so two zeros go between the point and the digits.
  if (scale <= 0) return out + "0." + std::string(static_cast<size_t>(-scale), '0') + digits;
  // No fraction is left here: 1500 has the digits "15" and scale 4, so two zeros are appended.
  if (static_cast<size_t>(scale) >= digits.size())
    return out + digits + std::string(static_cast<size_t>(scale) - digits.size(), '0');
  return out + digits.substr(0, static_cast<size_t>(scale)) + "." + digits.substr(static_cast<size_t>(scale));
}

// Needs a non-empty text, since the first character is read unchecked. The sign and the fraction
// are copied without separators.
std::string Grouped(const std::string& digits) {
  // digits: optional '-', integer part, optional fraction
  size_t start = digits[0] == '-' ? 1 : 0;
  size_t dot = digits.find('.');
  size_t intEnd = dot == std::string::npos ? digits.size() : dot;
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < intEnd; ++i) {
    out += digits[i];
    // Counts the integer digits still to come. In 1234567 six remain after the 1 and three after
    // the 4, which gives 1,234,567.
    size_t left = intEnd - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += digits.substr(intEnd);
  return out;
}

// Applies a numeric format ("F2", "D3", "X8", "N0"); unknown formats give the default text.
std::string FormatNumber(const FormatArg& a, std::string_view fmt) {
  if (fmt.empty()) return a.ToString();
  char kind = fmt[0];
  int prec = -1;
  if (fmt.size() > 1) {
    int p = 0;
    auto r = std::from_chars(fmt.data() + 1, fmt.data() + fmt.size(), p);
    // Everything after the letter must be the number, so "F2x" falls back to the default text. The
    // limit of 99 also keeps the result inside buf: the largest double has 309 integer digits, and
    // with sign, point and 99 decimals that makes 410 characters.
    if (r.ec != std::errc() || r.ptr != fmt.data() + fmt.size() || p > 99) return a.ToString();
    prec = p;
  }
  bool integral = a.kind == FormatArg::Kind::Int || a.kind == FormatArg::Kind::UInt;
  bool floating = a.kind == FormatArg::Kind::Float || a.kind == FormatArg::Kind::Double;
  if (!integral && !floating) return a.ToString();
  // Only F and N use this value; D and X read the integer fields, which hold 64-bit numbers
  // exactly.
  double dv = integral ? (a.kind == FormatArg::Kind::Int ? static_cast<double>(a.i) : static_cast<double>(a.u)) : a.d;
  char buf[512];
  switch (kind) {
    case 'F':
    case 'f':
      std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, dv);
      return buf;
    case 'N':
    case 'n':
      std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, dv);
      return Grouped(buf);
    case 'D':
    case 'd':
      if (!integral) return a.ToString();
      if (a.kind == FormatArg::Kind::Int) {
        // The sign is printed apart, so the precision counts digits only: -5 with D3 gives "-005".
        // Adding 1 before negating keeps the lowest int64_t from overflowing; for -5 it computes 4
        // + 1.
        std::snprintf(
            buf, sizeof buf, "%s%0*llu", a.i < 0 ? "-" : "", prec < 0 ? 1 : prec,
            static_cast<unsigned long long>(a.i < 0 ? -(a.i + 1) + 1ull : static_cast<unsigned long long>(a.i)));
      } else {
        std::snprintf(buf, sizeof buf, "%0*llu", prec < 0 ? 1 : prec, static_cast<unsigned long long>(a.u));
      }
      return buf;
    case 'X':
    case 'x': {
      if (!integral) return a.ToString();
      unsigned long long u = a.kind == FormatArg::Kind::Int ? static_cast<unsigned long long>(a.i) : a.u;
      // The argument no longer knows its original width, so a signed value that fits 32 bits is
      // shown as 32 bits: -1 gives FFFFFFFF, not sixteen digits.
      if (a.kind == FormatArg::Kind::Int && a.i >= INT32_MIN && a.i <= INT32_MAX) u &= 0xffffffffull;
      std::snprintf(buf, sizeof buf, kind == 'X' ? "%0*llX" : "%0*llx", prec < 0 ? 1 : prec, u);
      return buf;
    }
    default:
      return a.ToString();
  }
}

}  // namespace

// Reads only the field that the constructor filled for this kind; Bool shares i with Int.
std::string FormatArg::ToString() const {
  switch (kind) {
    case Kind::Null:
      return "";
    case Kind::Bool:
      return i ? "True" : "False";
    case Kind::Int:
      return std::to_string(i);
    case Kind::UInt:
      return std::to_string(u);
    case Kind::Float:
      return ShortestDouble(d, true);
    case Kind::Double:
      return ShortestDouble(d, false);
    case Kind::Text:
      return s;
  }
  return "";
}

std::optional<std::string> LogUtils::Format(std::string_view str, const std::vector<FormatArg>& args,
                                            std::string* error) {
  // Sets the reason only on failure; after a success *error is unchanged.
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string out;
  out.reserve(str.size() + 16);
  size_t i = 0, n = str.size();
  while (i < n) {
    char ch = str[i];
    // The '}' that ends a placeholder never arrives here, because the loop jumps past it.
    // "{{{0}}}" with the argument 7 therefore reads as "{{", "{0}", "}}" and gives "{7}".
    if (ch == '}') {
      if (i + 1 < n && str[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return fail("unmatched '}' at " + std::to_string(i));
    }
    if (ch != '{') {
      out += ch;
      ++i;
      continue;
    }
    if (i + 1 < n && str[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    // The first '}' ends the placeholder, so a format cannot contain one.
    size_t close = str.find('}', i + 1);
    if (close == std::string_view::npos) return fail("unclosed '{' at " + std::to_string(i));
    std::string_view spec = str.substr(i + 1, close - i - 1);
    std::string_view fmt;
    // The format is cut off before the comma is looked for, so a comma inside it is not taken for
    // an alignment. "{1,-8:F2}" splits into index 1, alignment -8 and format "F2".
    if (size_t colon = spec.find(':'); colon != std::string_view::npos) {
      fmt = spec.substr(colon + 1);
      spec = spec.substr(0, colon);
    }
    int align = 0;
    if (size_t comma = spec.find(','); comma != std::string_view::npos) {
      std::string_view a = spec.substr(comma + 1);
      while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
      while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
      bool neg = !a.empty() && a.front() == '-';
      if (neg) a.remove_prefix(1);
      auto r = std::from_chars(a.data(), a.data() + a.size(), align);
      if (a.empty() || r.ec != std::errc() || r.ptr != a.data() + a.size() || align > 1000)
        return fail("bad alignment in placeholder at " + std::to_string(i));
      if (neg) align = -align;
      spec = spec.substr(0, comma);
    }
    while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
    size_t index = 0;
    // index is unsigned, so a minus sign is refused, and so is a leading space; trailing spaces
    // were dropped above.
    auto r = std::from_chars(spec.data(), spec.data() + spec.size(), index);
    if (spec.empty() || r.ec != std::errc() || r.ptr != spec.data() + spec.size())
      return fail("bad placeholder at " + std::to_string(i));
    // Only missing arguments are an error; surplus ones are ignored.
    if (index >= args.size())
      return fail("placeholder {" + std::to_string(index) + "} has no argument (" + std::to_string(args.size()) +
                  " given)");
    std::string text = FormatNumber(args[index], fmt);
    // The width counts bytes, not characters, and longer texts are never cut. With "ab", 5 pads on
    // the left and -5 on the right.
    size_t width = static_cast<size_t>(align < 0 ? -align : align);
    if (text.size() < width) {
      std::string pad(width - text.size(), ' ');
      text = align < 0 ? text + pad : pad + text;
    }
    // The argument's text is appended and not scanned again, so braces inside it stay literal.
    out += text;
    i = close + 1;
  }
  return out;
}

// LogInColor wraps the text before Format fills it; the added tags contain no braces, so the
// placeholders in str keep working.
std::string LogUtils::ColorWrap(std::string_view str, const engine::Color& color) {
  engine::Color32 c = color;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  std::string out = "<color=#";
  out += hex;
  out += ">";
  out += str;
  out += "</color>";
  return out;
}

std::string LogUtils::GetLogFormat(std::string_view str) {
  auto now = engine::Clock::Now();
  auto secs = std::chrono::system_clock::to_time_t(now);
  int64_t off = engine::Clock::UtcOffsetSeconds(now);
  // The offset is added first, so gmtime_r yields local time without using the C library's own
  // time zone.
  std::time_t local = secs + off;
  std::tm tm{};
  gmtime_r(&local, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // 09:05:03.007 in frame 1011 gives "9:5:3.7-12: ".
  std::string out = std::to_string(tm.tm_hour) + ":" + std::to_string(tm.tm_min) + ":" + std::to_string(tm.tm_sec) +
                    "." + std::to_string(ms) + "-" + std::to_string(engine::Time::frameCount() % 999) + ": ";
  out += str;
  return out;
}

std::string_view LogUtils::Source(const LogText& str) { return engine::LogSourceOf(str.where.file_name()); }

void LogUtils::Write(int level, std::string_view str, const std::vector<FormatArg>& args, std::string_view source) {
  std::string error;
  auto text = Format(str, args, &error);
  if (!text) {
    // The raw text is joined on, not formatted again, so its bad braces cannot cause a second
    // failure.
    engine::Debug::LogFrom(engine::LogType::Error, "LogUtils: format error (" + error + ") in: " + std::string(str),
                           source);
    return;
  }
  // Any level other than 0 and 1 is logged as an error.
  engine::Debug::LogFrom(level == 0   ? engine::LogType::Log
                         : level == 1 ? engine::LogType::Warning
                                      : engine::LogType::Error,
                         *text, source);
}

}  // namespace emberlyn
