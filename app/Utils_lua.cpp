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

DateTime FromSeconds(double s) {
  return DateTime(std::chrono::duration_cast<DateTime::duration>(std::chrono::duration<double>(s)));
}
double ToSeconds(DateTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// IsNull(o): nil, a destroyed engine object, or a released value.
int IsNull(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua::Box* box = lua::ToBox(L, 1);
  lua_pushboolean(L, box && !box->holder->get());
  return 1;
}
}  // namespace

void RegisterUtilsBindings(lua::Binder& b) {
  b.Class<DateUtils>("DateUtils")
      .StaticFunction("UnixStampToDate",
                      [](Stamp s) { return ToSeconds(DateUtils::UnixStampToDate(s)); })
      .StaticFunction("GetUnixStampDateStr",
                      [](Stamp s) { return DateUtils::GetUnixStampDateStr(s); })
      .StaticFunction("DateToUnixStamp", [](Stamp s) { return DateUtils::DateToUnixStamp(FromSeconds(s)); })
      .StaticFunction("GetUnixStampNow", &DateUtils::GetUnixStampNow)
      .StaticFunction("GetCurDateTimeStr", &DateUtils::GetCurDateTimeStr)
      .StaticFunction("GetNowSeconds", &DateUtils::GetNowSeconds)
      .StaticFunction("ClientNow", &DateUtils::ClientNow);
  b.Class<IdUtils>("IdUtils")
      .StaticFunction("GetNewUintId", &IdUtils::GetNewUintId)
      .StaticFunction("GetNewGuid", &IdUtils::GetNewGuid)
      .StaticFunction("GenerateId", &IdUtils::GenerateId)
      // valid, isMature = IdUtils.CheckIDCard(number)
      .StaticFunction("CheckIDCard", [](const std::string& id) {
        bool mature = false;
        bool ok = IdUtils::CheckIDCard(id, mature);
        return std::make_tuple(ok, mature);
      });
  b.Class<StringUtils>("StringUtils")
      .StaticFunction("ContainChineseMark", [](std::optional<std::string> s) {
        return s && StringUtils::ContainChineseMark(*s);
      })
      .StaticFunction("ContainEmoj", [](std::optional<std::string> s) { return s && StringUtils::ContainEmoj(*s); })
      .StaticFunction("IsChinese", [](std::optional<std::string> s) { return s && StringUtils::IsChinese(*s); })
      .StaticFunction("ParseDictionary", [](const std::string& s) { return StringUtils::ParseDictionary(s); });
  b.Class<MathUtils>("MathUtils").StaticFunction("Truncate", &MathUtils::Truncate);
  b.Class<RandomHelper>("RandomHelper").StaticFunction("RangeInt", &RandomHelper::RangeInt);
  b.Class<EngineObjExtention>("EngineObjExtention").RawStaticFunction("IsNull", &IsNull);
}

}  // namespace emberlyn
