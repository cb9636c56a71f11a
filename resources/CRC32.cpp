/*
 * Computes CRC-32 values, either in one call through Compute or piece by piece through HashCore;
 * both end in CalculateHash. The default polynomial goes to the engine's CRC routine, while
 * another one gets a 256-entry table. The object keeps the uncomplemented register between pieces,
 * so Initialize must run before a new, unrelated message.
 */
#include "resources/CRC32.h"

#include <bit>
#include <stdexcept>

#include "engine/core/Crc32.h"

namespace vorn {

CRC32::CRC32() : CRC32(DefaultPolynomial, DefaultSeed) {}

CRC32::CRC32(uint32_t polynomial, uint32_t seed) : polynomial_(polynomial), seed_(seed) {
  if constexpr (std::endian::native == std::endian::big)
    throw std::runtime_error("Not supported on Big Endian processors");
  zlib_ = polynomial == DefaultPolynomial;
  if (!zlib_) ownTable_ = BuildTable(polynomial);
  hash_ = seed_;
}

void CRC32::Initialize() { hash_ = seed_; }

void CRC32::HashCore(const void* data, size_t size) {
  // CalculateHash returns the complemented value, so the outer ~ restores the register for the
  // next piece.
  hash_ = ~CalculateHash(zlib_ ? nullptr : &ownTable_, zlib_, hash_, data, size);
}

std::array<uint8_t, 4> CRC32::HashFinal() {
  uint32_t v = ~hash_;
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

uint32_t CRC32::Compute(const void* data, size_t size) { return Compute(DefaultPolynomial, DefaultSeed, data, size); }

uint32_t CRC32::Compute(uint32_t seed, const void* data, size_t size) {
  return Compute(DefaultPolynomial, seed, data, size);
}

uint32_t CRC32::Compute(uint32_t polynomial, uint32_t seed, const void* data, size_t size) {
  if (polynomial == DefaultPolynomial) return CalculateHash(nullptr, true, seed, data, size);
  auto table = BuildTable(polynomial);
  return CalculateHash(&table, false, seed, data, size);
}

std::array<uint32_t, 256> CRC32::BuildTable(uint32_t polynomial) {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t e = i;
    // Bits leave at the low end: for i = 128 seven plain shifts give 1 and the eighth gives the
    // polynomial itself.
    for (int j = 0; j < 8; ++j) e = (e & 1) ? (e >> 1) ^ polynomial : e >> 1;
    t[i] = e;
  }
  return t;
}

// Runs the register from seed over data and returns the finished (complemented) value.
uint32_t CRC32::CalculateHash(const std::array<uint32_t, 256>* table, bool zlib, uint32_t seed, const void* data,
                              size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (zlib) {
    // The zlib convention keeps the complemented register between calls.
    return engine::Crc32(~seed, p, size);
  }
  uint32_t r = seed;
  // With size 0 the loop is skipped and ~seed comes back.
  for (size_t i = 0; i < size; ++i) r = (*table)[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return ~r;
}

std::string Crc32Text(uint32_t crc) {
  static const char* hex = "0123456789abcdef";
  std::string s(8, '0');
  // Filling from the right keeps leading zeros: 0x1F gives "0000001f".
  for (int i = 7; i >= 0; --i) {
    s[i] = hex[crc & 0xF];
    crc >>= 4;
  }
  return s;
}

}  // namespace vorn
