#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "containers/OrderedDictionary.h"
#include "serialize/CSerialzieTextStream.h"
#include "serialize/SerializeText.h"

using emberlyn::CSerialzieTextStream;
using emberlyn::SerializeText;
using emberlyn::SerializeType;

namespace {

// Reads one value behind the name x. init lets a test tell a target that was set to zero from one
// that was left alone.
template <class T>
T ReadOne(const std::string& text, T init = T{}) {
  auto ar = SerializeText::FromText(SerializeType::read, text);
  T v = init;
  ar.Read("x", v);
  return v;
}

template <class F>
std::string Written(F&& write) {
  SerializeText ar(SerializeType::write);
  write(ar);
  // Copied, since the archive that holds the text ends with this function.
  return std::string(ar.text());
}

}  // namespace

TEST(TextFormatTest, LineLayouts) {
  struct Case {
    const char* what;
    std::string text;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"int", Written([](SerializeText& a) { a.Write("Count", int32_t{5}); }), "Count:5\r\n"},
      {"negative", Written([](SerializeText& a) { a.Write("n", int16_t{-7}); }), "n:-7\r\n"},
      {"byte", Written([](SerializeText& a) { a.Write("n", uint8_t{200}); }), "n:200\r\n"},
      {"bool", Written([](SerializeText& a) { a.Write("b", false); }), "b:False\r\n"},
      {"quaternion", Written([](SerializeText& a) {
         a.Write("q", engine::Quaternion{1, 2, 3, 4});
       }),
       "q:1,2,3,4;\r\n"},
      {"vector", Written([](SerializeText& a) {
         a.Write("v", engine::Vector3{0.5f, -1, 100});
       }),
       "v:0.5,-1,100\r\n"},
      {"rect", Written([](SerializeText& a) {
         a.Write("r", engine::Rect{1, 2, 3, 4});
       }),
       "r:1,2,4,6\r\n"},
      {"bounds", Written([](SerializeText& a) {
         a.Write("b", engine::Bounds({0, 0, 0}, {2, 4, 6}));
       }),
       "b:-1,-2,-3;1,2,3\r\n"},
      {"text escapes separators", Written([](SerializeText& a) { a.Write("t", "a;b"); }), "t:a\\;b\r\n"},
      {"text escapes the rest", Written([](SerializeText& a) { a.Write("t", std::string(" a\\b/c\td\r\ne ")); }),
       "t:\\ a\\\\b\\/c\\\td\\\r\\\ne\\ \r\n"},
      {"int array", Written([](SerializeText& a) {
         a.Write("a", std::optional<std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3}));
       }),
       "a:1,2,3\r\n"},
      {"absent array", Written([](SerializeText& a) { a.Write("a", std::optional<std::vector<int32_t>>()); }),
       "a:\r\n"},
      {"text array", Written([](SerializeText& a) {
         a.Write("a", std::optional<std::vector<std::string>>(std::vector<std::string>{"x,y", "z"}));
       }),
       "a:x\\,y,z\r\n"},
      {"name low bytes", Written([](SerializeText& a) { a.Write("\xC3\xA9", int32_t{1}); }), "\xE9:1\r\n"},
      {"text value utf8", Written([](SerializeText& a) { a.Write("n", std::string("名")); }), "n:名\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expect) << c.what;
}

TEST(TextFormatTest, NumberForms) {
  struct Case {
    float f;
    const char* text;
  };
  const Case floats[] = {{1, "1"},
                         {0.5f, "0.5"},
                         {3.14159265f, "3.141593"},
                         {1e8f, "1E+08"},
                         {1e-5f, "1E-05"},
                         {0.0001f, "0.0001"},
                         {-2.5e-10f, "-2.5E-10"},
                         {1234567, "1234567"},
                         {12345678, "1.234568E+07"}};
  for (const auto& c : floats) EXPECT_EQ(CSerialzieTextStream::FormatFloat(c.f), c.text) << c.f;
  EXPECT_EQ(CSerialzieTextStream::FormatDouble(0.1), "0.1");
  EXPECT_EQ(CSerialzieTextStream::FormatDouble(1.0 / 3), "0.333333333333333");

  EXPECT_EQ(ReadOne<float>("x:1E+08\r\n"), 1e8f);
  EXPECT_EQ(ReadOne<float>("x:+2.5\r\n"), 2.5f);
  EXPECT_EQ(ReadOne<float>("x:2,5\r\n"), 2.0f);  // "," separates: never a decimal comma
  EXPECT_EQ(ReadOne<double>("x:abc\r\n", 9.0), 0.0);
}

// Numbers are written and read with "." even when the process runs in a locale with a decimal comma.
TEST(TextFormatTest, NumbersIgnoreLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = old ? old : "C";
  bool switched = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      switched = true;
      break;
    }
  }
  // Also a C++ global locale whose decimal point is a comma.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the facet. The return value is the previous global locale,
  // needed to put things back.
  const std::locale savedCpp = std::locale::global(std::locale(std::locale::classic(), new Comma));
  const std::string written = Written([](SerializeText& a) { a.Write("f", 1.5f); });
  const float back = ReadOne<float>("x:1.5\r\n");
  // Restored before the checks, so that a failure message or a later test does not run with the
  // comma. The C++ locale goes first, since setting a named one also sets the C locale; the saved
  // C locale is then put back over it.
  std::locale::global(savedCpp);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(written, "f:1.5\r\n");
  EXPECT_EQ(back, 1.5f);
  if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked in the C locale only";
}

TEST(TextFormatTest, IntegerAndBoolTokens) {
  EXPECT_EQ(ReadOne<int32_t>("x:  12  \r\n"), 12);
  EXPECT_EQ(ReadOne<int32_t>("x:abc\r\n", 5), 0);
  EXPECT_EQ(ReadOne<int32_t>("", 5), 0);
  EXPECT_EQ(ReadOne<int32_t>("x:2147483648\r\n", 5), 0);
  EXPECT_EQ(ReadOne<int32_t>("x:-2147483648\r\n"), INT32_MIN);
  EXPECT_EQ(ReadOne<uint8_t>("x:300\r\n"), 44);  // cut to the target width
  EXPECT_EQ(ReadOne<int16_t>("x:70000\r\n"), 4464);

  struct Case {
    const char* text;
    bool expect;
  };
  const Case bools[] = {{"x:True\r\n", true}, {"x:TRUE\r\n", true},   {"x:2\r\n", true},   {"x:0\r\n", false},
                        {"x:\r\n", false},    {"x:fAlse\r\n", false}, {"x:yes\r\n", false}};
  for (const auto& c : bools) EXPECT_EQ(ReadOne<bool>(c.text, !c.expect), c.expect) << c.text;
}

TEST(TextFormatTest, ArrayTokens) {
  using Ints = std::optional<std::vector<int32_t>>;
  struct Case {
    const char* text;
    std::vector<int32_t> expect;
  };
  const Case cases[] = {{"x:1,2,3\r\n", {1, 2, 3}},           {"x:7\r\n", {7}}, {"x:\r\n", {}}, {"x:1,,2\r\n", {1, 2}},
                        {"x:1;2, 3 ,\r\ny:9\r\n", {1, 2, 3}}, {"x:4,5", {4, 5}}};
  for (const auto& c : cases) {
    Ints v = ReadOne<Ints>(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.expect) << c.text;
  }
}

TEST(TextFormatTest, Tokenizer) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> tokens;  // readString results until the data ends
  };
  // Leading and repeated separators are skipped, but a line end on its own yields an empty token.
  // A comment is removed together with its line end, so the text before it joins the next line: a
  // and b give ab. Trimming respects escapes, so an escaped blank at the end stays.
  const std::vector<Case> cases = {
      {"tabs dropped, blanks trimmed", "\t a\tb c  ,d", {"ab c", "d"}},
      {"escape takes any byte", "a\\,b\\\\;c", {"a,b\\", "c"}},
      {"trailing backslash", "ab\\", {"ab"}},
      {"separator runs", ",,;a,,b", {"a", "b"}},
      {"comment continues token", "a// note, ; x\r\nb", {"ab"}},
      {"comment to lone CR", "a//x\rb", {"ab"}},
      {"line ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"lone CR at end", "a\r", {"a"}},
      {"empty line token", "\r\nx", {"", "x"}},
      {"escaped blank kept at end", "a\\ ", {"a "}},
  };
  for (const auto& c : cases) {
    CSerialzieTextStream s(SerializeType::read, reinterpret_cast<const uint8_t*>(c.data.data()),
                           static_cast<int64_t>(c.data.size()));
    std::vector<std::string> got;
    while (s.Position() < s.GetBufferSize()) got.push_back(s.readString());
    EXPECT_EQ(got, c.tokens) << c.what;
  }

  const std::string line = "a,b\\,c;d // e,f\r\nnext,";
  CSerialzieTextStream s(SerializeType::read, reinterpret_cast<const uint8_t*>(line.data()),
                         static_cast<int64_t>(line.size()));
  // Counts the values of the current line without moving: a, then b,c joined by the escape, then
  // d. Neither the comma in the comment nor the next line adds to it.
  EXPECT_EQ(s.countValue(), 3);
  EXPECT_EQ(s.Position(), 0);

  const std::string head = "  // note\r\nName :value";
  CSerialzieTextStream h(SerializeType::read, reinterpret_cast<const uint8_t*>(head.data()),
                         static_cast<int64_t>(head.size()));
  // The head runs to the first colon and is kept raw, comment and line end included; just the
  // outer blanks are dropped.
  EXPECT_EQ(h.readHeadstring(), "// note\r\nName");
  EXPECT_EQ(h.readString(), "value");
}

TEST(TextFormatTest, PositionalReading) {
  // Names play no part: two values with swapped names still read in order.
  const std::string text = "B:1\r\nA:2\r\n";
  auto ar = SerializeText::FromText(SerializeType::read, text);
  int32_t a = 0, b = 0;
  // Takes 1, the first value in the data, though its name there is B.
  ar.Read("A", a);
  ar.Read("B", b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);

  // A comment line without a colon becomes part of the dropped name.
  const std::string commented = "// header comment\r\nCount:5\r\nNext:6\r";
  auto c = SerializeText::FromText(SerializeType::read, commented);
  int32_t count = 0, next = 0;
  c.Read("Count", count);
  c.Read("Next", next);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(next, 6);

  // A quaternion line and the value after it.
  const std::string q = Written([](SerializeText& w) {
    w.Write("q", engine::Quaternion{1, 2, 3, 4});
    w.Write("n", int32_t{9});
  });
  auto qa = SerializeText::FromText(SerializeType::read, q);
  engine::Quaternion quat;
  int32_t n = 0;
  qa.Read("q", quat);
  qa.Read("n", n);
  EXPECT_EQ(quat, (engine::Quaternion{1, 2, 3, 4}));
  EXPECT_EQ(n, 9);
}

// A value line short of components reads the missing ones as 0 and does not swallow the next line.
TEST(TextFormatTest, ShortMultiPartLinesKeepNextValue) {
  struct Case {
    const char* what;
    std::string line;
    std::function<void(SerializeText&)> readAndCheck;
  };
  const std::vector<Case> cases = {
      {"vector", "v:1,2\r\n",
       [](SerializeText& ar) {
         engine::Vector3 v{9, 9, 9};
         ar.Read("v", v);
         EXPECT_EQ(v, (engine::Vector3{1, 2, 0}));
       }},
      {"empty vector", "v:\r\n",
       [](SerializeText& ar) {
         engine::Vector3 v{9, 9, 9};
         ar.Read("v", v);
         EXPECT_EQ(v, (engine::Vector3{0, 0, 0}));
       }},
      {"quaternion", "q:1,2;\r\n",
       [](SerializeText& ar) {
         engine::Quaternion q{9, 9, 9, 9};
         ar.Read("q", q);
         EXPECT_EQ(q, (engine::Quaternion{1, 2, 0, 0}));
       }},
      {"rect", "r:1,2,3\r\n",
       [](SerializeText& ar) {
         engine::Rect r{9, 9, 9, 9};
         ar.ReadWriteValue("r", r);
         EXPECT_EQ(r.xMin(), 1);
         EXPECT_EQ(r.yMin(), 2);
         EXPECT_EQ(r.xMax(), 3);
         EXPECT_EQ(r.yMax(), 0);
       }},
      {"bounds", "b:1,2,3;4\r\n",
       [](SerializeText& ar) {
         engine::Bounds b({9, 9, 9}, {1, 1, 1});
         ar.Read("b", b);
         EXPECT_EQ(b.min(), (engine::Vector3{1, 2, 3}));
         EXPECT_EQ(b.max(), (engine::Vector3{4, 0, 0}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two lines follow: n shows that the short line did not take the next value, m that reading
    // goes on in step after it.
    auto ar = SerializeText::FromText(SerializeType::read, c.line + "n:7\r\nm:8\r\n");
    c.readAndCheck(ar);
    int32_t n = 0, m = 0;
    ar.Read("n", n);
    ar.Read("m", m);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(m, 8);
  }

  auto end = SerializeText::FromText(SerializeType::read, "v:5");
  engine::Vector3 v{9, 9, 9};
  end.Read("v", v);
  EXPECT_EQ(v, (engine::Vector3{5, 0, 0}));
}

TEST(TextFormatTest, Containers) {
  std::vector<std::string> names{"a", "b"};
  std::optional<std::vector<int32_t>> counted = std::vector<int32_t>{1, 2, 3};
  std::vector<std::shared_ptr<engine::Vector3>> points{std::make_shared<engine::Vector3>(1, 2, 3)};
  emberlyn::OrderedDictionary<std::string, int32_t> dict{{"k1", 1}, {"k2", 2}};
  auto point = [](SerializeText& ar, std::shared_ptr<engine::Vector3>& p) { ar.ReadWriteValue("p", *p); };
  auto pair = [](SerializeText& ar, std::string& k, int32_t& v) {
    ar.ReadWriteValue("key", k);
    ar.ReadWriteValue("value", v);
  };
  SerializeText w(SerializeType::write);
  w.SerializeArray("Names", names, "Name");
  w.SerializeArray("Counted", counted);
  w.SerializeArray("Points", points, point);
  w.SerializeDictionary("Dict", dict, pair);
  const std::string text(w.text());
  EXPECT_EQ(text,
            "Names:2\r\nName:a\r\nName:b\r\nCounted:3\r\nPoints:1\r\np:1,2,3\r\nDict:2\r\nkey:k1\r\nvalue:1\r\n"
            "key:k2\r\nvalue:2\r\n");

  auto r = SerializeText::FromText(SerializeType::read, text);
  std::vector<std::string> names2;
  std::optional<std::vector<int32_t>> counted2;
  std::vector<std::shared_ptr<engine::Vector3>> points2;
  emberlyn::OrderedDictionary<std::string, int32_t> dict2;
  r.SerializeArray("Names", names2, "Name");
  r.SerializeArray("Counted", counted2);
  r.SerializeArray("Points", points2, point);
  r.SerializeDictionary("Dict", dict2, pair);
  EXPECT_EQ(names2, names);
  EXPECT_EQ(counted2, (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(points2.size(), 1u);
  EXPECT_EQ(*points2[0], (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(dict2.size(), 2u);
  EXPECT_EQ(dict2.at("k2"), 2);

  // Out-of-range and truncated counts.
  auto big = SerializeText::FromText(SerializeType::read, "Names:1048577\r\nName:a\r\n");
  std::vector<std::string> none{"old"};
  big.SerializeArray("Names", none, "Name");
  EXPECT_TRUE(none.empty());
  auto zero = SerializeText::FromText(SerializeType::read, "Counted:0\r\n");
  std::optional<std::vector<int32_t>> absent = std::vector<int32_t>{1};
  zero.SerializeArray("Counted", absent);
  EXPECT_FALSE(absent.has_value());
  auto cut = SerializeText::FromText(SerializeType::read, "Dict:500\r\nkey:k1\r\nvalue:1\r\n");
  emberlyn::OrderedDictionary<std::string, int32_t> partial;
  cut.SerializeDictionary("Dict", partial, pair);
  EXPECT_EQ(partial.size(), 1u);
  // The data ends inside the second pair, after its key: the pair is kept, its value at its default.
  auto inside = SerializeText::FromText(SerializeType::read, "Dict:2\r\nkey:k1\r\nvalue:1\r\nkey:k2\r\n");
  emberlyn::OrderedDictionary<std::string, int32_t> begun;
  inside.SerializeDictionary("Dict", begun, pair);
  ASSERT_EQ(begun.size(), 2u);
  EXPECT_EQ(begun.at("k1"), 1);
  EXPECT_EQ(begun.at("k2"), 0);
}

TEST(TextFormatTest, BufferIsCopiedInReadMode) {
  std::string data = "x:1\r\n";
  SerializeText ar(SerializeType::read, reinterpret_cast<const uint8_t*>(data.data()),
                   static_cast<int64_t>(data.size()));
  data[2] = '7';
  int32_t v = 0;
  ar.Read("x", v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ar.GetBufferSize(), 5);
}
