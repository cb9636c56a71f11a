#include "app/IdUtils.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "app/DateUtils.h"
#include "engine/core/Time.h"
#include "engine/core/Engine.h"

namespace emberlyn {
namespace {
std::string RandomGuidHex() {
  // One generator for each thread, so no lock is needed.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  uint64_t hi = gen(), lo = gen();
  // Bits 12 to 15 form the 13th hex digit of the text. The top two bits of lo make the 17th digit
  // 8, 9, a or b.
  hi = (hi & 0xffffffffffff0fffull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3fffffffffffffffull) | 0x8000000000000000ull;  // variant 1
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
  return buf;
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : d[m - 1];
}
}  // namespace

uint32_t IdUtils::GetNewUintId() {
  return static_cast<uint32_t>(std::stoul(RandomGuidHex().substr(0, 8), nullptr, 16));
}

std::string IdUtils::GetNewGuid() { return RandomGuidHex(); }

int64_t IdUtils::GenerateId() {
  ++_value;
  // Seconds sit above the low 16 bits: 100 seconds and a counter of 3 give 6553603.
  return (DateUtils::GetNowSeconds() << 16) | static_cast<int64_t>(_value);
}

// isMature is set before the last two tests, so it can be true when the result is false; look at
// the result first.
bool IdUtils::CheckIDCard(const std::string& id, bool& isMature) {
  isMature = false;
  if (id.size() != 18) return false;
  // First 17: digits, not starting with 0.
  if (!AllDigits(id, 0, 17) || id[0] == '0') return false;
  char last = id[17];
  if (!((last >= '0' && last <= '9') || last == 'x' || last == 'X')) return false;
  // The x between codes stops matches across neighbours: 45 and 54 side by side would accept 55.
  static const std::string provinces =
      "11x22x35x44x53x12x23x36x45x54x13x31x37x46x61x14x32x41x50x62x15x33x42x51x63x21x34x43x52x64x65x71x81x82x91";
  if (provinces.find(id.substr(0, 2)) == std::string::npos) return false;
  int year = std::stoi(id.substr(6, 4)), month = std::stoi(id.substr(10, 2)), day = std::stoi(id.substr(12, 2));
  // The month is tested before DaysIn, which uses it as an array index.
  if (month < 1 || month > 12 || year < 1 || day < 1 || day > DaysIn(year, month)) return false;
  // Today's local date.
  auto now = engine::Clock::Now();
  std::time_t local = std::chrono::system_clock::to_time_t(now) + engine::Clock::UtcOffsetSeconds(now);
  std::tm tm{};
  gmtime_r(&local, &tm);
  int ty = tm.tm_year + 1900, tmon = tm.tm_mon + 1, td = tm.tm_mday;
  // Packs a date so that integer order is date order: 29 February 2004 becomes 20040229, and its
  // 18th birthday 20220301.
  auto key = [](int y, int m, int d) { return y * 10000 + m * 100 + d; };
  if (key(year, month, day) > key(ty, tmon, td)) return false;  // born in the future
  // Adult when the 18th birthday is today or earlier; a 29 February birthday falls on 1 March.
  int ay = year + 18, am = month, ad = day;
  if (am == 2 && ad == 29 && !IsLeap(ay)) {
    am = 3;
    ad = 1;
  }
  isMature = key(ay, am, ad) <= key(ty, tmon, td);
  if (year < 1920) return false;
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char* checks[11] = {"1", "0", "x", "9", "8", "7", "6", "5", "4", "3", "2"};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (id[static_cast<size_t>(i)] - '0') * weights[i];
  char lower = last == 'X' ? 'x' : last;
  // The remainder picks the expected character: a sum of 189 leaves 2 and calls for x, in either
  // case.
  return checks[sum % 11][0] == lower;
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::App, "IdUtils", &IdUtils::ResetCounterForTests);
}  // namespace

}  // namespace emberlyn
