// The folded CRC-32 against zlib's, over the lengths and offsets where folding changes path.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/core/Crc32.h"

namespace {

std::uint32_t Reference(std::uint32_t crc, const unsigned char* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

TEST(Crc32, MatchesZlibForEveryLengthOffsetAndSeed) {
  std::vector<unsigned char> bytes(5000);
  std::mt19937 rng(7);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  for (std::uint32_t seed : {0u, 0xcbf43926u, 0xffffffffu}) {
    for (std::size_t offset : {0, 1, 7, 15}) {
      // Around each step: the zlib-only short runs, the first fold, the 16-byte tail, whole lanes.
      for (std::size_t n = 0; n <= 1100; ++n) {
        const unsigned char* p = bytes.data() + offset;
        ASSERT_EQ(Reference(seed, p, n), engine::Crc32(seed, p, n)) << "n=" << n << " offset=" << offset;
      }
    }
  }
}

TEST(Crc32, KnownValuesAndPiecewiseEqualsWhole) {
  const char* nine = "123456789";
  EXPECT_EQ(0xcbf43926u, engine::Crc32(0, nine, 9));
  std::vector<unsigned char> zeros(1 << 20);
  std::vector<unsigned char> data(3 << 20);
  std::mt19937 rng(11);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  EXPECT_EQ(Reference(0, zeros.data(), zeros.size()), engine::Crc32(0, zeros.data(), zeros.size()));
  const std::uint32_t whole = engine::Crc32(0, data.data(), data.size());
  EXPECT_EQ(Reference(0, data.data(), data.size()), whole);
  // Uneven pieces, as a download's blocks arrive.
  const std::size_t pieces[] = {1, 63, 64, 65, 4096, 131071, 999};
  std::uint32_t crc = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; at < data.size(); ++i) {
    std::size_t piece = std::min(pieces[i % std::size(pieces)], data.size() - at);
    crc = engine::Crc32(crc, data.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(whole, crc);
}

}  // namespace
