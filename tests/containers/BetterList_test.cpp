/*
 * Checks a growable array whose element count, size, is a public field that callers may overwrite,
 * while the storage in buffer has its own length, read through capacity(). Of fills a list through
 * Add and Used copies out the first size slots, so live elements can be compared apart from spare
 * ones. Indexing also reaches slots behind size, which is how the tests see whether an operation
 * emptied what it removed. The last test writes counts the storage cannot hold.
 */
#include "containers/BetterList.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/Types.h"

using emberlyn::BetterList;

namespace {

template <class T>
std::vector<T> Used(const BetterList<T>& l) {
  return std::vector<T>(l.buffer.begin(), l.buffer.begin() + l.size);
}

BetterList<int> Of(std::initializer_list<int> v) {
  BetterList<int> l;
  for (int x : v) l.Add(x);
  return l;
}

struct Item {
  std::string name;
};

}  // namespace

// 130 adds are just enough for four capacities: storage is made at the 1st add and grows at the
// 33rd, 65th and 129th.
TEST(BetterListTest, GrowthStartsAt32AndDoubles) {
  BetterList<int> l;
  EXPECT_EQ(l.size, 0);
  EXPECT_EQ(l.capacity(), 0);
  std::vector<int> caps;
  for (int i = 0; i < 130; ++i) {
    l.Add(i);
    if (caps.empty() || caps.back() != l.capacity()) caps.push_back(l.capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{32, 64, 128, 256}));
  for (int i = 0; i < 130; ++i) ASSERT_EQ(l[i], i);
}

TEST(BetterListTest, PreAllocateAndCleanPreWrite) {
  BetterList<int> l;
  l.PreAllocate(0);
  EXPECT_EQ(l.capacity(), 0);
  l.Add(1);
  EXPECT_EQ(l.capacity(), 32);

  // A request below the current capacity changes nothing, while 40 gives exactly 40 slots, not the
  // doubled 64, and keeps both elements.
  l.PreAllocate(10);
  EXPECT_EQ(l.capacity(), 32);
  l.Add(2);
  l.PreAllocate(40);
  EXPECT_EQ(l.capacity(), 40);
  EXPECT_EQ(Used(l), (std::vector<int>{1, 2}));

  BetterList<int> big;
  for (int i = 1; i <= 50; ++i) big.Add(i);
  ASSERT_EQ(big.capacity(), 64);
  big.CleanPreWrite(100);
  EXPECT_EQ(big.size, 0);
  EXPECT_EQ(big.capacity(), 100);
  EXPECT_EQ(big[0], 0);  // fresh storage, nothing copied
  EXPECT_EQ(big[49], 0);
}

TEST(BetterListTest, ClearKeepsSlotsAndClearAnSetNullEmptiesThem) {
  auto l = Of({7, 8});
  l.Clear();
  EXPECT_EQ(l.size, 0);
  EXPECT_EQ(l[0], 7);
  // Clear left both values in their slots, so restoring the count makes them live again and gives
  // the next call something to empty.
  l.size = 2;
  l.ClearAnSetNull();
  EXPECT_EQ(l.size, 0);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[1], 0);
  EXPECT_EQ(l.capacity(), 32);
  l.Release();
  EXPECT_EQ(l.capacity(), 0);
}

TEST(BetterListTest, InsertAndRemove) {
  auto l = Of({1, 2});
  // An index past the end appends without a gap: 7 becomes slot 2.
  l.Insert(l.size + 5, 9);
  EXPECT_EQ(Used(l), (std::vector<int>{1, 2, 9}));
  auto m = Of({1, 2});
  m.Insert(0, 5);
  EXPECT_EQ(Used(m), (std::vector<int>{5, 1, 2}));
  EXPECT_THROW(m.Insert(-1, 3), std::out_of_range);

  auto r = Of({1, 2, 3});
  EXPECT_TRUE(r.Remove(2));
  EXPECT_EQ(Used(r), (std::vector<int>{1, 3}));
  EXPECT_EQ(r[2], 0);
  EXPECT_FALSE(r.Remove(2));
}

TEST(BetterListTest, RemoveAtRange) {
  struct Case {
    int index, count;
    std::vector<int> expect;
  };
  // The count is cut to the elements left. In the last case 2 + 2147483647 does not fit in an int,
  // whereas size - index = 4 - 2 = 2 does.
  const Case cases[] = {
      {1, 10, {1}},                                                           // cut to the end
      {1, 2, {1, 4}},                                                         // middle run
      {0, 0, {1, 2, 3, 4}},                                                   // nothing
      {4, 1, {1, 2, 3, 4}},                                                   // past the end
      {-1, 1, {1, 2, 3, 4}}, {1, -3, {1, 2, 3, 4}}, {2, 2147483647, {1, 2}},  // no overflow of index + count
  };
  for (const auto& c : cases) {
    auto l = Of({1, 2, 3, 4});
    l.RemoveAt(c.index, c.count);
    EXPECT_EQ(Used(l), c.expect) << c.index << "," << c.count;
    for (int i = l.size; i < 4; ++i) EXPECT_EQ(l[i], 0) << "slot " << i << " not emptied";
  }
  auto one = Of({1, 2, 3});
  one.RemoveAt(0);
  EXPECT_EQ(Used(one), (std::vector<int>{2, 3}));
  one.RemoveAt(-1);
  one.RemoveAt(5);
  EXPECT_EQ(Used(one), (std::vector<int>{2, 3}));
}

TEST(BetterListTest, NullSlotsAndCompaction) {
  Item a{"a"}, b{"b"}, c{"c"};
  BetterList<Item*> l;
  l.Add(&a);
  l.Add(&b);
  l.Add(&c);
  EXPECT_FALSE(l.Contains(nullptr));
  // Nulling keeps the slot, so size stays 3 and &c stays at index 2 until ClearNullItem closes the
  // gap in order.
  EXPECT_TRUE(l.SetItemNull(&b));
  EXPECT_EQ(l.size, 3);
  EXPECT_TRUE(l.Contains(nullptr));
  l.ClearNullItem();
  ASSERT_EQ(l.size, 2);
  EXPECT_EQ(l[0], &a);
  EXPECT_EQ(l[1], &c);
  EXPECT_EQ(l[2], nullptr);
  EXPECT_FALSE(l.SetItemNull(&b));

  // Value elements never count as empty.
  BetterList<engine::Color32> colours;
  colours.Add({0, 0, 0, 0});
  colours.Add({1, 2, 3, 4});
  colours.ClearNullItem();
  EXPECT_EQ(colours.size, 2);
  EXPECT_TRUE(colours.Contains(engine::Color32{1, 2, 3, 4}));
  EXPECT_FALSE(colours.Contains(engine::Color32{1, 2, 3, 5}));

  BetterList<std::shared_ptr<Item>> shared;
  shared.Add(std::make_shared<Item>(a));
  shared.Add(nullptr);
  shared.Add(std::make_shared<Item>(c));
  shared.ClearNullItem();
  ASSERT_EQ(shared.size, 2);
  EXPECT_EQ(shared[1]->name, "c");
}

TEST(BetterListTest, PopReverseAndToArray) {
  auto l = Of({1, 2});
  EXPECT_EQ(l.Pop(), 2);
  EXPECT_EQ(Used(l), (std::vector<int>{1}));
  EXPECT_EQ(l[1], 0);
  BetterList<int> empty;
  EXPECT_EQ(empty.Pop(), 0);

  auto r = Of({1, 2, 3});
  r.Reverse();
  EXPECT_EQ(Used(r), (std::vector<int>{3, 2, 1}));

  auto t = Of({4, 5});
  auto view = t.ToArray();
  EXPECT_EQ(view.size(), 2u);
  EXPECT_EQ(view.data(), t.buffer.data());  // the list's own storage
  view[0] = 9;
  EXPECT_EQ(t[0], 9);
  // With no live elements ToArray also gives up the storage, so the view taken earlier must not be
  // used after it.
  t.size = 0;
  EXPECT_TRUE(t.ToArray().empty());
  EXPECT_EQ(t.capacity(), 0);
}

TEST(BetterListTest, BubbleSorts) {
  auto asc = [](int a, int b) { return a - b; };
  auto l = Of({3, 1, 2});
  EXPECT_TRUE(l.Sort(asc));
  EXPECT_EQ(Used(l), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(l.Sort(asc));

  // Stable: equal keys keep their order.
  BetterList<std::pair<int, char>> p;
  for (auto e : {std::pair{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}) p.Add(e);
  // The letters are ignored here, so they show the original order among equal keys: b before d,
  // then a before c.
  auto byKey = [](const auto& x, const auto& y) { return x.first - y.first; };
  EXPECT_TRUE(p.Sort(byKey));
  EXPECT_EQ(p[0].second, 'b');
  EXPECT_EQ(p[1].second, 'd');
  EXPECT_EQ(p[2].second, 'a');
  EXPECT_EQ(p[3].second, 'c');

  auto withParam = Of({1, 3, 2});
  BetterList<int>::custom_compare<int> desc = [](const int& a, const int& b, const int& sign) {
    // A positive result puts the second argument first: with sign -1, comparing 1 and 3 gives -1 *
    // (1 - 3) = 2, so 3 moves ahead.
    return sign * (a - b);
  };
  EXPECT_TRUE(withParam.Sort(desc, -1));
  EXPECT_EQ(Used(withParam), (std::vector<int>{3, 2, 1}));
  EXPECT_FALSE(Of({5}).Sort(desc, 1));
}

TEST(BetterListTest, IterationSeesAppendsAndShrinks) {
  auto l = Of({1, 2});
  std::vector<int> seen;
  for (int v : l) {
    seen.push_back(v);
    // The end is read again at each step: 1, 2 and 3 append 3, 4 and 5, which the same loop then
    // visits.
    if (v < 4) l.Add(v + 2);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));

  auto s = Of({1, 2, 3, 4});
  seen.clear();
  for (int v : s) {
    seen.push_back(v);
    s.size = 2;
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// A count written by a user past the capacity must not let any operation leave the storage.
TEST(BetterListTest, SizeBeyondCapacityStaysInBounds) {
  auto l = Of({1, 2, 3});
  EXPECT_THROW(l[32], std::out_of_range);
  EXPECT_THROW(l[-1], std::out_of_range);
  BetterList<int> none;
  EXPECT_THROW(none[0], std::out_of_range);

  // The count is cut to the 32 real slots first, so Pop takes slot 31, which was never written and
  // is still 0.
  l.size = 1000;
  EXPECT_EQ(l.Pop(), 0);  // the last real slot
  EXPECT_EQ(l.size, 31);
  // Cut to 32 the list is full, so Add grows it and writes slot 32. A negative count is taken as
  // 0.
  l.size = 1000;
  l.Add(7);
  EXPECT_EQ(l.size, 33);
  EXPECT_EQ(l[32], 7);
  l.size = -5;
  l.Add(8);
  EXPECT_EQ(l.size, 1);
  EXPECT_EQ(l[0], 8);
  l.size = 1000;
  l.Reverse();
  l.RemoveAt(5, 2);
  l.ClearAnSetNull();
  EXPECT_EQ(l.size, 0);
}
