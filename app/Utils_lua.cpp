// Small helpers for the scripts: DateUtils, IdUtils, StringUtils, MathUtils, RandomHelper and
// EngineObjExtention (StringBuilderCache and ListUtils are not offered). Date-times are Unix
// seconds on the script side.
#include <cmath>

#include "app/AppBindings.h"
#include "app/DateUtils.h"
#include "app/IdUtils.h"
#include "app/StringUtils.h"
#include "app/Utils.h"
#include "binder/Binder.h"

namespace emberlyn {

namespace {
// Unix seconds a script may hand over: the clock counts nanoseconds in 64 bits (about 292 years
// either side of 1970), so stamps beyond about the year 2255 are refused, not overflowed.
using Stamp = lua::Bounded<double, -9000000000LL, 9000000000LL>;

// Relies on its caller for the range, as the cast does not check for overflow. The Stamp limit of
// 9000000000 seconds is 9.0e18 nanoseconds, just under the 64-bit maximum of about 9.22e18.
DateTime FromSeconds(double s) {
  return DateTime(std::chrono::duration_cast<DateTime::duration>(std::chrono::duration<double>(s)));
}
// A double near 1.7e9 seconds has steps of about 0.24 microseconds, so finer parts of the time are
// rounded away on the script side.
double ToSeconds(DateTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// IsNull(o): nil, a destroyed engine object, or a released value.
int IsNull(lua_State* L) {
  // Also covers a call without any argument. The return value 1 tells Lua that one result is on
  // the stack.
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  // A value for which ToBox gives null answers false. The check of box has to stay in front, since
  // holder is read through it.
  lua::Box* box = lua::ToBox(L, 1);
  lua_pushboolean(L, box && !box->holder->get());
  return 1;
}
}  // namespace

// Functions whose C++ signature already suits scripts are passed by address. Lambdas stand where
// something must be converted: stamps to and from DateTime, texts that may be nil, and a result
// handed back through a reference.
void RegisterUtilsBindings(lua::Binder& b) {
  // Scripts never hold a DateTime: UnixStampToDate turns its result back into seconds, and
  // DateToUnixStamp builds one from seconds just for the call. Taking Stamp instead of double
  // applies the range limit before either conversion runs, so a new function that accepts a time
  // should take Stamp too.
  b.Class<DateUtils>("DateUtils")
      .About(
          "Unix time helpers: stamps are seconds since 1970-01-01 00:00:00 UTC; the text forms show the device's local "
          "time as \"yyyy-MM-dd HH:mm:ss\".")
      .StaticFunction("UnixStampToDate", [](Stamp s) { return ToSeconds(DateUtils::UnixStampToDate(s)); })
      .Doc("The date-time of a Unix stamp, which scripts see as the same number of Unix seconds.", {"stamp"})
      .StaticFunction("GetUnixStampDateStr", [](Stamp s) { return DateUtils::GetUnixStampDateStr(s); })
      .Doc("The local time of a Unix stamp (seconds) as \"yyyy-MM-dd HH:mm:ss\".", {"stamp"})
      .StaticFunction("DateToUnixStamp", [](Stamp s) { return DateUtils::DateToUnixStamp(FromSeconds(s)); })
      .Doc(
          "The stamp in Unix seconds, or 0 for a moment not after 1970 (date-times are already Unix seconds for "
          "scripts).",
          {"stamp"})
      .StaticFunction("GetUnixStampNow", &DateUtils::GetUnixStampNow)
      .Doc("The current time in Unix seconds, with a fraction.")
      .StaticFunction("GetCurDateTimeStr", &DateUtils::GetCurDateTimeStr)
      .Doc("The current local time as \"yyyy-MM-dd HH:mm:ss\".")
      .StaticFunction("GetNowSeconds", &DateUtils::GetNowSeconds)
      .Doc("The current time in whole Unix seconds.")
      .StaticFunction("ClientNow", &DateUtils::ClientNow)
      .Doc("The current time in whole Unix milliseconds.");
  // The id functions take no arguments and are bound directly. CheckIDCard needs a lambda because
  // its second answer comes back through a bool reference, which a script has no way to pass.
  b.Class<IdUtils>("IdUtils")
      .About("Identifiers, and a check of resident identity numbers.")
      .StaticFunction("GetNewUintId", &IdUtils::GetNewUintId)
      .Doc("A new random 32-bit id (the first eight hex digits of a new GUID).")
      .StaticFunction("GetNewGuid", &IdUtils::GetNewGuid)
      .Doc("A new random GUID as 32 lower-case hex digits without hyphens.")
      .StaticFunction("GenerateId", &IdUtils::GenerateId)
      .Doc("A new id that grows over time: the Unix seconds shifted left by 16 bits, plus a 16-bit counter that wraps.")
      // valid, isMature = IdUtils.CheckIDCard(number)
      .StaticFunction("CheckIDCard",
                      [](const std::string& id) {
                        // Starts as false so that the second result is defined even if the check
                        // returns without setting it.
                        bool mature = false;
                        bool ok = IdUtils::CheckIDCard(id, mature);
                        return std::make_tuple(ok, mature);
                      })
      .Doc(
          "Checks an 18-character resident identity number (its check character and birth date); returns two booleans: "
          "whether it is valid, and whether the holder is at least 18 years old today. Birth dates in the future or "
          "before 1920 are invalid.",
          {"idNumber"});
  // The three tests take an optional so that nil arrives as an empty value; "s &&" then answers
  // false before *s is read. ParseDictionary takes a plain string and has no such answer for nil.
  // The lambdas' string parameters own the bytes that the string_view parameters of StringUtils
  // look at during the call.
  b.Class<StringUtils>("StringUtils")
      .About("Tests on UTF-8 texts and a small key-value parser.")
      .StaticFunction("ContainChineseMark",
                      [](std::optional<std::string> s) { return s && StringUtils::ContainChineseMark(*s); })
      .Doc(
          "True when the text holds a full-width punctuation mark (，。；？！：‘“”’【】（）￥) or a tilde; false for "
          "nil.",
          {"text"})
      .StaticFunction("ContainEmoj", [](std::optional<std::string> s) { return s && StringUtils::ContainEmoj(*s); })
      .Doc(
          "True when the text holds a character outside the basic plane (most emoji), U+FFFD, or bytes that are not "
          "valid UTF-8; false for nil or empty text.",
          {"text"})
      .StaticFunction("IsChinese", [](std::optional<std::string> s) { return s && StringUtils::IsChinese(*s); })
      .Doc(
          "Note the reading: true as soon as one character lies outside the CJK range U+4E00 to U+9FA5, false when "
          "every character lies inside it; false for nil or empty text.",
          {"text"})
      .StaticFunction("ParseDictionary", [](const std::string& s) { return StringUtils::ParseDictionary(s); })
      .Doc(
          "Parses \"key:value\" pieces separated by vertical-bar characters into a table of strings (each piece split "
          "at its first \":\", key and value trimmed, empty pieces dropped); a piece without \":\" or a repeated key "
          "is a script error.",
          {"text"});
  // Cutting toward zero matters for negative numbers: -1.239 with 2 decimals becomes -123.9, is
  // cut to -123 and gives -1.23, where rounding down would give -1.24.
  b.Class<MathUtils>("MathUtils")
      .About("Number helpers.")
      .StaticFunction("Truncate", &MathUtils::Truncate)
      .Doc(
          "Cuts `number` toward zero to `decimals` decimal places (1.239 with 2 gives 1.23); a negative count counts "
          "as 0.",
          {"number", "decimals"});
  // The upper limit is left out, so a die roll is RangeInt(1, 7), and a list of n entries counted
  // from 1 needs n + 1 as its max.
  b.Class<RandomHelper>("RandomHelper")
      .About("Random numbers from the engine's generator.")
      .StaticFunction("RangeInt", &RandomHelper::RangeInt)
      .Doc("A random whole number from `min` (included) up to `max` (excluded); `min` when `max` is not above it.",
           {"min", "max"});
  // Bound raw because IsNull reads the Lua stack itself: a missing object is a normal answer here,
  // not a bad argument. &IsNull names the function in the unnamed namespace above, not the
  // overloads in EngineObjExtention, which take C++ pointers and handles.
  b.Class<EngineObjExtention>("EngineObjExtention")
      .About("A check for scene objects and components that may have been destroyed.")
      .RawStaticFunction("IsNull", &IsNull)
      .Doc(
          "`(obj)`: true for nil, for a destroyed scene object or component, or a released value; false for anything "
          "alive.");
}

}  // namespace emberlyn
