#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Hash helpers of the resource side. Hash texts compare ignoring case.
class Utility {
 public:
  // CRC-32 text (8 lower-case hex digits) of a stream from its current position to its end.
  static std::string GetCRC32Hash(std::istream& stream);
  static std::string GetCRC32Hash(const std::vector<uint8_t>& bytes);
  static std::string GetCRC32Hash(std::string_view text);  // of its UTF-8 bytes
  // CRC-32 text of a whole file; nullopt when it cannot be read.
  static std::optional<std::string> GetCRC32HashOfFile(const std::string& path);
  static uint32_t GetCrc(const std::vector<uint8_t>& bytes);
  // MD5 as 32 lower-case hex digits.
  static std::string GetMD5Hash(std::istream& stream);
  static std::string GetMD5Hash(std::string_view text);
  static bool VerifyCrc32Hash(std::string_view text, std::string_view hash);
  static bool VerifyMd5Hash(std::string_view text, std::string_view hash);
  static std::string ToHash(const uint8_t* bytes, size_t size);
  static std::string ToHash(const std::vector<uint8_t>& bytes) { return ToHash(bytes.data(), bytes.size()); }
};

}  // namespace vorn
