/*
 * Checks the byte stream under the binary archive: how its storage grows, who owns it, and how
 * position and length react to seeks, resets and sizes that are out of range. A write stream keeps
 * its storage across Flush and ResetStream, so the tests make sure that old bytes cannot show up
 * in a later result. Read mode works on the caller's buffer until something is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "serialize/CSerialize.h"
#include "serialize/CSerialzieStream.h"

using emberlyn::CSerialize;
using emberlyn::CSerialzieStream;
using emberlyn::SerializeType;
using Origin = CSerialzieStream::SeekOrigin;

TEST(StreamTest, GrowthRule) {
  struct Case {
    std::vector<int> writes;
    std::vector<int> caps;
  };
  // Totals of the second row are 4096, 4097, 8193, 12289 and 16385; after the first write, storage
  // grows at 4097 and at 12289 and has room for the others. The last row starts above 4096 and
  // gets 8192, the next multiple of 4096.
  const Case cases[] = {
      {{1}, {4096}},
      {{4096, 1, 4096, 4096, 4096}, {4096, 12288, 12288, 28672, 28672}},
      {{5000}, {8192}},
  };
  for (const auto& c : cases) {
    CSerialzieStream s(SerializeType::write);
    std::vector<int> caps;
    for (int n : c.writes) {
      std::vector<uint8_t> bytes(static_cast<size_t>(n), 1);
      s.Write(bytes.data(), 0, n);
      caps.push_back(s.capacity());
    }
    EXPECT_EQ(caps, c.caps);
  }
}

TEST(StreamTest, ReadArchiveSharesButNeverWritesCallerBuffer) {
  std::vector<uint8_t> buf(10, 0);
  CSerialize ar(SerializeType::read, buf);
  EXPECT_EQ(ar.stream().Length(), 10);
  EXPECT_EQ(ar.stream().capacity(), 10);
  buf[0] = 5;
  EXPECT_EQ(ar.ReadByte(0), 5);  // read in place

  // Writing through a read archive makes a private copy first.
  ar.stream().Write(reinterpret_cast<const uint8_t*>("\x7F"), 0, 1);
  EXPECT_EQ(buf[1], 0);
  // The write went to index 1, where the ReadByte above had left the position, so stepping back to
  // 1 reads it from the private copy.
  ar.stream().SetPosition(1);
  EXPECT_EQ(ar.ReadByte(0), 0x7F);
  buf[2] = 9;
  EXPECT_EQ(ar.ReadByte(0), 0);  // no longer shared

  std::vector<uint8_t> src{1, 2, 3};
  CSerialize w(SerializeType::write, src);
  src[0] = 9;
  EXPECT_EQ(w.GetBuffer()[0], 1);
}

TEST(StreamTest, SeekSetLengthAndRead) {
  std::vector<uint8_t> ten(10, 1);
  CSerialzieStream s(SerializeType::read, ten.data(), 10);
  EXPECT_EQ(s.Seek(-3, Origin::End), 7);
  EXPECT_EQ(s.Seek(20, Origin::Begin), 10);
  EXPECT_EQ(s.Seek(-5, Origin::Begin), 0);
  EXPECT_EQ(s.Seek(4, Origin::Current), 4);
  EXPECT_EQ(s.Seek(100, static_cast<Origin>(7)), 4);
  // 4 + INT64_MAX does not fit in int64; the result is still the end, 10.
  EXPECT_EQ(s.Seek(INT64_MAX, Origin::Current), 10);
  uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(s.Read(out, 0, 4), 0);
  s.Seek(8, Origin::Begin);
  EXPECT_EQ(s.Read(out, 1, 4), 2);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[3], 0);

  CSerialzieStream w(SerializeType::write);
  w.reserve(16);
  w.Write(ten.data(), 0, 4);
  EXPECT_EQ(w.Seek(8, Origin::Begin), 8);
  EXPECT_EQ(w.Length(), 8);
  // A length beyond the reserved 16 bytes is cut to the capacity instead of making the storage
  // grow.
  w.SetLength(100);
  EXPECT_EQ(w.Length(), 16);
  w.SetLength(-1);
  EXPECT_EQ(w.Length(), 0);
  EXPECT_EQ(w.Position(), 0);
}

// Storage is reused after a reset; a gap opened by seeking past the data must read as zeros.
TEST(StreamTest, SeekPastDataZeroFillsGap) {
  CSerialzieStream w(SerializeType::write);
  std::vector<uint8_t> junk(32, 0xAB);
  w.Write(junk.data(), 0, 32);
  w.ResetStream(SerializeType::write);
  // Covers bytes 0 to 3 of the old 0xAB data; the next int lands at 16 to 19, so 4 to 15 still
  // held 0xAB and must be cleared.
  w.WriteInt(int32_t{1});
  w.Seek(16, Origin::Begin);
  w.WriteInt(int32_t{2});
  ASSERT_EQ(w.Length(), 20);
  auto b = w.GetBuffer();
  for (int i = 4; i < 16; ++i) EXPECT_EQ(b[i], 0) << i;
  w.ResetStream(SerializeType::write);
  w.SetLength(8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.GetBuffer()[i], 0) << i;
}

// Grown storage is not cleared ahead of the writes; every way of exposing bytes past the data
// (a seek, a longer length, a write after a gap) must still show zeros there.
TEST(StreamTest, GrownStorageShowsZerosWhereverAGapOpens) {
  struct Case {
    const char* what;
    void (*open)(CSerialzieStream&);
    int64_t from, to;  // expected zeros in [from, to)
  };
  const Case cases[] = {
      {"seek past the data", [](CSerialzieStream& w) { w.Seek(5000, Origin::Begin); }, 1, 5000},
      {"longer length", [](CSerialzieStream& w) { w.SetLength(9000); }, 1, 9000},
      {"write after a gap",
       [](CSerialzieStream& w) {
         w.Seek(3000, Origin::Begin);
         w.WriteInt(int32_t{7});
       },
       1, 3000},
  };
  for (const auto& c : cases) {
    CSerialzieStream w(SerializeType::write);
    w.WriteInt(uint8_t{0xFF});
    // 16384 is more than any case needs, so the storage does not have to move again while the gap
    // opens.
    w.reserve(1 << 14);  // fresh storage, copied data only
    c.open(w);
    auto b = w.GetBuffer();
    ASSERT_GE(w.Length(), c.to) << c.what;
    EXPECT_EQ(b[0], 0xFF) << c.what;
    for (int64_t i = c.from; i < c.to; ++i) ASSERT_EQ(b[i], 0) << c.what << " at " << i;
  }
}

TEST(StreamTest, SizesThatDoNotFitThrowLengthError) {
  CSerialzieStream w(SerializeType::write);
  w.WriteInt(uint8_t{1});
  uint8_t byte = 0;
  // 1 + 2147483647 is out of int32 range. The check has to come before any copying, as the source
  // is a single byte.
  EXPECT_THROW(w.Write(&byte, 0, INT32_MAX), std::length_error);
  EXPECT_EQ(w.capacity(), 4096);  // nothing reallocated
  EXPECT_THROW(w.reserve(int64_t{1} << 32), std::length_error);
  EXPECT_THROW(w.WriteStringUTF32("a", INT32_MAX), std::length_error);
  EXPECT_EQ(w.Length(), 1);
}

TEST(StreamTest, FlushAndResetKeepStorage) {
  CSerialzieStream w(SerializeType::write);
  w.WriteInt(int64_t{5});
  EXPECT_EQ(w.GetBufferSize(), 8);
  w.Flush();
  EXPECT_EQ(w.GetBufferSize(), 0);
  EXPECT_EQ(w.Length(), 0);
  EXPECT_EQ(w.capacity(), 4096);
  EXPECT_TRUE(w.CanWrite());
  EXPECT_FALSE(w.CanRead());
  EXPECT_TRUE(w.CanSeek());
  w.ResetStream(SerializeType::read);
  EXPECT_TRUE(w.CanRead());
  EXPECT_EQ(w.capacity(), 4096);

  uint8_t src[3] = {1, 2, 3}, dst[5] = {0, 0, 0, 0, 0};
  CSerialzieStream::CopyArray(src, 1, dst, 2, 2);
  EXPECT_EQ(dst[2], 2);
  EXPECT_EQ(dst[3], 3);

  std::vector<uint8_t> le{1, 2, 3, 4};
  CSerialzieStream swap(SerializeType::write, le.data(), 4);
  // Reverses the four bytes at offset 0, from 1 2 3 4 to 4 3 2 1. Reversing three of them
  // afterwards would put 2 in front, so the 4 below shows that width 3 does nothing.
  swap.swap_int(4, 0);
  EXPECT_EQ(swap.GetBuffer()[0], 4);
  swap.swap_int(3, 0);  // other widths: nothing
  EXPECT_EQ(swap.GetBuffer()[0], 4);
}

TEST(StreamTest, SharedArchives) {
  std::vector<uint8_t> data{7, 0, 0, 0};
  CSerialize& r = CSerialize::ReadStream(data.data(), 4);
  EXPECT_TRUE(r.IsLoading());
  EXPECT_EQ(r.ReadInt32(0), 7);
  // Both calls hand out the same object, so a reference kept from an earlier call sees whatever
  // the latest one set up.
  EXPECT_EQ(&r, &CSerialize::ReadStream(data.data(), 4));

  CSerialize& w = CSerialize::WriteStream();
  w.Write(int32_t{3});
  EXPECT_EQ(w.GetBufferSize(), 4);
  // Asking again empties the shared archive; bytes still needed must be copied out before this
  // call.
  CSerialize& again = CSerialize::WriteStream();
  EXPECT_EQ(&w, &again);
  EXPECT_EQ(again.GetBufferSize(), 0);
  EXPECT_EQ(again.GetVersion(), 0);
}

TEST(StreamTest, WritingBytesOfItsOwnStorageSurvivesGrowth) {
  // 4000 bytes fill most of the first 4096; writing them again needs a larger storage, while the
  // source is the old one.
  CSerialzieStream s(SerializeType::write);
  std::vector<uint8_t> pattern(4000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
  s.Write(pattern.data(), 0, static_cast<int64_t>(pattern.size()));
  ASSERT_EQ(4096, s.capacity());
  // 4000 + 4000 exceeds 4096, and the source pointer points into the old storage, which therefore
  // has to stay alive until its bytes are copied.
  s.Write(s.GetBuffer().data(), 0, 4000);
  ASSERT_GT(s.capacity(), 4096);
  auto b = s.GetBuffer();
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), b.begin()));
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), b.begin() + 4000));
}
