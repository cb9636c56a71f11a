#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "net/Bytes.h"

namespace emberlyn {

class MD5Utils {
 public:
  // MD5 of the bytes as 32 lowercase hex digits.
  static std::string Encrypt(ByteView buffer);
  static std::array<uint8_t, 16> Digest(ByteView buffer);
  static std::string ToHex(ByteView bytes);
};

}  // namespace emberlyn
