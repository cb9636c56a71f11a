#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/OrderedDictionary.h"
#include "serialize/CSerialize.h"
#include "test_bytes.h"

using emberlyn::CSerialize;
using emberlyn::SerializeType;
using emberlyn::testing::Hex;

namespace {

// The order of the calls in Serialize is the stored layout. At version 1 an empty Sprite takes 8
// bytes: four for the length of the name and four for the width.
struct Sprite : emberlyn::ISerializable {
  std::string name;
  int32_t width = 0;
  float scale = 1;  // optional trailing field, present from version 2
  void Serialize(CSerialize& ar) override {
    ar.ReadWriteValue(name);
    ar.ReadWriteValue(width);
    // The test applies to writing and reading alike. With unequal versions, a reader would take
    // bytes of the next record for the scale or leave the scale unread.
    if (ar.GetVersion() >= 2) ar.ReadWriteValue(scale);
  }
};

using SpriteDict = emberlyn::OrderedDictionary<std::string, std::unique_ptr<Sprite>>;

// Handles one pair in either direction, key first. The value may come in empty, as ReadWriteValue
// makes the Sprite when there is none.
void SpritePair(CSerialize& ar, std::string& key, std::unique_ptr<Sprite>& value) {
  ar.ReadWriteValue(key);
  ar.ReadWriteValue(value);
}

// Copies just the bytes in use, as counted by GetBufferSize, and not whatever else the buffer
// holds.
std::vector<uint8_t> Bytes(const CSerialize& ar) {
  auto b = ar.GetBuffer();
  return std::vector<uint8_t>(b.begin(), b.begin() + ar.GetBufferSize());
}

// A bare count with no items behind it.
std::vector<uint8_t> Count(int32_t n) {
  CSerialize ar(SerializeType::write);
  ar.Write(n);
  return Bytes(ar);
}

}  // namespace

TEST(BinaryContainersTest, CountRangeCheck) {
  struct Case {
    int32_t count;
    size_t expect;
  };
  // 1048576 is the largest count accepted. One more, or a negative count, is taken as 0 and is not
  // cut down to the limit.
  const Case cases[] = {{1048577, 0}, {1048576, 1048576}, {-1, 0}, {3, 3}};
  for (const auto& c : cases) {
    auto bytes = Count(c.count);
    CSerialize ar(SerializeType::read, bytes);
    std::optional<std::vector<int32_t>> arr;
    ar.SerializeArray(arr);  // count only: defaults of that length
    ASSERT_TRUE(arr.has_value());
    EXPECT_EQ(arr->size(), c.expect) << c.count;
  }
  auto big = Count(1048577);
  CSerialize ar(SerializeType::read, big);
  // Starts with two items to show that a refused count also clears what the list held.
  std::vector<int32_t> list{1, 2};
  ar.SerializeBaseArray(list);
  EXPECT_TRUE(list.empty());
}

TEST(BinaryContainersTest, ArrayWithoutCallbackAndObjectArray) {
  CSerialize w(SerializeType::write);
  std::optional<std::vector<int32_t>> three = std::vector<int32_t>{7, 8, 9};
  // Without a callback just the count is stored: 7, 8, 9 becomes 03 00 00 00 and reads back as
  // three zeros.
  w.SerializeArray(three);
  EXPECT_EQ(Bytes(w), Hex("03 00 00 00"));

  auto bytes = Bytes(w);
  CSerialize r(SerializeType::read, bytes);
  std::optional<std::vector<int32_t>> back;
  r.SerializeArray(back);
  EXPECT_EQ(back, (std::vector<int32_t>{0, 0, 0}));

  // A count of 0 leaves an object array absent but gives an empty plain array.
  auto zero = Hex("00 00 00 00 00 00 00 00");
  // The data holds two zero counts, one for each of the two reads below.
  CSerialize z(SerializeType::read, zero);
  std::optional<std::vector<std::unique_ptr<Sprite>>> objects;
  // Made present first, so the check passes just when the read itself resets it.
  objects.emplace();
  z.SerializeObjectArray(objects);
  EXPECT_FALSE(objects.has_value());
  std::optional<std::vector<int32_t>> plain;
  z.SerializeArray(plain);
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->empty());
}

TEST(BinaryContainersTest, ObjectArrayWritesFreshRecordForEmptySlot) {
  std::optional<std::vector<std::unique_ptr<Sprite>>> objects;
  objects.emplace();
  objects->push_back(std::make_unique<Sprite>());
  objects->back()->name = "a";
  objects->back()->width = 3;
  // The empty slot still takes a record, since the count of 2 has to match what follows. It reads
  // back as a default Sprite and not as null.
  objects->push_back(nullptr);
  CSerialize w(SerializeType::write);
  w.SerializeObjectArray(objects);
  EXPECT_EQ(objects->at(1), nullptr);  // the array is not changed
  auto bytes = Bytes(w);
  CSerialize r(SerializeType::read, bytes);
  std::optional<std::vector<std::unique_ptr<Sprite>>> back;
  r.SerializeObjectArray(back);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0]->name, "a");
  EXPECT_EQ((*back)[0]->width, 3);
  EXPECT_EQ((*back)[1]->name, "");
}

TEST(BinaryContainersTest, ListsWithCallbacks) {
  std::vector<std::shared_ptr<Sprite>> list;
  for (const char* n : {"x", "drop", "y"}) {
    list.push_back(std::make_shared<Sprite>());
    list.back()->name = n;
  }
  CSerialize w(SerializeType::write);
  // On loading, SerializeArray hands in a Sprite that is already made, so the callback can use it
  // at once. The IsLoading test keeps all three records in the written data; the reader then ends
  // up with two.
  auto node = [](CSerialize& ar, std::shared_ptr<Sprite>& s) {
    s->Serialize(ar);
    if (ar.IsLoading() && s->name == "drop") s.reset();  // a callback drops an item by emptying it
  };
  w.SerializeArray(list, node);
  std::vector<Sprite> structs(2);
  structs[1].width = 5;
  w.SerializeStructArray(structs);

  auto bytes = Bytes(w);
  CSerialize r(SerializeType::read, bytes);
  std::vector<std::shared_ptr<Sprite>> back;
  r.SerializeArray(back, node);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->name, "x");
  EXPECT_EQ(back[1]->name, "y");
  std::vector<Sprite> structsBack;
  r.SerializeStructArray(structsBack);
  ASSERT_EQ(structsBack.size(), 2u);
  EXPECT_EQ(structsBack[1].width, 5);
  // With nothing left over, the bytes of the dropped item were consumed and the struct array after
  // it started at the right place.
  EXPECT_EQ(r.stream().Remaining(), 0);

  // With a callback, an array of values gets every element read in order.
  std::optional<std::vector<int16_t>> shorts = std::vector<int16_t>{1, -2};
  CSerialize w2(SerializeType::write);
  auto i16 = [](CSerialize& ar, int16_t& v) { ar.ReadWriteValue(v); };
  w2.SerializeArray(shorts, i16);
  auto b2 = Bytes(w2);
  // The count 2, then two bytes for each value with the low byte first: 1 is 01 00 and -2 is FE
  // FF.
  EXPECT_EQ(b2, Hex("02 00 00 00 01 00 FE FF"));
  CSerialize r2(SerializeType::read, b2);
  std::optional<std::vector<int16_t>> shortsBack;
  r2.SerializeArray(shortsBack, i16);
  EXPECT_EQ(shortsBack, shorts);
}

TEST(BinaryContainersTest, DictionaryOrderVersionAndRepeatedKey) {
  SpriteDict dict;
  // The keys go in neither sorted nor in reverse, so reading them back as "bac" shows that
  // insertion order is kept.
  for (const char* n : {"b", "a", "c"}) {
    auto s = std::make_unique<Sprite>();
    s->name = n;
    s->scale = 2;
    dict.insert_or_assign(n, std::move(s));
  }
  CSerialize w(SerializeType::write);
  w.SetVersion(2);
  w.SerializeDictionary(dict, SpritePair);
  auto bytes = Bytes(w);

  CSerialize r(SerializeType::read, bytes);
  r.SetVersion(2);
  SpriteDict back;
  r.SerializeDictionary(back, SpritePair);
  std::string order;
  for (auto& kv : back) order += kv.first;
  EXPECT_EQ(order, "bac");
  EXPECT_EQ(back.at("a")->scale, 2);

  // Version 1 data has no scale: the field keeps its default.
  CSerialize w1(SerializeType::write);
  // w1 and r1 stay at the default version, where Serialize skips the scale. The dictionary holds
  // 2, but the reader sees the default of 1.
  w1.SerializeDictionary(dict, SpritePair);
  auto v1 = Bytes(w1);
  CSerialize r1(SerializeType::read, v1);
  SpriteDict old;
  r1.SerializeDictionary(old, SpritePair);
  EXPECT_EQ(old.at("c")->scale, 1);

  // The same key twice keeps the second value.
  CSerialize dup(SerializeType::write);
  // Built by hand, because a dictionary cannot hold a key twice: the count, then key, name and
  // width for each pair.
  dup.Write(int32_t{2});
  for (int32_t width : {1, 2}) {
    dup.Write("k");
    dup.Write("name");
    dup.Write(width);
  }
  auto db = Bytes(dup);
  CSerialize rd(SerializeType::read, db);
  std::map<std::string, std::unique_ptr<Sprite>> plain;
  rd.SerializeDictionary(plain, SpritePair);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain["k"]->width, 2);
}

// Truncated data ends the dictionary instead of adding empty entries for the missing pairs.
TEST(BinaryContainersTest, TruncatedDictionaryStopsAtEndOfData) {
  SpriteDict dict;
  for (const char* n : {"one", "two"}) {
    dict.insert_or_assign(n, std::make_unique<Sprite>());
  }
  CSerialize w(SerializeType::write);
  w.SerializeDictionary(dict, SpritePair);
  auto bytes = Bytes(w);
  // Starts after the whole count and stops one byte short of the full data, so the cut falls at
  // each place within the keys, names and widths.
  for (size_t cut = 4; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    CSerialize r(SerializeType::read, part);
    SpriteDict back;
    r.SerializeDictionary(back, SpritePair);
    // Just the upper bound is checked, since a pair cut in the middle may or may not be kept.
    EXPECT_LE(back.size(), 2u) << cut;
    // Both real keys have text, so an entry under an empty key could come just from a pair that
    // was not there.
    EXPECT_FALSE(back.contains("")) << "phantom entry at cut " << cut;
  }
  // A count far above what follows reads just the pairs present.
  auto fake = Count(1000);
  // Puts 1000 in place of the first four bytes, which held the true count of 2.
  fake.insert(fake.end(), bytes.begin() + 4, bytes.end());
  CSerialize r(SerializeType::read, fake);
  SpriteDict back;
  r.SerializeDictionary(back, SpritePair);
  EXPECT_EQ(back.size(), 2u);
}

// A pair the data ends inside is kept with defaults for its missing fields and is the last one; a
// pair whose key is cut off is left out.
TEST(BinaryContainersTest, APairCutOffByTheEndOfTheDataKeepsItsDefaults) {
  SpriteDict dict;
  for (auto [n, w] : {std::pair{"one", 7}, std::pair{"two", 9}}) {
    auto s = std::make_unique<Sprite>();
    s->name = std::string("n_") + n;
    s->width = w;
    dict.insert_or_assign(n, std::move(s));
  }
  CSerialize w(SerializeType::write);
  w.SerializeDictionary(dict, SpritePair);
  auto bytes = Bytes(w);
  // count 4, then per pair: key (4 + 3), name (4 + 5), width 4 = 20 bytes.
  ASSERT_EQ(bytes.size(), 4u + 2 * 20);
  struct Case {
    size_t cut;
    std::vector<std::string> keys;
    const char* secondName;  // of "two", when present
  };
  const Case cases[] = {
      {4 + 20 + 2, {"one"}, nullptr},              // inside the second key's length
      {4 + 20 + 5, {"one"}, nullptr},              // inside the second key's text
      {4 + 20 + 7 + 6, {"one", "two"}, ""},        // inside its name: name empty, width 0
      {4 + 20 + 16 + 2, {"one", "two"}, "n_two"},  // inside its width: width 0
      {bytes.size(), {"one", "two"}, "n_two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.cut));
    CSerialize r(SerializeType::read, part);
    SpriteDict back;
    r.SerializeDictionary(back, SpritePair);
    std::vector<std::string> keys;
    for (auto& kv : back) keys.push_back(kv.first);
    EXPECT_EQ(keys, c.keys);
    ASSERT_TRUE(back.contains("one"));
    EXPECT_EQ(back.at("one")->width, 7);
    if (c.secondName) {
      ASSERT_TRUE(back.contains("two"));
      EXPECT_EQ(back.at("two")->name, c.secondName);
      EXPECT_EQ(back.at("two")->width, c.cut == bytes.size() ? 9 : 0);
    }
  }
}

TEST(BinaryContainersTest, GenericValueHelpers) {
  CSerialize w(SerializeType::write);
  std::unique_ptr<Sprite> absent;
  w.ReadWriteValue(absent);  // made on demand, written as a default record
  ASSERT_NE(absent, nullptr);
  int32_t custom = 11;
  // With a callback the stored form is up to the lambda, here the four bytes 0B 00 00 00 for 11.
  w.ReadWriteValue(custom, [](CSerialize& ar, int32_t& v) { ar.ReadWriteValue(v); });
  auto bytes = Bytes(w);
  EXPECT_EQ(bytes, Hex("00 00 00 00 00 00 00 00 0B 00 00 00"));

  CSerialize r(SerializeType::read, bytes);
  Sprite s;
  // Set to 3 first, so that the 0 from the data is seen to replace it.
  s.width = 3;
  r.ReadWriteValue(s);
  EXPECT_EQ(s.width, 0);
  std::shared_ptr<Sprite> holder;
  r.AutoNewValue(holder);
  EXPECT_NE(holder, nullptr);
}

TEST(BinaryContainersTest, ListsWithALargeCountStopWhereTheDataEnds) {
  // The largest count the format takes, followed by one item (or none).
  CSerialize w(SerializeType::write);
  w.Write(int32_t{1048576});
  w.Write(std::string("only"));
  // Read as a width, this completes the Sprite. Read as a text, the same four bytes are a length
  // of 4 with no characters behind it, which still counts as an item.
  w.Write(int32_t{4});
  const auto oneItem = Bytes(w);
  const auto noItem = Count(1048576);
  // read makes one container call and returns the number of items. withOne is the result for the
  // data with one item; without items each call must give 0.
  struct Case {
    const char* what;
    std::function<size_t(CSerialize&)> read;
    size_t withOne;
  };
  const Case cases[] = {
      {"struct array",
       [](CSerialize& ar) {
         std::vector<std::unique_ptr<Sprite>> v;
         ar.SerializeStructArray(v);
         return v.size();
       },
       1},
      {"object array",
       [](CSerialize& ar) {
         std::optional<std::vector<std::unique_ptr<Sprite>>> v;
         ar.SerializeObjectArray(v);
         // An absent array counts as 0 here, the same as an empty one.
         return v ? v->size() : 0;
       },
       1},
      {"list with callback",
       [](CSerialize& ar) {
         std::vector<std::unique_ptr<Sprite>> v;
         ar.SerializeArray(v, [](CSerialize& a, std::unique_ptr<Sprite>& s) { a.ReadWriteValue(s); });
         return v.size();
       },
       1},
      {"optional array with callback",
       [](CSerialize& ar) {
         std::optional<std::vector<Sprite>> v;
         ar.SerializeArray(v, [](CSerialize& a, Sprite& s) { s.Serialize(a); });
         return v ? v->size() : 0;
       },
       1},
      {"texts",
       [](CSerialize& ar) {
         std::vector<std::string> v;
         ar.SerializeBaseArray(v);
         return v.size();
       },
       2},  // "only" and then the 4-byte number read as a text
  };
  for (const Case& c : cases) {
    {
      CSerialize ar(SerializeType::read, noItem);
      EXPECT_EQ(0u, c.read(ar)) << c.what;
    }
    // A new archive is needed for each read, as the position moves on with the data.
    CSerialize ar(SerializeType::read, oneItem);
    EXPECT_EQ(c.withOne, c.read(ar)) << c.what;
  }
}
