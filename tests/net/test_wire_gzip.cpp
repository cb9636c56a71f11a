/*
 * Checks gzip packing by compressing known bytes, then inflating them whole, damaged, size-limited
 * or behind a prefix. Two ways of failing are compared: Inflate returns false and fills an error
 * text, while Decompress throws GzipError. The last test passes text through gzip and Base64
 * together and expects the same text back.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/Base64.h"
#include "net/GzipUtils.h"

namespace {
using emberlyn::Bytes;
using emberlyn::GzipError;
using emberlyn::GzipUtils;

// A fixed seed makes the bytes the same on each run, so a failing size can be reproduced.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

TEST(WireGzip, RoundTripsSizes) {
  for (size_t n : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(70000)}) {
    // Random bytes barely shrink while a run of 'a' shrinks a lot, so each size covers both
    // extremes; at 0 both inputs are empty.
    for (const Bytes& raw : {Random(n, uint32_t(n)), Bytes(n, 'a')}) {
      Bytes z = GzipUtils::Compress(raw);
      EXPECT_TRUE(GzipUtils::HasGzipMagic(z));
      EXPECT_EQ(GzipUtils::Decompress(z, 0), raw) << n;
      Bytes out;
      EXPECT_TRUE(GzipUtils::Inflate(z, out));
      EXPECT_EQ(out, raw);
    }
  }
}

TEST(WireGzip, OutputLimitStopsInflating) {
  const Bytes raw(1 << 20, 0);  // 1 MiB of zeros: about 1 KiB compressed
  Bytes z = GzipUtils::Compress(raw);
  ASSERT_LT(z.size(), 4096u);
  struct Case {
    size_t limit;
    // The limit is inclusive: exactly raw.size() passes and one byte less fails.
    bool ok;
  } cases[] = {{0, false}, {1000, false}, {raw.size() - 1, false}, {raw.size(), true}, {raw.size() + 1, true}};
  for (const auto& c : cases) {
    Bytes out;
    std::string err;
    EXPECT_EQ(GzipUtils::Inflate(z, out, c.limit, &err), c.ok) << c.limit;
    if (c.ok) {
      EXPECT_EQ(out.size(), raw.size());
    } else {
      // A refused inflate must leave no partial output behind.
      EXPECT_TRUE(out.empty());
      EXPECT_NE(err.find("limit"), std::string::npos) << err;
    }
  }
  EXPECT_THROW(GzipUtils::Decompress(z, 0, 4096), GzipError);
  // An empty member inflates to nothing even with a zero limit.
  Bytes out;
  EXPECT_TRUE(GzipUtils::Inflate(GzipUtils::Compress({}), out, 0));
}

TEST(WireGzip, DamagedStreamsFail) {
  Bytes z = GzipUtils::Compress(Random(5000, 7));
  Bytes crc = z;
  // A gzip member ends with a 4-byte CRC and a 4-byte length, both little-endian, so size() - 8 is
  // the first CRC byte.
  crc[crc.size() - 8] ^= 0x55;
  Bytes len = z;
  // This is the top length byte; flipping its low bit turns 5000 into 5000 + 16777216.
  len[len.size() - 1] ^= 0x01;
  Bytes notGzip = {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0};
  Bytes body = z;
  body[20] ^= 0xFF;
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {{"empty", {}},
               {"header only", Bytes(z.begin(), z.begin() + 10)},
               {"truncated", Bytes(z.begin(), z.end() - 9)},
               {"crc", crc},
               {"length", len},
               {"not gzip", notGzip}};
  for (const auto& c : cases) {
    Bytes out;
    std::string err;
    EXPECT_FALSE(GzipUtils::Inflate(c.data, out, GzipUtils::kDefaultMaxOutput, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
    EXPECT_THROW(GzipUtils::Decompress(c.data, 0), GzipError) << c.name;
  }
  Bytes out;
  // Flipped deflate data is rejected one way or another (bad code or CRC).
  EXPECT_FALSE(GzipUtils::Inflate(body, out));
}

TEST(WireGzip, StartIndexSkipsPrefix) {
  Bytes raw = Random(300, 3);
  Bytes z = GzipUtils::Compress(raw);
  Bytes prefixed = {'X', 'Y', 'Z'};
  prefixed.insert(prefixed.end(), z.begin(), z.end());
  EXPECT_EQ(GzipUtils::Decompress(prefixed, 3), raw);
  ::testing::internal::CaptureStdout();
  // Read from index 0, the data starts with "XYZ" instead of the gzip magic, and the failure is
  // also printed to stdout.
  EXPECT_THROW(GzipUtils::Decompress(prefixed, 0), GzipError);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("GzipUtils.Decompress: "), std::string::npos);
  EXPECT_THROW(GzipUtils::Decompress(prefixed, -1), GzipError);
  EXPECT_THROW(GzipUtils::Decompress(prefixed, int32_t(prefixed.size()) + 1), GzipError);
}

TEST(WireGzip, Base64Strings) {
  EXPECT_EQ(GzipUtils::GZipCompressString(""), "");
  EXPECT_EQ(GzipUtils::GZipCompressString(std::nullopt), "");
  EXPECT_EQ(GzipUtils::DecompressString("", 0), "");
  EXPECT_EQ(GzipUtils::DecompressString(std::nullopt, 0), "");
  for (std::string s : {std::string("a"), std::string("你好，世界 hello"), std::string(10000, 'q')}) {
    std::string z = GzipUtils::GZipCompressString(s);
    EXPECT_EQ(z.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(GzipUtils::DecompressString(z, 0), s);
  }
  // Text that is not Base64 fails before any inflating, hence Base64Error and not GzipError.
  EXPECT_THROW(GzipUtils::DecompressString("!!!!", 0), emberlyn::Base64Error);
}

}  // namespace
