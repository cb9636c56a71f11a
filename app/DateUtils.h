#pragma once
// Unix time helpers. Stamps are seconds since 1970-01-01 00:00:00 UTC, from the UTC clock; the text
// forms show local time ("yyyy-MM-dd HH:mm:ss") in the device's time zone.
#include <chrono>
#include <cstdint>
#include <string>

namespace emberlyn {

using DateTime = std::chrono::system_clock::time_point;

class DateUtils {
 public:
  // 1970-01-01 00:00:00 UTC: stamps count from this instant.
  static constexpr DateTime _UnixStartTime{};
  // Ticks (100-nanosecond units since 0001-01-01 00:00:00) of 1970-01-01 00:00:00 UTC.
  static constexpr int64_t _Epoch = 621355968000000000;
  // Ticks of an instant.
  static int64_t ToTicks(DateTime dateTime);

  static DateTime UnixStampToDate(double timeStamp);
  static std::string GetUnixStampDateStr(double timeStamp);
  // Seconds (with fraction) since the epoch; 0 when not after it.
  static double DateToUnixStamp(DateTime dateTime);
  static double GetUnixStampNow();
  static std::string GetCurDateTimeStr();
  static int64_t GetNowSeconds();  // whole Unix seconds
  static int64_t ClientNow();      // whole Unix milliseconds
  // Local date-time text of an instant.
  static std::string ToLocalText(DateTime dateTime);
  // A local calendar date-time (as the device shows it) to an instant.
  static DateTime FromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
};

}  // namespace emberlyn
