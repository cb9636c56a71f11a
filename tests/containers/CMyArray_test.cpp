/*
 * Tests an array that serves both as a plain list and as a table of slots by id. GrowSet can write
 * past the end and leave gaps, FindNextNull finds them again, and the last test joins the two to
 * give records their ids. Indexing is checked against the capacity, so slots past the length stay
 * readable.
 */
#include "containers/CMyArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using emberlyn::CMyArray;

namespace {
struct Rec {
  int id = 0;
};

template <class T>
std::vector<T> Elements(const CMyArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}
}  // namespace

TEST(CMyArrayTest, GrowthSixteenThenDoubling) {
  CMyArray<int> a;
  EXPECT_EQ(a.capacity(), 0);
  a.push_back(1);
  EXPECT_EQ(a.capacity(), 16);
  for (int i = 2; i <= 17; ++i) a.push_back(i);
  EXPECT_EQ(a.capacity(), 32);

  // A reserved capacity doubles from its own value, 5 to 10 and 100 to 200. A negative reserve
  // still returns true and changes nothing.
  CMyArray<int> r;
  EXPECT_TRUE(r.reserve(5));
  std::vector<int> caps;
  for (int i = 0; i < 6; ++i) {
    r.push_back(i);
    caps.push_back(r.capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{5, 5, 5, 5, 5, 10}));

  CMyArray<int> exact;
  exact.reserve(100);
  for (int i = 0; i < 101; ++i) exact.push_back(i);
  EXPECT_EQ(exact.capacity(), 200);
  EXPECT_TRUE(exact.reserve(-1));
  EXPECT_EQ(exact.capacity(), 200);
}

TEST(CMyArrayTest, GrowSetLeavesEmptyGapsForIdSlots) {
  Rec x;
  CMyArray<Rec*> a;
  a.GrowSet(3, &x);
  EXPECT_EQ(a.size(), 4);
  EXPECT_EQ(a.capacity(), 4);
  EXPECT_EQ(a[0], nullptr);
  EXPECT_EQ(a[2], nullptr);
  EXPECT_EQ(a[3], &x);
  EXPECT_EQ(a.FindNextNull(0), 0);
  // A search that finds no gap gives the length, which is the slot to append to; starts outside
  // the array are brought back to 0 or the length.
  EXPECT_EQ(a.FindNextNull(3), 4);
  EXPECT_EQ(a.FindNextNull(7), 4);
  EXPECT_EQ(a.FindNextNull(-2), 0);
  a.GrowSet(-1, &x);
  EXPECT_EQ(a.size(), 4);

  CMyArray<int> ints;
  ints.GrowSet(2, 0);
  EXPECT_EQ(ints.FindNextNull(0), 3);  // integers never count as empty
}

TEST(CMyArrayTest, FastClearKeepsStaleSlots) {
  CMyArray<std::string> a;
  for (const char* s : {"a", "b", "c", "d"}) a.push_back(s);
  // Only the length goes to 0. Writing slot 2 makes the length 3 again, so the old "a" and "b"
  // reappear.
  a.FastClear();
  a.GrowSet(2, "x");
  EXPECT_EQ(Elements(a), (std::vector<std::string>{"a", "b", "x"}));
  a.ClearAnSetNull();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a[0], "");
  a.Clear();
  EXPECT_EQ(a.capacity(), 0);
}

TEST(CMyArrayTest, PushPopBothEnds) {
  CMyArray<int> a;
  a.push_back(1);
  a.push_back(2);
  a.push_front(9);
  EXPECT_EQ(Elements(a), (std::vector<int>{9, 1, 2}));
  EXPECT_EQ(a.front(), 9);
  EXPECT_EQ(a.back(), 2);
  a.pop_back();
  EXPECT_EQ(Elements(a), (std::vector<int>{9, 1}));
  EXPECT_EQ(a[2], 0);  // emptied
  a.pop_front();
  EXPECT_EQ(Elements(a), (std::vector<int>{1}));
  // Remove takes an index, and one outside the length does nothing. Popping an empty array does
  // nothing either, though reading its ends throws.
  a.Remove(5);
  a.Remove(-1);
  EXPECT_EQ(a.size(), 1);
  a.pop_back();
  a.pop_back();
  a.pop_front();
  EXPECT_EQ(a.size(), 0);
  EXPECT_THROW(a.front(), std::out_of_range);
  EXPECT_THROW(a.back(), std::out_of_range);
  EXPECT_FALSE(a.IsValid(0));
}

TEST(CMyArrayTest, IndexerCheckedAgainstCapacity) {
  CMyArray<int> a;
  EXPECT_THROW(a[0], std::out_of_range);
  a.push_back(5);
  EXPECT_EQ(a.Get(15), 0);  // inside the storage, past the length
  a.Set(15, 3);
  EXPECT_EQ(a[15], 3);
  EXPECT_THROW(a[16], std::out_of_range);
  EXPECT_THROW(a.Set(-1, 0), std::out_of_range);
}

TEST(CMyArrayTest, ToArrayCopies) {
  CMyArray<int> a;
  // An empty array gives no value at all, not an empty vector.
  EXPECT_FALSE(a.ToArray().has_value());
  a.push_back(1);
  a.push_back(2);
  auto copy = a.ToArray();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, (std::vector<int>{1, 2}));
  (*copy)[0] = 7;
  EXPECT_EQ(a[0], 1);
}

TEST(CMyArrayTest, Sorts) {
  CMyArray<int> a;
  for (int v : {3, 1, 2}) a.push_back(v);
  EXPECT_TRUE(a.Sort([](int x, int y) { return x - y; }));
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(a.Sort([](int x, int y, int s) { return s * (x - y); }, -1));
  EXPECT_EQ(Elements(a), (std::vector<int>{3, 2, 1}));
}

// Id assignment as the atlas tables use it: stored ids go to slot id - 1, the others fill gaps.
TEST(CMyArrayTest, IdSlotAssignment) {
  std::vector<std::unique_ptr<Rec>> recs;
  for (int id : {2, 0, 2, 5, 1}) recs.push_back(std::make_unique<Rec>(Rec{id}));
  // Holds bare pointers; recs owns the records and must outlive the table.
  CMyArray<Rec*> table;
  table.Clear();
  table.reserve(static_cast<int>(recs.size()));
  std::vector<Rec*> unplaced;
  const int count = static_cast<int>(recs.size());
  for (auto& r : recs) {
    // The first 2, the 5 and the 1 take slots 1, 4 and 0; the 0 and the second 2 are set aside.
    // IsValid has to come first: id 6 is allowed for 5 records, and slot 5 lies outside the
    // reserved storage, where indexing throws.
    if (r->id >= 1 && r->id <= count + 1 && !(table.IsValid(r->id - 1) && table[r->id - 1])) {
      table.GrowSet(r->id - 1, r.get());
    } else {
      unplaced.push_back(r.get());
    }
  }
  int pos = table.FindNextNull(0);
  for (Rec* r : unplaced) {
    const int slot = table.FindNextNull(pos);
    table.GrowSet(slot, r);
    // The search goes on behind the slot just filled, so the two leftovers get slots 2 and 3 and
    // with them ids 3 and 4.
    r->id = slot + 1;
    pos = slot + 1;
  }
  ASSERT_EQ(table.size(), 5);
  for (int i = 0; i < table.size(); ++i) {
    ASSERT_NE(table[i], nullptr);
    EXPECT_EQ(table[i]->id, i + 1);
  }
}
