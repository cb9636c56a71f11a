#pragma once
// Identifiers and the resident identity number check.
#include <cstdint>
#include <string>

namespace emberlyn {

class IdUtils {
 public:
  static uint32_t GetNewUintId();   // first eight hex digits of a new random GUID
  static std::string GetNewGuid();  // 32 lower-case hex digits, no hyphens
  // (Unix seconds << 16) | counter; the counter is 16 bits, wraps, and the first id uses 1.
  static int64_t GenerateId();
  // Validity of an 18-character PRC resident identity number (check character ISO 7064 MOD 11-2) and
  // whether the holder is an adult: born at least 18 calendar years ago (birth date + 18 years <= today,
  // local date). Birth dates in the future, or before 1920, are invalid.
  static bool CheckIDCard(const std::string& idNumber, bool& isMature);
  static void ResetCounterForTests() { _value = 0; }

 private:
  static inline uint16_t _value = 0;
};

}  // namespace emberlyn
