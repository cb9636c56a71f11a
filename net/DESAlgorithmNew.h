#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Bytes.h"

namespace emberlyn {

// The DES block cipher with two switches: the bit order of bytes (and of S-box outputs)
// and the final swap of the halves. Standard DES is {msbFirst=true, swapHalves=true};
// the login password variant is {false, false}.
class DesCore {
 public:
  struct Options {
    bool msbFirst = false;
    bool swapHalves = false;
  };
  DesCore() = default;
  explicit DesCore(Options options) : options_(options) {}

  // Uses the first 8 bytes of the key; missing bytes are 0.
  void SetKey(ByteView key);
  void EncryptBlock(uint8_t* block8) const { Crypt(block8, false); }
  void DecryptBlock(uint8_t* block8) const { Crypt(block8, true); }

 private:
  void Crypt(uint8_t* block8, bool decrypt) const;
  uint32_t F(uint32_t half, const std::array<uint8_t, 48>& key) const;
  Options options_;
  std::array<std::array<uint8_t, 48>, 16> subKey_{};
};

// Checked array copies and the unsigned shift used by the cipher.
class DesCopy {
 public:
  // Throws std::invalid_argument for a negative index/count or a too short array.
  template <class T>
  static void Copy(const std::vector<T>& src, int32_t srcIndex, std::vector<T>& dst, int32_t dstIndex, int32_t count);
  static int32_t MoveByte(int32_t value, int32_t pos);
};

// Password cipher of the login action: the DES variant above in ECB mode over the
// UTF-16LE bytes of the password (zero-padded to 8), written as letters and digits
// with every other byte as "%HH".
class DESAlgorithmNew {
 public:
  static constexpr const char* HEXCODE = "0123456789ABCDEF";
  static constexpr int ENCRYPT = 0;
  static constexpr int DECRYPT = 1;

  // Both throw std::invalid_argument for a null password or key; DecodePwd also for a
  // cut-off escape or a length that is not a multiple of 8.
  std::string EncodePwd(std::optional<std::string_view> sourcePwd, std::optional<std::string_view> securityKey);
  std::string DecodePwd(std::optional<std::string_view> pwd, std::optional<std::string_view> securityKey);

  std::string encode(std::string_view key, ByteView dataIn);
  Bytes decode(std::string_view key, std::string_view data);
  // Plain-text replacement, left to right, continuing behind each replacement.
  static std::string replaceAll(std::string_view src, std::string_view regex, std::string_view replacement);

  // Text <-> UTF-16LE (invalid sequences become U+FFFD).
  static Bytes Utf8ToUtf16Le(std::string_view text);
  static std::string Utf16LeToUtf8(ByteView bytes);

 private:
  DesCore core_{};
};

}  // namespace emberlyn
