#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace emberlyn {

class EncryptUtils {
 public:
  // MD5 of the file as 32 lowercase hex digits; nullopt (and an error line) on failure.
  static std::optional<std::string> GetFileMd5(const std::string& fileNme);
  static std::string HashToMD5Hex(std::string_view sourceStr);
  // The login password code; throws std::invalid_argument for a null password or key.
  static std::string EncodePwd(std::optional<std::string_view> pwd, std::optional<std::string_view> key);
  static std::string EncodeBase64(std::string_view source);
  static std::string DecodeBase64(std::string_view source);  // throws Base64Error
  // AES-ECB/PKCS7 with the key's UTF-8 bytes (16, 24 or 32); Base64 text. Errors are
  // logged and give nullopt.
  static std::optional<std::string> EncryptStr(std::optional<std::string_view> value,
                                               std::optional<std::string_view> key);
  static std::optional<std::string> DecryptStr(std::optional<std::string_view> value,
                                               std::optional<std::string_view> key);
};

}  // namespace emberlyn
