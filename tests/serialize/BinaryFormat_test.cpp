#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "serialize/CSerialize.h"
#include "test_bytes.h"

using emberlyn::CSerialize;
using emberlyn::SerializeType;
using emberlyn::testing::Hex;
using emberlyn::testing::ToHex;

namespace {

// Uses a fresh write archive, so no case sees bytes of an earlier one. The cut to GetBufferSize()
// keeps storage beyond the written data out of the comparison.
std::string Written(const std::function<void(CSerialize&)>& write) {
  CSerialize ar(SerializeType::write);
  write(ar);
  return ToHex(ar.GetBuffer().first(static_cast<size_t>(ar.GetBufferSize())));
}

}  // namespace

TEST(BinaryFormatTest, ByteLayouts) {
  struct Case {
    const char* what;
    std::function<void(CSerialize&)> write;
    const char* hex;
  };
  const std::vector<Case> cases = {
      {"sample",
       [](CSerialize& ar) {
         ar.Write(true);
         ar.Write(uint8_t{7});
         ar.Write(int32_t{1});
         ar.Write("abc");
       },
       "01 07 01 00 00 00 03 00 00 00 61 62 63"},
      {"bool false", [](CSerialize& ar) { ar.Write(false); }, "00"},
      {"int16", [](CSerialize& ar) { ar.Write(int16_t{-2}); }, "FE FF"},
      {"uint16", [](CSerialize& ar) { ar.Write(uint16_t{0x0102}); }, "02 01"},
      {"int32", [](CSerialize& ar) { ar.Write(int32_t{-1}); }, "FF FF FF FF"},
      {"uint32", [](CSerialize& ar) { ar.Write(uint32_t{0x01020304}); }, "04 03 02 01"},
      {"int64", [](CSerialize& ar) { ar.Write(int64_t{0x0102030405060708}); }, "08 07 06 05 04 03 02 01"},
      {"uint64", [](CSerialize& ar) { ar.Write(uint64_t{0xFF}); }, "FF 00 00 00 00 00 00 00"},
      {"float", [](CSerialize& ar) { ar.Write(1.0f); }, "00 00 80 3F"},
      {"double", [](CSerialize& ar) { ar.Write(-2.0); }, "00 00 00 00 00 00 00 C0"},
      {"utf8 text", [](CSerialize& ar) { ar.Write(std::string("\xE4\xBD\xA0")); }, "03 00 00 00 E4 BD A0"},
      {"empty text", [](CSerialize& ar) { ar.Write(std::string()); }, "00 00 00 00"},
      {"null text", [](CSerialize& ar) { ar.Write(static_cast<const char*>(nullptr)); }, "00 00 00 00"},
      {"color32 a r g b",
       [](CSerialize& ar) {
         ar.Write(engine::Color32{1, 2, 3, 4});
       },
       "04 01 02 03"},
      {"vector3",
       [](CSerialize& ar) {
         ar.Write(engine::Vector3{1, 2, -1});
       },
       "00 00 80 3F 00 00 00 40 00 00 80 BF"},
      {"quaternion",
       [](CSerialize& ar) {
         ar.Write(engine::Quaternion{0, 0, 0, 1});
       },
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
      {"rect as edges",
       [](CSerialize& ar) {
         ar.Write(engine::Rect{1, 2, 3, 4});
       },
       "00 00 80 3F 00 00 00 40 00 00 80 40 00 00 C0 40"},  // 1, 2, 4, 6
      {"bounds min then max",
       [](CSerialize& ar) {
         ar.Write(engine::Bounds({1, 1, 1}, {2, 2, 2}));
       },
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00 40 00 00 00 40"},
      {"byte array",
       [](CSerialize& ar) {
         ar.Write(std::optional<std::vector<uint8_t>>({9, 8}));
       },
       "02 00 00 00 09 08"},
      {"absent array", [](CSerialize& ar) { ar.Write(std::optional<std::vector<int32_t>>()); }, "00 00 00 00"},
      {"empty array", [](CSerialize& ar) { ar.Write(std::optional<std::vector<int32_t>>(std::vector<int32_t>{})); },
       "00 00 00 00"},
      {"int array",
       [](CSerialize& ar) {
         ar.Write(std::vector<int32_t>{1, -1});
       },
       "02 00 00 00 01 00 00 00 FF FF FF FF"},
      {"text array",
       [](CSerialize& ar) {
         ar.Write(std::vector<std::string>{"a", ""});
       },
       "02 00 00 00 01 00 00 00 61 00 00 00 00"},
      {"colour array",
       [](CSerialize& ar) {
         ar.Write(std::vector<engine::Color32>{{1, 2, 3, 4}});
       },
       "01 00 00 00 04 01 02 03"},
      {"utf8 fixed, padded", [](CSerialize& ar) { ar.WriteStringUTF8("ab", 4); }, "61 62 00 00"},
      {"utf8 fixed, cut", [](CSerialize& ar) { ar.WriteStringUTF8("abcdef", 3); }, "61 62 63"},
      {"utf32 fixed", [](CSerialize& ar) { ar.WriteStringUTF32("a\xE4\xBD\xA0", 3); },
       "61 00 00 00 60 4F 00 00 00 00 00 00"},
      {"raw array padded",
       [](CSerialize& ar) {
         ar.WriteArray(std::vector<uint8_t>{1, 2}, 3);
       },
       "01 02 00"},
      {"raw array absent", [](CSerialize& ar) { ar.WriteArray(std::nullopt, 2); }, "00 00"},
      {"push text", [](CSerialize& ar) { ar.PushTextString("hi"); }, "68 69"},
      {"fixed negative width", [](CSerialize& ar) { ar.WriteStringUTF8("ab", -3); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.hex) << c.what;
}

TEST(BinaryFormatTest, ShortDataLeavesTargetsUnchanged) {
  {
    auto bytes = Hex("01 02 03");
    CSerialize ar(SerializeType::read, bytes);
    int32_t v = 42;
    // Four bytes are needed and three are there, so nothing is consumed, and the smaller reads
    // below can still use the same bytes: 01 02 as int16 0x0201, then 03, then defaults from there
    // on.
    ar.Read(v);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(ar.stream().Position(), 0);
    EXPECT_EQ(ar.ReadInt32(5), 5);
    EXPECT_EQ(ar.ReadInt16(9), 0x0201);
    EXPECT_EQ(ar.ReadByte(7), 3);
    EXPECT_EQ(ar.ReadByte(7), 7);
    EXPECT_TRUE(ar.ReadBool(true));
    EXPECT_EQ(ar.ReadFloat(1.5f), 1.5f);
  }
  {
    auto bytes = Hex("00 00 80 3F 00 00 00 40");
    CSerialize ar(SerializeType::read, bytes);
    engine::Vector3 v{7, 7, 7};
    // A vector is read component by component: eight bytes fill x and y, and z keeps its old 7.
    ar.Read(v);
    EXPECT_EQ(v, (engine::Vector3{1, 2, 7}));
  }
  {
    auto bytes = Hex("00 00 80 3F 00 00 00 40");
    CSerialize ar(SerializeType::read, bytes);
    engine::Rect r{9, 9, 9, 9};
    // Unlike the vector, a rect does not keep old values: the two missing edges become 0. The
    // bounds below follow the same rule.
    ar.Read(r);
    EXPECT_EQ(r.xMin(), 1);
    EXPECT_EQ(r.yMin(), 2);
    EXPECT_EQ(r.xMax(), 0);
    EXPECT_EQ(r.yMax(), 0);
  }
  {
    auto bytes = Hex("00 00 80 3F");
    CSerialize ar(SerializeType::read, bytes);
    engine::Bounds b({5, 5, 5}, {1, 1, 1});
    ar.Read(b);
    EXPECT_EQ(b.min(), (engine::Vector3{1, 0, 0}));
    EXPECT_EQ(b.max(), (engine::Vector3{0, 0, 0}));
  }
  {
    auto bytes = Hex("04 01 02");
    CSerialize ar(SerializeType::read, bytes);
    engine::Color32 c{9, 9, 9, 9};
    // A colour is taken whole or not at all. With three of four bytes present the target stays as
    // it was and the position does not move.
    ar.Read(c);
    EXPECT_EQ(c, (engine::Color32{9, 9, 9, 9}));
    EXPECT_EQ(ar.stream().Position(), 0);
  }
}

TEST(BinaryFormatTest, TextCountRules) {
  struct Case {
    const char* hex;
    std::string text;
    bool held;
    int64_t pos;
  };
  const Case cases[] = {
      {"0A 00 00 00 61 62 63 64", "", false, 4},        // count past the data: consumed, empty
      {"FF FF FF FF 61", "", false, 4},                 // negative count
      {"03 00", "", false, 0},                          // no room for the count
      {"00 00 00 00", "", true, 4},                     // stored empty text
      {"02 00 00 00 C3 28", "\xEF\xBF\xBD(", true, 6},  // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) {
    auto bytes = Hex(c.hex);
    CSerialize ar(SerializeType::read, bytes);
    std::string s = "old";
    ar.Read(s);
    EXPECT_EQ(s, c.text) << c.hex;
    EXPECT_EQ(ar.stream().Position(), c.pos) << c.hex;
    CSerialize again(SerializeType::read, bytes);
    EXPECT_EQ(again.ReadString("def"), c.held ? c.text : "def") << c.hex;
  }
}

TEST(BinaryFormatTest, ArrayCountRules) {
  struct Case {
    const char* hex;
    bool present;
    size_t size;
    int64_t pos;
  };
  const Case cases[] = {
      {"FF FF FF 7F", false, 0, 4},              // 2147483647 items: absent, nothing allocated
      {"02 00 00 00 01 00 00 00", false, 0, 4},  // second item missing
      {"00 00 00 00", false, 0, 4},              // empty reads as absent
      {"F0 FF FF FF", false, 0, 4},              // negative
      {"01 00", false, 0, 0},                    // no count
      {"02 00 00 00 01 00 00 00 02 00 00 00", true, 2, 12},
  };
  for (const auto& c : cases) {
    auto bytes = Hex(c.hex);
    CSerialize ar(SerializeType::read, bytes);
    std::optional<std::vector<int32_t>> v = std::vector<int32_t>{5};
    ar.Read(v);
    EXPECT_EQ(v.has_value(), c.present) << c.hex;
    if (v) {
      EXPECT_EQ(v->size(), c.size) << c.hex;
    }
    EXPECT_EQ(ar.stream().Position(), c.pos) << c.hex;
  }
  // A text array needs at least four bytes per text.
  auto bytes = Hex("03 00 00 00 00 00 00 00 00 00 00 00");
  CSerialize ar(SerializeType::read, bytes);
  std::optional<std::vector<std::string>> texts;
  ar.Read(texts);
  EXPECT_FALSE(texts.has_value());
}

TEST(BinaryFormatTest, FixedWidthFields) {
  {
    auto bytes = Hex("61 62 00 00 63");
    CSerialize ar(SerializeType::read, bytes);
    std::string s;
    ar.ReadStringUTF8(s, 4);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(ar.stream().Position(), 4);
    ar.ReadStringUTF8(s, 4);  // does not fit: empty, position past the end
    EXPECT_EQ(s, "");
    EXPECT_EQ(ar.stream().Position(), 8);
    EXPECT_EQ(ar.ReadByte(1), 1);
    // 8 + 2147483647 does not fit in 32 bits, so the position stops at 2147483647; reads from
    // there give their default.
    ar.ReadStringUTF8(s, 2147483647);  // no overflow of the position
    EXPECT_EQ(ar.stream().Position(), 2147483647);
    EXPECT_EQ(ar.ReadByte(2), 2);
  }
  {
    auto bytes = Hex("61 00 00 00 60 4F 00 00 00 00 00 00 62 00 00 00");
    CSerialize ar(SerializeType::read, bytes);
    std::string s;
    // The width counts four-byte units, not bytes: 3 units move the position by 12. Unit 60 4F 00
    // 00 is code point 0x4F60 and comes back as the UTF-8 bytes E4 BD A0.
    ar.ReadStringUTF32(s, 3);
    EXPECT_EQ(s, "a\xE4\xBD\xA0");
    EXPECT_EQ(ar.stream().Position(), 12);
    ar.ReadStringUTF32(s, 0);
    EXPECT_EQ(s, "");
    EXPECT_EQ(ar.stream().Position(), 12);
  }
  {
    auto bytes = Hex("01 02 03");
    CSerialize ar(SerializeType::read, bytes);
    std::optional<std::vector<uint8_t>> raw;
    // Unlike the fixed-width texts, a short raw array keeps what is there, fills the rest with
    // zeros and leaves the position at the end of the data, 3 and not 5.
    ar.ReadArray(raw, 5);  // stops at the end of the data
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, (std::vector<uint8_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(ar.stream().Position(), 3);
  }
  {
    // A present target shorter than the field is extended, never written past.
    auto bytes = Hex("01 02 03 04");
    CSerialize ar(SerializeType::read, bytes);
    std::optional<std::vector<uint8_t>> raw = std::vector<uint8_t>{9};
    ar.ReadArray(raw, 4);
    EXPECT_EQ(*raw, (std::vector<uint8_t>{1, 2, 3, 4}));
  }
}
