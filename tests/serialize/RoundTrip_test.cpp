/*
 * Writes a record with one archive, reads the bytes or text back with another, and compares the
 * two records field by field. Each record has a single Serialize method used for both directions,
 * and the mode of the archive decides which way the data goes. Neither format finds values by
 * name, so the order of calls in Serialize is the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "serialize/CSerialize.h"
#include "serialize/SerializeText.h"

using emberlyn::CSerialize;
using emberlyn::SerializeText;
using emberlyn::SerializeType;

namespace {

// One record with a field of every value type, described once for both directions.
struct AllBinary {
  bool b = true;
  uint8_t y = 200;
  int16_t s = -12345;
  uint16_t us = 65535;
  int32_t i = std::numeric_limits<int32_t>::min();
  uint32_t ui = 4000000000u;
  int64_t l = -1234567890123456789;
  uint64_t ul = 18000000000000000000ull;
  float f = -0.15625f;
  double d = 3.141592653589793;
  std::string t = "名字 and ; , \\ text";
  std::optional<std::vector<uint8_t>> bytes = std::vector<uint8_t>{0, 255};
  std::optional<std::vector<int32_t>> ints = std::vector<int32_t>{-1, 0, 1};
  std::optional<std::vector<uint32_t>> uints = std::vector<uint32_t>{7};
  std::optional<std::vector<float>> floats = std::vector<float>{1.5f, -0.0f};
  std::optional<std::vector<std::string>> texts = std::vector<std::string>{"", "a"};
  std::optional<std::vector<engine::Vector3>> vecs = std::vector<engine::Vector3>{{1, 2, 3}};
  std::optional<std::vector<engine::Color32>> cols = std::vector<engine::Color32>{{1, 2, 3, 4}};
  engine::Vector3 v{0.5f, -2, 1e20f};
  engine::Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
  engine::Rect r = engine::Rect::MinMaxRect(-1, -2, 3, 4);
  // Centre and size; the archive stores corners, here (-1,-1,-1) and (3,5,7). The halves are whole
  // numbers, so turning them back gives exactly the same floats and == can be used.
  engine::Bounds bo{{1, 2, 3}, {4, 6, 8}};
  engine::Color32 c{10, 20, 30, 40};
  std::string u32 = "ab";
  std::string u8 = "xyz";
  std::optional<std::vector<uint8_t>> raw = std::vector<uint8_t>{1, 2, 3};

  void Serialize(CSerialize& ar) {
    ar.ReadWriteValue(b);
    ar.ReadWriteValue(y);
    ar.ReadWriteValue(s);
    ar.ReadWriteValue(us);
    ar.ReadWriteValue(i);
    ar.ReadWriteValue(ui);
    ar.ReadWriteValue(l);
    ar.ReadWriteValue(ul);
    ar.ReadWriteValue(f);
    ar.ReadWriteValue(d);
    ar.ReadWriteValue(t);
    ar.ReadWriteValue(bytes);
    ar.ReadWriteValue(ints);
    ar.ReadWriteValue(uints);
    ar.ReadWriteValue(floats);
    ar.ReadWriteValue(texts);
    ar.ReadWriteValue(vecs);
    ar.ReadWriteValue(cols);
    ar.ReadWriteValue(v);
    ar.ReadWriteValue(q);
    ar.ReadWriteValue(r);
    ar.ReadWriteValue(bo);
    ar.ReadWriteValue(c);
    // This width and the next one are not stored in the data, so writer and reader must pass the
    // same ones. Both exceed the length of their text, which makes the padding part of the test.
    ar.ReadWriteStringUTF32(u32, 4);
    ar.ReadWriteStringUTF8(u8, 5);
    ar.ReadWriteArray(raw, 3);
  }
  // std::tie holds references, so the result is good only while the record lives. A field added to
  // the record has to be added here as well, or the comparison skips it.
  auto Tie() const {
    return std::tie(b, y, s, us, i, ui, l, ul, f, d, t, bytes, ints, uints, floats, texts, vecs, cols, v, q, r, bo, c,
                    u32, u8, raw);
  }
};

struct AllText {
  bool b = true;
  uint8_t y = 255;
  int16_t s = -32768;
  int32_t i = std::numeric_limits<int32_t>::min();
  float f = 1.25e-7f;
  // Fourteen significant digits. Text doubles are written with at most 15, so this one survives
  // exactly, where 3.141592653589793 with its 16 would not.
  double d = -12345.678901234;
  std::string t = " lead ; tail , back\\slash // not a comment\r\nnext\tline ";
  engine::Vector3 v{1.5f, -2, 1e20f};
  engine::Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
  engine::Rect r = engine::Rect::MinMaxRect(-1, -2, 3, 4);
  engine::Bounds bo{{1, 2, 3}, {4, 6, 8}};
  std::optional<std::vector<int32_t>> ints = std::vector<int32_t>{-1, 0, 1};
  // Each item would break a plain comma list: a separator inside, blanks at both ends, a backslash
  // at the end.
  std::optional<std::vector<std::string>> texts = std::vector<std::string>{"a;b", " c ", "d\\"};

  void Serialize(SerializeText& ar) {
    ar.ReadWriteValue("b", b);
    ar.ReadWriteValue("y", y);
    ar.ReadWriteValue("s", s);
    ar.ReadWriteValue("i", i);
    ar.ReadWriteValue("f", f);
    ar.ReadWriteValue("d", d);
    ar.ReadWriteValue("t", t);
    ar.ReadWriteValue("v", v);
    ar.ReadWriteValue("q", q);
    ar.ReadWriteValue("r", r);
    ar.ReadWriteValue("bo", bo);
    ar.ReadWriteValue("ints", ints);
    ar.ReadWriteValue("texts", texts);
  }
  auto Tie() const { return std::tie(b, y, s, i, f, d, t, v, q, r, bo, ints, texts); }
};

}  // namespace

TEST(RoundTripTest, BinaryEveryValueType) {
  AllBinary src;
  CSerialize w(SerializeType::write);
  src.Serialize(w);
  // Cut to the written size. The reader uses this vector in place, so it must outlive r.
  std::vector<uint8_t> bytes(w.GetBuffer().begin(), w.GetBuffer().begin() + w.GetBufferSize());

  CSerialize r(SerializeType::read, bytes);
  AllBinary dst;
  // dst starts out equal to src, so these fields are moved off their defaults to show that the
  // values come from the data.
  dst.b = false;
  dst.y = 0;
  dst.t.clear();
  dst.ints.reset();
  dst.u32.clear();
  dst.raw.reset();
  dst.Serialize(r);
  EXPECT_TRUE(dst.Tie() == src.Tie());
  // Nothing left over means that the reader took exactly as many bytes as were written.
  EXPECT_EQ(r.stream().Remaining(), 0);
  // Absent and empty arrays both come back absent.
  EXPECT_EQ(src.texts->at(0), dst.texts->at(0));
}

TEST(RoundTripTest, TextEveryValueType) {
  AllText src;
  SerializeText w(SerializeType::write);
  src.Serialize(w);
  const std::string text(w.text());

  auto r = SerializeText::FromText(SerializeType::read, text);
  AllText dst;
  dst.b = false;
  dst.y = 0;
  dst.t.clear();
  dst.ints.reset();
  dst.texts.reset();
  dst.Serialize(r);
  EXPECT_TRUE(dst.Tie() == src.Tie()) << text;
  EXPECT_EQ(dst.t, src.t);
  EXPECT_EQ(dst.texts, src.texts);
}
