/*
 * Hashes bytes with OpenSSL's one-shot MD5 and renders bytes as hex; Encrypt chains the two. A
 * digest that fails or has the wrong length throws.
 */
#include "net/MD5Utils.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace emberlyn {

std::array<uint8_t, 16> MD5Utils::Digest(ByteView buffer) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  if (EVP_Digest(buffer.data(), buffer.size(), out.data(), &len, EVP_md5(), nullptr) != 1 || len != out.size())
    throw std::runtime_error("MD5 digest failed");
  return out;
}

std::string MD5Utils::ToHex(ByteView bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(bytes.size() * 2, '0');
  // The high half of each byte comes first: 0x3F becomes "3f".
  for (size_t i = 0; i < bytes.size(); ++i) {
    s[2 * i] = kHex[bytes[i] >> 4];
    s[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return s;
}

std::string MD5Utils::Encrypt(ByteView buffer) {
  auto d = Digest(buffer);
  return ToHex(d);
}

}  // namespace emberlyn
