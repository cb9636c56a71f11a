#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// CRC-32 (ISO-HDLC: the zlib/gzip/PNG one) in the hash-algorithm shape: Initialize, HashCore,
// HashFinal. The default polynomial runs on zlib; another polynomial uses its own table.
class CRC32 {
 public:
  static constexpr uint32_t DefaultPolynomial = 0xEDB88320u;
  static constexpr uint32_t DefaultSeed = 0xFFFFFFFFu;
  static constexpr int HashSize = 32;

  CRC32();
  CRC32(uint32_t polynomial, uint32_t seed);

  void Initialize();
  void HashCore(const void* data, size_t size);
  // The finished value as 4 bytes, most significant first.
  std::array<uint8_t, 4> HashFinal();
  uint32_t value() const { return ~hash_; }  // finished value of what was fed so far

  static uint32_t Compute(const void* data, size_t size);
  static uint32_t Compute(uint32_t seed, const void* data, size_t size);
  static uint32_t Compute(uint32_t polynomial, uint32_t seed, const void* data, size_t size);
  static uint32_t Compute(const std::vector<uint8_t>& buffer) { return Compute(buffer.data(), buffer.size()); }

 private:
  static std::array<uint32_t, 256> BuildTable(uint32_t polynomial);
  static uint32_t CalculateHash(const std::array<uint32_t, 256>* table, bool zlib, uint32_t seed, const void* data,
                                size_t size);

  uint32_t polynomial_;
  uint32_t seed_;
  std::array<uint32_t, 256> ownTable_{};  // only for a non-default polynomial
  bool zlib_;
  uint32_t hash_;  // running register (not complemented)
};

// Eight lower-case hex digits of a finished CRC-32 value ("123456789" -> "cbf43926").
std::string Crc32Text(uint32_t crc);

}  // namespace vorn
