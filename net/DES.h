#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "net/Bytes.h"

namespace emberlyn {

// Standard DES-CBC with PKCS7 padding. The key and IV are process-wide and start unset:
// callers supply them (a deployment setting); there is no built-in key.
class DES {
 public:
  static std::string StringKey();
  static void SetStringKey(std::string_view key);  // throws std::invalid_argument unless 8 bytes
  static Bytes ByteKey();
  static void SetByteKey(ByteView key);  // same rule
  static Bytes IV();
  static void SetIV(ByteView iv);  // same rule
  static void ClearKeyAndIV();

  // nullopt when an argument is missing; throws std::invalid_argument for a key or IV
  // that is not 8 bytes.
  static std::optional<Bytes> Encrypt(std::optional<ByteView> key, std::optional<ByteView> iv,
                                      std::optional<std::string_view> input);
  static std::optional<Bytes> Encrypt(std::string_view input);
  static std::optional<Bytes> Encrypt(ByteView input);
  static std::optional<Bytes> Encrypt(std::string_view key, std::string_view input);

  // Also throws std::runtime_error for bad padding or a partial block.
  static std::optional<std::string> Decrypt(std::optional<ByteView> key, std::optional<ByteView> iv,
                                            std::optional<ByteView> input);
  static std::optional<std::string> Decrypt(ByteView input);
  static std::optional<std::string> Decrypt(std::string_view key, ByteView input);

  static std::optional<std::string> EncryptString(std::string_view input);
};

}  // namespace emberlyn
