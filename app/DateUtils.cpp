/*
 * Converts between instants, Unix stamps, 100-nanosecond ticks and local date-time text. Both the
 * current time and the zone offset come from engine::Clock, so results follow that clock. Local
 * text is made by adding the offset and then splitting the sum as if it were UTC; FromLocal takes
 * the offset away again.
 */
#include "app/DateUtils.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/core/Time.h"

namespace emberlyn {
using namespace std::chrono;

DateTime DateUtils::UnixStampToDate(double timeStamp) {
  return _UnixStartTime + duration_cast<system_clock::duration>(duration<double>(timeStamp));
}

std::string DateUtils::GetUnixStampDateStr(double timeStamp) { return ToLocalText(UnixStampToDate(timeStamp)); }

double DateUtils::DateToUnixStamp(DateTime dateTime) {
  double s = duration<double>(dateTime - _UnixStartTime).count();
  return s > 0 ? s : 0;
}

double DateUtils::GetUnixStampNow() { return DateToUnixStamp(engine::Clock::Now()); }

std::string DateUtils::GetCurDateTimeStr() { return ToLocalText(engine::Clock::Now()); }

int64_t DateUtils::ToTicks(DateTime dateTime) {
  using Ticks = duration<int64_t, std::ratio<1, 10000000>>;
  // One second after the epoch adds 10000000 ticks and gives 621355968010000000.
  return _Epoch + duration_cast<Ticks>(dateTime - _UnixStartTime).count();
}

int64_t DateUtils::GetNowSeconds() { return (ToTicks(engine::Clock::Now()) - _Epoch) / 10000000; }

int64_t DateUtils::ClientNow() { return (ToTicks(engine::Clock::Now()) - _Epoch) / 10000; }

std::string DateUtils::ToLocalText(DateTime t) {
  // Rounds down, not towards zero: half a second before 1970 gives -1 and shows as second 59.
  int64_t secs = static_cast<int64_t>(std::floor(duration<double>(t.time_since_epoch()).count()));
  std::time_t local = static_cast<std::time_t>(secs + engine::Clock::UtcOffsetSeconds(t));
  std::tm tm{};
  gmtime_r(&local, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

DateTime DateUtils::FromLocal(int year, int month, int day, int hour, int minute, int second) {
  auto ymd = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  auto asUtc = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  DateTime guess = time_point_cast<system_clock::duration>(asUtc);
  // Shift by the local offset at that instant (twice, for a change of offset in between).
  DateTime t = guess - seconds{engine::Clock::UtcOffsetSeconds(guess)};
  // Example: the offset goes from one to two hours at 01:00 UTC, and the local time is 01:30. The
  // guess, 01:30 UTC, has the new offset and gives 23:30 UTC; the offset there is one hour, so the
  // result is 00:30 UTC.
  return guess - seconds{engine::Clock::UtcOffsetSeconds(t)};
}

}  // namespace emberlyn
