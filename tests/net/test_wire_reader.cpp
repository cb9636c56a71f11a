/*
 * Builds binary packages and JSON replies in memory, pushes them into a NetReader and checks the
 * values, position, open records and log lines that result. Package writes the head and BodyReader
 * pushes it, so most tests start at body position 0. Two failures are kept apart: a read past the
 * body leaves the position alone, while a read past the open record moves it and still fails. The
 * final test runs the reader beside ModelReader on random input and compares both after each
 * operation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/DefaultHeadFormater.h"
#include "net/GzipUtils.h"
#include "net/NetReader.h"

namespace {
using emberlyn::Bytes;
using emberlyn::DefaultHeadFormater;
using emberlyn::NetReader;
using emberlyn::NetReadError;
using emberlyn::NetworkType;
using emberlyn::ResponseContentType;

// Builds little-endian test packages.
struct Pack {
  Bytes b;
  Pack& i8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // The multi-byte writers copy the value's bytes as they lie in memory, so the packages are
  // little-endian on a little-endian host.
  Pack& i16(uint16_t v) { return raw(&v, 2); }
  Pack& i32(int32_t v) { return raw(&v, 4); }
  Pack& i64(int64_t v) { return raw(&v, 8); }
  Pack& f32(float v) { return raw(&v, 4); }
  Pack& f64(double v) { return raw(&v, 8); }
  // The prefix counts bytes and not characters: "héllo" is written with length 6, as é takes two
  // bytes in UTF-8.
  Pack& str(const std::string& s) {
    i32(int32_t(s.size()));
    return text(s);
  }
  Pack& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Pack& raw(const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
};

// A whole package: head fields then body, total length filled in.
Bytes Package(int32_t status, int32_t msgId, const std::string& desc, int32_t actionId, const std::string& time,
              const Bytes& body) {
  Pack p;
  // The first field is a placeholder, because the total is known once the texts and the body have
  // been added.
  p.i32(0).i32(status).i32(msgId).str(desc).i32(actionId).str(time);
  p.b.insert(p.b.end(), body.begin(), body.end());
  int32_t n = int32_t(p.b.size());
  // The total counts its own four bytes. With empty texts the head is 24 bytes, so a 4-byte body
  // gives 28.
  std::memcpy(p.b.data(), &n, 4);
  return p.b;
}

std::shared_ptr<DefaultHeadFormater> Fmt() { return std::make_shared<DefaultHeadFormater>(); }

NetReader BodyReader(const Bytes& body, int32_t actionId = 0) {
  NetReader r(Fmt());
  // EXPECT and not ASSERT, since a fatal gtest assertion needs a function returning void.
  EXPECT_TRUE(r.PushNetStream(Package(0, 1, "", actionId, "", body), NetworkType::Socket, ResponseContentType::Stream));
  return r;
}

TEST(WireReader, WorkedExamplePackage) {
  // 0x1C is 28, the full size, and 0xE9, 3 is 1001 with the low byte first. The last four bytes
  // are the body.
  const Bytes pkg = {0x1C, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0xE9, 3, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(Package(0, 5, "", 1001, "", {7, 0, 0, 0}), pkg);
  NetReader r(Fmt());
  ASSERT_TRUE(r.PushNetStream(pkg, NetworkType::Socket, ResponseContentType::Stream));
  EXPECT_TRUE(r.Success());
  EXPECT_EQ(r.StatusCode(), 0);
  EXPECT_EQ(r.RmId(), 5);
  EXPECT_EQ(r.ActionId(), 1001);
  EXPECT_EQ(r.Description(), "");
  EXPECT_EQ(r.GetInt(), 7);
  // The position counts from the start of the body, not of the package, so one int gives 4 and not
  // 28.
  EXPECT_EQ(r.Position(), 4);
}

TEST(WireReader, HeadTextsAndStatus) {
  NetReader r(Fmt());
  ASSERT_TRUE(
      r.PushNetStream(Package(3, 9, "失败", 1008, "2024-01-01", {}), NetworkType::Http, ResponseContentType::Stream));
  // A push returns true when the head could be parsed; a nonzero status in that head then makes
  // Success() false.
  EXPECT_FALSE(r.Success());
  EXPECT_EQ(r.StatusCode(), 3);
  EXPECT_EQ(r.Description(), "失败");
  EXPECT_EQ(r.StrTime(), "2024-01-01");
  EXPECT_TRUE(r.Buffer().empty());
  // A body of zero bytes still counts as a body, unlike in a reader that was given no package.
  EXPECT_TRUE(r.HasBody());
}

TEST(WireReader, HeadOnlyPackageSucceedsWithEmptyBody) {
  NetReader r(Fmt());
  ASSERT_TRUE(r.PushNetStream(Package(0, 1, "", 1, "", {}), NetworkType::Socket, ResponseContentType::Stream));
  EXPECT_TRUE(r.Success());
  EXPECT_TRUE(r.Buffer().empty());
}

TEST(WireReader, LengthMismatchOrEmptyIsRejected) {
  Bytes pkg = Package(0, 5, "", 1001, "", {7, 0, 0, 0});
  // The low byte of the total comes first, so 28 becomes 27 while the data stays 28 bytes long.
  pkg[0] -= 1;  // one less than the length
  for (const Bytes& data : {pkg, Bytes{}}) {
    engine::LogCapture log;
    NetReader r(Fmt());
    EXPECT_FALSE(r.PushNetStream(data, NetworkType::Socket, ResponseContentType::Stream));
    // 10000 is also the status of a reader before any push, so a rejected package leaves no parsed
    // status behind.
    EXPECT_EQ(r.StatusCode(), 10000);
    EXPECT_FALSE(r.Success());
    EXPECT_EQ(r.ActionId(), 0);
    EXPECT_TRUE(r.Buffer().empty());
    EXPECT_TRUE(log.Contains(
        engine::LogType::Error,
        " Failed: NetReader's pushNetStream parse head error: buffer Length " + std::to_string(data.size())));
  }
}

TEST(WireReader, HeadFieldPastTheEndThrows) {
  // Apart from the 3-byte case, each total matches the real size, so the length check passes and a
  // later field has to fail. "description past end" claims 3 bytes and has 2. The huge lengths
  // would overflow a 32-bit sum of offset and length. These cases throw, whereas a wrong total
  // makes the push return false.
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"short total", {4, 0, 0}},
      {"no status", Pack().i32(4).b},
      {"huge description", Pack().i32(20).i32(0).i32(0).i32(0x7FFFFFFF).i32(0).b},
      {"description past end", Pack().i32(18).i32(0).i32(0).i32(3).i8('a').i8('b').b},
      {"no action id", Pack().i32(16).i32(0).i32(0).i32(-5).b},
      {"huge time", Pack().i32(24).i32(0).i32(0).i32(0).i32(1).i32(0x7FFFFFF0).b},
  };
  for (const auto& c : cases) {
    NetReader r(Fmt());
    EXPECT_THROW(r.PushNetStream(c.data, NetworkType::Socket, ResponseContentType::Stream), NetReadError) << c.name;
  }
}

TEST(WireReader, ScalarValuesLittleEndian) {
  Pack p;
  // Values with the top bit set show whether each reader keeps its signedness: 0xFE must stay 254
  // as a byte, and 0x8001 must become -32767 as a short.
  p.i8(0xFE)
      .i8(0xFF)
      .i16(0x8001)
      .i16(0xFFFE)
      .i32(-2)
      .i32(-1)
      .f32(1.25f)
      .f64(-0.5)
      .i64(-1)
      .i64(INT64_MIN)
      .i64(0x0102030405060708)
      .i32(0x01020304);
  NetReader r = BodyReader(p.b);
  EXPECT_EQ(r.GetByte(), 0xFE);
  EXPECT_EQ(r.GetSByte(), -1);  // two's complement
  EXPECT_EQ(r.GetShort(), int16_t(0x8001));
  EXPECT_EQ(r.GetUShort(), 0xFFFE);
  EXPECT_EQ(r.GetInt(), -2);
  EXPECT_EQ(r.GetUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetFloat(), 1.25f);
  EXPECT_EQ(r.GetDouble(), -0.5);
  EXPECT_EQ(r.GetULong(), UINT64_MAX);
  EXPECT_EQ(r.GetLong(), INT64_MIN);
  EXPECT_EQ(r.ReadInt64(), 0x0102030405060708);
  // The int 0x01020304 lies in the body as 04 03 02 01, and reading those bytes with the high byte
  // first gives 0x04030201.
  EXPECT_EQ(r.ReverseInt(), 0x04030201);
  // The position has moved by the sum of all widths, so no read took too many or too few bytes.
  EXPECT_EQ(r.Position(), int64_t(p.b.size()));
}

TEST(WireReader, StringsAndBytes) {
  Pack p;
  // 0x03000000 is stored as 00 00 00 03, which is length 3 for the reader that takes the high byte
  // first.
  p.str("héllo").str("").i32(0x03000000).text("abc").i32(2).i8(1).i8(2).text("xyz");
  NetReader r = BodyReader(p.b);
  EXPECT_EQ(r.ReadString(), "héllo");
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadReverseString(), "abc");
  EXPECT_EQ(r.ReadBytes(), (Bytes{1, 2}));
  // A length of zero gives an empty, present value and consumes nothing, so "xyz" is still there
  // for the next text read.
  EXPECT_EQ(r.GetString(0), "");
  EXPECT_EQ(r.ReadBytes(0), Bytes{});
  EXPECT_EQ(r.GetString(3), "xyz");
  EXPECT_EQ(r.ReadString(), "");  // failed length read gives 0
}

// The view readers give the same texts as the copying ones, straight from the body.
TEST(WireReader, StringViewsMatchStringsAndPointIntoTheBody) {
  Pack p;
  p.str("héllo").str("").text("xyz");
  NetReader r = BodyReader(p.b);
  auto a = r.ReadStringView();
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "héllo");
  // The text starts right behind its 4-byte length. The view shares the reader's buffer, so it
  // must not outlive those bytes.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(a->data()), r.Buffer().data() + 4);
  EXPECT_EQ(r.ReadStringView(), std::string_view());
  // GetStringView takes the length from the caller, so no prefix is read from the body here.
  EXPECT_EQ(r.GetStringView(3), "xyz");
  EXPECT_EQ(r.Position(), static_cast<int64_t>(r.Buffer().size()));
}

// One failing read per reader: value, exact log line, position unchanged.
TEST(WireReader, BoundsFailureValuesAndMessages) {
  struct Case {
    const char* line;
    // Returns true when the read gave its failure value: zero for numbers, an empty optional for
    // texts and byte arrays.
    std::function<bool(NetReader&)> readFails;
  } cases[] = {
      {" Failed: 长度越界  NetReader: getBYTE ", [](NetReader& r) { return r.GetByte() == 0; }},
      {" Failed: 长度越界  NetReader: getSByte ", [](NetReader& r) { return r.GetSByte() == 0; }},
      {" Failed: 长度越界 NetReader: getShort", [](NetReader& r) { return r.GetShort() == 0; }},
      {" Failed: 长度越界 NetReader: getUShort", [](NetReader& r) { return r.GetUShort() == 0; }},
      {" Failed: 长度越界 NetReader: getInt1001", [](NetReader& r) { return r.GetInt() == 0; }},
      {" Failed: 长度越界 NetReader: getUInt", [](NetReader& r) { return r.GetUInt() == 0; }},
      {" Failed: 长度越界 NetReader: getFloat", [](NetReader& r) { return r.GetFloat() == 0; }},
      {" Failed: 长度越界 NetReader: getDouble", [](NetReader& r) { return r.GetDouble() == 0; }},
      {" Failed: 长度越界 NetReader: getULong", [](NetReader& r) { return r.GetULong() == 0; }},
      {" Failed: 长度越界 NetReader: readInt64", [](NetReader& r) { return r.ReadInt64() == 0; }},
      {" Failed: 长度越界 NetReader: readInt64", [](NetReader& r) { return r.GetLong() == 0; }},
      {" Failed: 长度越界 NetReader: getDateTime",
       [](NetReader& r) { return r.GetDateTime() == emberlyn::LocalDateTime{}; }},
      {" Failed: 长度越界 NetReader: getString", [](NetReader& r) { return !r.GetString(100); }},
      {" Failed: 长度越界 NetReader: getString", [](NetReader& r) { return !r.GetString(-1); }},
      {" Failed: 长度越界 NetReader: getString", [](NetReader& r) { return !r.GetString(2147483647); }},
      {" Failed: 长度越界 NetReader: getString", [](NetReader& r) { return !r.GetStringView(100); }},
      {" Failed: 长度越界 NetReader: getString", [](NetReader& r) { return !r.GetStringView(-1); }},
      {" Failed: 长度越界 NetReader: readBytes", [](NetReader& r) { return !r.ReadBytes(100); }},
      {" Failed: 长度越界 NetReader: readBytes", [](NetReader& r) { return !r.ReadBytes(-7); }},
  };
  for (const auto& c : cases) {
    // Fill so that only the 8-byte reads and the long reads run out, then skip to 0 left.
    for (size_t left : {size_t(0), size_t(1)}) {
      Bytes body(left, 0xAB);
      // Action id 1001 is there for the getInt line, which ends with the id: "getInt1001".
      NetReader r = BodyReader(body, 1001);
      // One byte is enough for the single-byte readers, so they can fail only with nothing left.
      if (left == 1 && std::string(c.line).find("BYTE") != std::string::npos) continue;
      if (left == 1 && std::string(c.line).find("SByte") != std::string::npos) continue;
      // Capturing starts after the package is pushed, so the single expected line comes from the
      // read itself.
      engine::LogCapture log;
      EXPECT_TRUE(c.readFails(r)) << c.line;
      EXPECT_EQ(r.Position(), 0) << c.line;
      auto lines = log.lines();
      ASSERT_EQ(lines.size(), 1u) << c.line;
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

TEST(WireReader, IntWithThreeBytesLeftKeepsPosition) {
  NetReader r = BodyReader({1, 2, 3, 4});
  EXPECT_EQ(r.GetByte(), 1);
  engine::LogCapture log;
  EXPECT_EQ(r.GetInt(), 0);
  EXPECT_EQ(r.Position(), 1);
  EXPECT_TRUE(log.Contains(" Failed: 长度越界 NetReader: getInt0"));
  // The failed int consumed nothing, so the bytes 2 and 3 are still next and give 0x0302.
  EXPECT_EQ(r.GetUShort(), 0x0302);
}

TEST(WireReader, RecordOverrunReturnsFailureAndStillAdvances) {
  struct Case {
    const char* line;
    // Number of bytes the position moves although the read fails.
    int width;
    std::function<bool(NetReader&)> readFails;
  } cases[] = {
      {" Failed: 记录长度越界 NetReader: getInt7", 4, [](NetReader& r) { return r.GetInt() == 0; }},
      {" Failed: 记录长度越界 NetReader: getUInt", 4, [](NetReader& r) { return r.GetUInt() == 0; }},
      {" Failed: 记录长度越界 NetReader: getFloat", 4, [](NetReader& r) { return r.GetFloat() == 0; }},
      {" Failed: 记录长度越界 NetReader: getULong", 8, [](NetReader& r) { return r.GetULong() == 0; }},
      {" Failed: 记录长度越界 NetReader: getDouble", 8, [](NetReader& r) { return r.GetDouble() == 0; }},
      {" Failed: 记录长度越界 NetReader: readInt64", 8, [](NetReader& r) { return r.ReadInt64() == 0; }},
      {" Failed: 记录长度越界 NetReader: getDateTime", 8, [](NetReader& r) { return r.GetDateTime().Ticks == 0; }},
      {" Failed: 记录长度越界 NetReader: getShort", 2, [](NetReader& r) { return r.GetShort() == 0; }},
      {" Failed: 记录长度越界 NetReader: getUShort", 2, [](NetReader& r) { return r.GetUShort() == 0; }},
      {" Failed: 记录长度越界 NetReader: getString", 5, [](NetReader& r) { return !r.GetString(5); }},
      {" Failed: 记录长度越界 NetReader: getString", 5, [](NetReader& r) { return !r.GetStringView(5); }},
      {" Failed: 记录长度越界 NetReader: readBytes", 5,
       [](NetReader& r) {
         // Here ReadBytes gives a present but empty array, while the text readers give no value.
         // Past the end of the body ReadBytes gives no value either.
         auto b = r.ReadBytes(5);
         return b && b->empty();
       }},
  };
  for (const auto& c : cases) {
    // Record of size 8: 4 bytes of fields, then plenty of bytes after it.
    Pack p;
    // A record's size includes its own 4-byte size field, so size 8 holds one int. The 16 bytes
    // after it keep the body check from failing first.
    p.i32(8).i32(0x11).i64(0).i64(0);
    NetReader r = BodyReader(p.b, 7);
    ASSERT_TRUE(r.RecordBegin());
    EXPECT_EQ(r.GetInt(), 0x11);
    engine::LogCapture log;
    EXPECT_TRUE(c.readFails(r)) << c.line;
    // The body has enough bytes, so the position moves before the record limit is checked: a
    // failed 4-byte read ends at 12.
    EXPECT_EQ(r.Position(), 8 + c.width) << c.line;
    // The refused bytes are not added to the record's count, which stays at 8.
    EXPECT_EQ(r.RecordStack().back().RecordReadSize, 8) << c.line;
    ASSERT_EQ(log.lines().size(), 1u) << c.line;
    EXPECT_EQ(log.lines()[0], c.line);
  }
  // Single-byte readers hit the record limit too.
  Pack p;
  p.i32(4).i8(1).i8(2);
  NetReader r = BodyReader(p.b);
  // Size 4 means no fields, so the result is false, yet the record is open and its limit applies
  // to the next reads.
  EXPECT_FALSE(r.RecordBegin());
  engine::LogCapture log;
  EXPECT_EQ(r.GetByte(), 0);
  EXPECT_EQ(r.GetSByte(), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{" Failed: 记录长度越界 NetReader: getBYTE",
                                                   " Failed: 记录长度越界 NetReader: getSByte"}));
}

TEST(WireReader, EmptyRecordAndEnd) {
  Pack p;
  p.i32(4).i32(99);
  NetReader r = BodyReader(p.b);
  EXPECT_FALSE(r.RecordBegin());
  // A record that began with false still has to be ended; left open, its limit would make the
  // following GetInt fail.
  r.RecordEnd();
  EXPECT_EQ(r.Position(), 4);
  EXPECT_TRUE(r.RecordStack().empty());
  EXPECT_EQ(r.GetInt(), 99);
  r.RecordEnd();  // nothing open: no change
  EXPECT_EQ(r.Position(), 8);
}

TEST(WireReader, RecordBeginNeedsFourBytes) {
  NetReader r = BodyReader({1, 2, 3});
  engine::LogCapture log;
  EXPECT_FALSE(r.RecordBegin());
  // With too few bytes for a size, no record is opened, so there is nothing to end. This differs
  // from the false result of an empty record.
  EXPECT_TRUE(r.RecordStack().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{" Failed: 长度越界 NetReader: recordBegin "});
}

TEST(WireReader, NestedRecordsSkipUnreadFields) {
  // list of 2 elements: {id, inner{a, b}, tail} where inner is only partly read.
  Pack inner;
  inner.i32(12).i32(1).i32(2);
  Pack elem;
  // The element size is 4 for the size field, 4 for the id, 12 for the inner record and 4 for the
  // tail, 24 in all.
  elem.i32(int32_t(4 + 4 + inner.b.size() + 4)).i32(100);
  elem.b.insert(elem.b.end(), inner.b.begin(), inner.b.end());
  elem.i32(200);
  Pack body;
  body.i32(2);
  body.b.insert(body.b.end(), elem.b.begin(), elem.b.end());
  body.b.insert(body.b.end(), elem.b.begin(), elem.b.end());
  body.i32(-9);

  NetReader r = BodyReader(body.b);
  int n = r.GetInt();
  ASSERT_EQ(n, 2);
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(r.RecordBegin());
    EXPECT_EQ(r.GetInt(), 100);
    ASSERT_TRUE(r.RecordBegin());
    EXPECT_EQ(r.RecordStack().size(), 2u);
    EXPECT_EQ(r.GetInt(), 1);
    r.RecordEnd();  // skips b
    // The outer record counts 8 bytes for its size and id plus the full 12 of the inner record,
    // although b was skipped. Counting just the bytes read would let later reads run past the
    // element.
    EXPECT_EQ(r.RecordStack().back().RecordReadSize, 8 + 12);
    EXPECT_EQ(r.GetInt(), 200);
    r.RecordEnd();
  }
  // Reaching -9 shows that both elements ended exactly at their declared size.
  EXPECT_EQ(r.GetInt(), -9);
  EXPECT_EQ(r.Position(), int64_t(body.b.size()));
}

TEST(WireReader, DamagedRecordSizesKeepPositionInRange) {
  struct Case {
    int32_t size;
    // Selects the bound checked below: 12 means the skip must be cut at the end of the body, while
    // 4 means that nothing is skipped.
    int64_t expectedPos;
  } cases[] = {{0, 4}, {3, 4}, {-100, 4}, {INT32_MIN, 4}, {1000, 12}, {INT32_MAX, 12}};
  for (const auto& c : cases) {
    Pack outer;
    outer.i32(12).i32(c.size).i32(5);
    NetReader r = BodyReader(outer.b);
    ASSERT_TRUE(r.RecordBegin());
    // The result is ignored because the damaged sizes give both answers; the record is opened
    // either way.
    r.RecordBegin();
    r.RecordEnd();
    EXPECT_GE(r.Position(), 4) << c.size;
    EXPECT_LE(r.Position(), 12) << c.size;
    // Sizes below 4 leave the position at 8, just behind the inner size field. Size 1000 would
    // skip 996 more bytes and is held at 12.
    EXPECT_GE(r.Position(), c.expectedPos == 12 ? 12 : 8) << c.size;
    // A negative inner size must not be subtracted from the outer count, or the outer record would
    // seem to have more room than it has.
    EXPECT_GE(r.RecordStack().back().RecordReadSize, 4) << c.size;
    r.RecordEnd();
    EXPECT_LE(r.Position(), 12) << c.size;
  }
}

TEST(WireReader, RecordNumberIsUnsignedAndThrowsPastEnd) {
  NetReader r = BodyReader({0xFF});
  EXPECT_EQ(r.GetRecordNumber(), 255);
  // This reader throws at the end of the body instead of logging and returning zero as the other
  // number readers do.
  EXPECT_THROW(r.GetRecordNumber(), NetReadError);
}

TEST(WireReader, ReaderWithoutBodyFailsCleanly) {
  // Nothing is pushed, so each read below must take its out-of-bounds path without a body to look
  // at.
  NetReader r(Fmt());
  EXPECT_FALSE(r.HasBody());
  EXPECT_TRUE(r.Buffer().empty());
  EXPECT_EQ(r.StatusCode(), 10000);
  engine::LogCapture log;
  EXPECT_EQ(r.GetInt(), 0);
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadBytes(), Bytes{});
  EXPECT_FALSE(r.RecordBegin());
  EXPECT_EQ(r.GetDateTime().Ticks, 0);
  EXPECT_THROW(r.GetRecordNumber(), NetReadError);
  EXPECT_TRUE(log.Contains(" Failed: 长度越界 NetReader: getInt0"));
  // SetBuffer supplies a body without any head, and reading works from there.
  r.SetBuffer({1, 0, 0, 0});
  EXPECT_EQ(r.GetInt(), 1);
}

TEST(WireReader, SetBufferRestartsAndClosesRecords) {
  NetReader r = BodyReader(Pack().i32(12).i32(1).i32(2).b);
  ASSERT_TRUE(r.RecordBegin());
  r.SetBuffer(Pack().i32(5).b);
  // If the old record stayed open, its limit of 12 would be applied to fields of the new body.
  EXPECT_TRUE(r.RecordStack().empty());
  EXPECT_EQ(r.Position(), 0);
  EXPECT_EQ(r.GetInt(), 5);
  EXPECT_EQ(r.StatusCode(), 0);  // head untouched
}

TEST(WireReader, DateTimeIsLocalUnixSeconds) {
  // The negative value is one day before the epoch, which must work like the later times.
  for (int64_t secs : {int64_t(0), int64_t(1700000000), int64_t(-86400)}) {
    NetReader r = BodyReader(Pack().i64(secs).b);
    emberlyn::LocalDateTime d = r.GetDateTime();
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    EXPECT_EQ(d.Year, tm.tm_year + 1900);
    EXPECT_EQ(d.Month, tm.tm_mon + 1);
    EXPECT_EQ(d.Day, tm.tm_mday);
    EXPECT_EQ(d.Hour, tm.tm_hour);
    EXPECT_EQ(d.Minute, tm.tm_min);
    EXPECT_EQ(d.Second, tm.tm_sec);
    int64_t offset = tm.tm_gmtoff;
    // A tick is 100 ns, so a second has 10000000. The zone offset is added because the ticks count
    // local time: at one hour ahead of UTC, second 0 lies 3600 * 10000000 ticks after UnixEpoch.
    EXPECT_EQ(d.Ticks, NetReader::UnixEpoch + (secs + offset) * 10000000);
  }
  // Out of the calendar's range: the smallest value, no crash.
  EXPECT_EQ(NetReader::FromUnixTime(INT64_MAX).Ticks, 0);
  EXPECT_EQ(NetReader::FromUnixTime(INT64_MIN).Ticks, 0);
}

TEST(WireReader, GzipFrameDecompressesToPackage) {
  Bytes pkg = Package(0, 3, "ok", 2001, "t", Pack().str("payload").b);
  Bytes z = emberlyn::GzipUtils::Compress(pkg);
  ASSERT_TRUE(emberlyn::GzipUtils::HasGzipMagic(z));
  Bytes back = NetReader::Decompression(z);
  NetReader r(Fmt());
  ASSERT_TRUE(r.PushNetStream(back, NetworkType::Socket, ResponseContentType::Stream));
  EXPECT_EQ(r.ReadString(), "payload");
  // One byte below the real size is already too small a limit, so the frame is refused.
  EXPECT_THROW(NetReader::Decompression(z, pkg.size() - 1), emberlyn::GzipError);
  // The CRC fills the bytes from size() - 8 to size() - 5, so this flips a bit in its last byte.
  z[z.size() - 5] ^= 1;  // CRC damage
  EXPECT_THROW(NetReader::Decompression(z), emberlyn::GzipError);
}

TEST(WireReader, JsonHeadMembersIgnoreCase) {
  // Missing members fall back to status 0 and an empty description, so an object with neither
  // still parses. A member of the wrong type or a root that is not an object fails.
  struct Case {
    std::string json;
    bool ok;
    int32_t status;
    std::string desc;
  } cases[] = {
      {R"({"StateCode":0,"StateDescription":"fine","Data":{"a":1}})", true, 0, "fine"},
      {R"({"statecode":7,"STATEDESCRIPTION":"bad","data":[1,2]})", true, 7, "bad"},
      {R"({"sTaTeCoDe":-1})", true, -1, ""},
      {R"({"Other":1})", true, 0, ""},
      {R"({"StateCode":"x"})", false, 0, ""},
      {"null", false, 0, ""},
      {"", false, 0, ""},
      {"[1,2]", false, 0, ""},
      {"{broken", false, 0, ""},
  };
  DefaultHeadFormater f;
  for (const auto& c : cases) {
    std::shared_ptr<emberlyn::PackageHead> head;
    nlohmann::json body;
    EXPECT_EQ(f.TryParse(c.json, ResponseContentType::Json, head, body), c.ok) << c.json;
    if (!c.ok) {
      // On failure the caller gets no head at all, not a half-filled one.
      EXPECT_FALSE(head) << c.json;
      continue;
    }
    ASSERT_TRUE(head);
    EXPECT_EQ(head->StatusCode, c.status) << c.json;
    EXPECT_EQ(head->Description, c.desc) << c.json;
    EXPECT_EQ(head->ActionId, 0);
  }
}

TEST(WireReader, JsonReplyLogsLengthNotBody) {
  const std::string json = R"({"StateCode":0,"StateDescription":"welcome","Data":{"token":"SECRET-TOKEN","n":[1,2]}})";
  // This capture lives to the end of the test, so it also receives the lines of the readers
  // created further down.
  engine::LogCapture log;
  NetReader r(Fmt());
  ASSERT_TRUE(r.PushNetStream(emberlyn::AsBytes(json), NetworkType::Http, ResponseContentType::Json));
  EXPECT_TRUE(r.Success());
  // A JSON reply leaves the binary buffer empty; its data is fetched with ReadValue.
  EXPECT_TRUE(r.Buffer().empty());
  EXPECT_TRUE(log.Contains("response json:" + std::to_string(json.size())));
  EXPECT_TRUE(log.Contains("parse json ok.welcome"));
  // The log may show the length and the description, but nothing from the data member, which can
  // hold secrets.
  EXPECT_FALSE(log.Contains("SECRET-TOKEN"));
  auto data = r.ReadValue<std::map<std::string, nlohmann::json>>();
  EXPECT_EQ(data["token"], "SECRET-TOKEN");
  // ReadValue does not use up the data: the same reply is converted a second time, to another
  // type.
  EXPECT_EQ(r.ReadValue<nlohmann::json>()["n"][1], 2);

  // The body is read as UTF-8 text: a damaged byte becomes U+FFFD and the reply still parses.
  NetReader damaged(Fmt());
  ASSERT_TRUE(damaged.PushNetStream(emberlyn::AsBytes("{\"StateDescription\":\"ok\xff好\"}"), NetworkType::Http,
                                    ResponseContentType::Json));
  EXPECT_EQ(damaged.Description(), "ok\xef\xbf\xbd好");
  struct Case {
    // The raw bytes placed in the reply and the text expected back. A cut-off but well-begun
    // sequence becomes one U+FFFD, whereas bytes that can't form a valid start are replaced one by
    // one, so the three surrogate bytes give three.
    std::string bytes, text;
  } utf8[] = {
      {"\xe4\xb8", "\xef\xbf\xbd"},                              // cut-off sequence: one U+FFFD
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong form
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                  // valid four-byte form
  };
  for (const auto& c : utf8) {
    NetReader r(Fmt());
    ASSERT_TRUE(r.PushNetStream(emberlyn::AsBytes("{\"StateDescription\":\"" + c.bytes + "\"}"), NetworkType::Http,
                                ResponseContentType::Json));
    EXPECT_EQ(r.Description(), c.text);
  }

  NetReader bad(Fmt());
  EXPECT_FALSE(bad.PushNetStream(emberlyn::AsBytes("nope"), NetworkType::Http, ResponseContentType::Json));
  // Text that is not JSON makes the push return false with an error line, and the status stays
  // 10000.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, " Failed: NetReader's pushNetStream parse error."));
  EXPECT_EQ(bad.StatusCode(), 10000);
}

// The reader's rules as they read, one count per open record, for comparing against the reader
// (which keeps the innermost record's count in its position).
struct ModelReader {
  Bytes body;
  int64_t pos = 0;
  // Each entry holds the declared size and the bytes counted so far, the size field included; the
  // innermost record is last.
  std::vector<NetReader::RECORDINFO> stack;
  std::vector<std::string> log;  // "bounds", "record" or "recordBegin", one per failed read

  int64_t Left() const { return int64_t(body.size()) - pos; }
  // The order of the checks is the rule under test. The body is checked first and changes nothing
  // on failure; then the position moves, and after that the record may still refuse. With 8 of 8
  // bytes used, a 4-byte read inside the body moves the position by 4, logs "record" and leaves
  // the count at 8. The sum is made in 64 bits, so a huge width can't overflow it.
  bool Take(int64_t w) {
    if (w > Left()) {
      log.push_back("bounds");
      return false;
    }
    pos += w;
    if (!stack.empty()) {
      auto& top = stack.back();
      if (int64_t(top.RecordReadSize) + w > top.RecordSize) {
        log.push_back("record");
        return false;
      }
      top.RecordReadSize += int32_t(w);
    }
    return true;
  }
  uint64_t Scalar(int w) {
    // Saved first because Take moves the position past the value.
    const int64_t at = pos;
    if (!Take(w)) return 0;
    uint64_t v = 0;
    // Copying into the low bytes of a zeroed integer widens the value without its sign on a
    // little-endian host; the callers cast it back to the signed type.
    std::memcpy(&v, body.data() + at, size_t(w));
    return v;
  }
  int32_t Int() { return int32_t(uint32_t(Scalar(4))); }
  std::optional<std::string> Text(int32_t n) {
    // Take would accept a negative width and move the position backwards, so it is refused here.
    if (n < 0) {
      log.push_back("bounds");
      return std::nullopt;
    }
    const int64_t at = pos;
    // Even a length of 0 can fail: in a record of declared size 0 the count is already 4, which is
    // over the limit.
    if (!Take(n)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(body.data() + at), size_t(n));
  }
  bool RecordBegin() {
    // Checked before Int so that the failure is logged as "recordBegin" and not as "bounds".
    if (Left() < 4) {
      log.push_back("recordBegin");
      return false;
    }
    // Read as an ordinary int, so the size field also counts in the enclosing record. If that
    // record is full, Int gives 0 and a record of size 0 is opened all the same.
    const int32_t size = Int();
    stack.push_back({size, 4});
    return size > 4;
  }
  void RecordEnd() {
    if (stack.empty()) return;
    const auto rec = stack.back();
    stack.pop_back();
    // Skips the fields that were not read. A size smaller than the count gives 0, so the position
    // can't go back.
    const int64_t skip = std::max<int64_t>(0, int64_t(rec.RecordSize) - rec.RecordReadSize);
    pos = std::min<int64_t>(int64_t(body.size()), pos + skip);
    if (!stack.empty()) {
      // The parent already counted the 4-byte size field, so the rest is added: after an inner
      // record of 12 a parent at 12 goes to 20. The declared size counts even when the skip was
      // cut short by the end of the body, hence the cap at INT32_MAX.
      const int64_t grown = int64_t(stack.back().RecordReadSize) + std::max<int64_t>(0, int64_t(rec.RecordSize) - 4);
      stack.back().RecordReadSize = int32_t(std::min<int64_t>(grown, INT32_MAX));
    }
  }
  // Neither checks nor counts the open record and logs nothing; an empty result stands for the
  // reader's exception.
  std::optional<int32_t> RecordNumber() {
    if (pos >= int64_t(body.size())) return std::nullopt;
    return body[size_t(pos++)];
  }
};

std::vector<std::string> FailKinds(const std::vector<std::string>& lines) {
  std::vector<std::string> kinds;
  for (const auto& l : lines) {
    // The order of the tests matters: the recordBegin line also contains the plain bounds text,
    // and so does the record overrun text. Testing for bounds first would label all three the
    // same.
    if (l.find("recordBegin") != std::string::npos)
      kinds.push_back("recordBegin");
    else if (l.find("记录长度越界") != std::string::npos)
      kinds.push_back("record");
    else if (l.find("长度越界") != std::string::npos)
      kinds.push_back("bounds");
    else
      kinds.push_back(l);
  }
  return kinds;
}

// Random bodies of plausible sizes and lengths (small, zero, negative, huge), read by random
// sequences of every kind of read, nested records, copies and moves of the reader: values,
// positions, open records and failure lines match the rules.
TEST(WireReader, RandomReadsFollowTheRules) {
  // The fixed seed repeats the same bodies and operations, so the round number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(20261226);
  // Gives 0 to n - 1, so n must be positive.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (int round = 0; round < 3000; ++round) {
    Pack p;
    const int fields = pick(24);
    for (int i = 0; i < fields; ++i) {
      switch (pick(6)) {
        case 0:
          // Values from 0 to 39 often fit the body and so work as believable record sizes and text
          // lengths.
          p.i32(pick(40));
          break;
        case 1:
          p.i32(-pick(10));
          break;
        case 2:
          p.i32(pick(2) ? INT32_MAX : INT32_MIN);
          break;
        case 3:
          // A single byte shifts everything after it, so later ints are read across field borders.
          p.i8(uint8_t(rng()));
          break;
        default:
          p.i32(int32_t(rng()));
          break;
      }
    }
    ModelReader m;
    m.body = p.b;
    NetReader r = BodyReader(p.b);
    for (int op = 0; op < 40; ++op) {
      engine::LogCapture log;
      // The model's log grows through the whole round; this mark separates the failures of the
      // current operation.
      const size_t before = m.log.size();
      const int kind = pick(12);
      std::string what = "op " + std::to_string(kind) + " round " + std::to_string(round);
      switch (kind) {
        case 0:
          EXPECT_EQ(r.GetInt(), m.Int()) << what;
          break;
        case 1:
          EXPECT_EQ(r.GetByte(), uint8_t(m.Scalar(1))) << what;
          break;
        case 2:
          EXPECT_EQ(r.GetShort(), int16_t(m.Scalar(2))) << what;
          break;
        case 3:
          EXPECT_EQ(r.GetULong(), m.Scalar(8)) << what;
          break;
        case 4: {
          auto got = r.ReadStringView();
          // The same two steps as the reader: the length, then the text. A failed length gives 0,
          // and the text step still runs and may log a second failure.
          auto want = m.Text(m.Int());
          EXPECT_EQ(got.has_value(), want.has_value()) << what;
          if (got && want) {
            EXPECT_EQ(std::string(*got), *want) << what;
          }
          break;
        }
        case 5: {
          // Lengths run from -2 to 9, so negative, zero and too long ones all occur.
          const int32_t n = pick(12) - 2;
          EXPECT_EQ(r.GetString(n), m.Text(n)) << what;
          break;
        }
        case 6:
        // Beginning and ending a record each take two of the twelve kinds, so nested records come
        // up often.
        case 7:
          EXPECT_EQ(r.RecordBegin(), m.RecordBegin()) << what;
          break;
        case 8:
        case 9:
          r.RecordEnd();
          m.RecordEnd();
          break;
        case 10: {
          // The model goes first because its result decides whether the reader must return a
          // number or throw.
          auto want = m.RecordNumber();
          if (want) {
            EXPECT_EQ(r.GetRecordNumber(), *want) << what;
          } else {
            EXPECT_THROW(r.GetRecordNumber(), NetReadError) << what;
          }
          break;
        }
        case 11:
          // A copy reads on from where the original was; a moved-to reader as well.
          if (pick(2)) {
            NetReader copy(r);
            // The original is overwritten before it is restored, so the copy must hold the body,
            // position and open records by itself.
            r = BodyReader({});
            r = copy;
          } else {
            NetReader moved(std::move(r));
            // The source has given up its body; moving back then checks move assignment as well as
            // move construction.
            EXPECT_FALSE(r.HasBody());
            r = std::move(moved);
          }
          break;
      }
      std::vector<std::string> want(m.log.begin() + long(before), m.log.end());
      // Fatal, because once the two disagree each later operation would report the same difference
      // again.
      ASSERT_EQ(FailKinds(log.lines()), want) << what;
      ASSERT_EQ(r.Position(), m.pos) << what;
      const auto stack = r.RecordStack();
      ASSERT_EQ(stack.size(), m.stack.size()) << what;
      // Compares every open record and not just the innermost, so a wrong count in an outer one
      // shows up before that record is ended.
      for (size_t i = 0; i < stack.size(); ++i) {
        EXPECT_EQ(stack[i].RecordSize, m.stack[i].RecordSize) << what;
        EXPECT_EQ(stack[i].RecordReadSize, m.stack[i].RecordReadSize) << what;
      }
    }
  }
}

}  // namespace
