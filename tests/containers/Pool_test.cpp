/*
 * Tests an object pool, a dictionary that keeps insertion order, and wrappers that expose a
 * dictionary or a list for serialization. The pool gives up an object when it hands it out and
 * counts it again once it is stored. The ordered dictionary finds its elements through an index by
 * key, and the two must agree even after an insert that throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/ObjectPool.h"
#include "containers/OrderedDictionary.h"
#include "containers/SerializationDictionary.h"

using emberlyn::ObjectPool;

namespace {
struct Obj {
  int tag = 0;
};
}  // namespace

TEST(ObjectPoolTest, ReturnsPooledLastFirstThenNew) {
  ObjectPool<Obj> pool(3);
  EXPECT_EQ(pool.Count(), 3);
  auto iter = pool.GetIter();
  ASSERT_EQ(iter.size(), 3u);
  // The first entry of GetIter is the object that the next GetObject gives out.
  const Obj* newest = iter[0];
  auto a = pool.GetObject();
  EXPECT_EQ(a.get(), newest);
  // The results are dropped, which empties the pool without storing anything back.
  pool.GetObject();
  pool.GetObject();
  EXPECT_EQ(pool.Count(), 0);
  auto extra = pool.GetObject();
  EXPECT_NE(extra, nullptr);
  EXPECT_EQ(pool.Count(), 0);
  pool.Store(nullptr);
  EXPECT_EQ(pool.Count(), 0);
  a->tag = 7;
  pool.Store(std::move(a));
  // The tag survives: the pool does not reset an object, so its user has to.
  EXPECT_EQ(pool.GetObject()->tag, 7);
}

TEST(ObjectPoolTest, WorksWithoutInit) {
  ObjectPool<Obj> pool;
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_TRUE(pool.GetIter().empty());
  auto o = pool.GetObject();
  ASSERT_NE(o, nullptr);
  pool.Store(std::move(o));
  EXPECT_EQ(pool.Count(), 1);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
}

TEST(OrderedDictionaryTest, KeepsInsertionOrder) {
  emberlyn::OrderedDictionary<std::string, int> d;
  d.insert_or_assign("b", 1);
  d.insert_or_assign("a", 2);
  d["c"] = 3;
  EXPECT_FALSE(d.insert_or_assign("b", 4));  // keeps its place
  std::vector<std::string> keys;
  for (const auto& kv : d) keys.push_back(kv.first + std::to_string(kv.second));
  EXPECT_EQ(keys, (std::vector<std::string>{"b4", "a2", "c3"}));
  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  EXPECT_EQ(d.at("c"), 3);
  // Erasing a moved c from place 2 to 1, and the lookup by key has to follow.
  EXPECT_EQ(d.find("c") - d.begin(), 1);
  EXPECT_THROW(d.at("zz"), std::out_of_range);
}

TEST(SerializationDictionaryTest, HooksPairListsAndDictionary) {
  emberlyn::SerializationDictionary<std::string, int> s({{"x", 1}, {"y", 2}});
  s.OnBeforeSerialize();
  EXPECT_EQ(s.keys, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.values, (std::vector<int>{1, 2}));

  // Rebuilding drops x and y and pairs up to the shorter list, so c has no value and is left out.
  // Further down, the later of two equal keys wins.
  s.keys = {"a", "b", "c"};
  s.values = {10, 20};
  s.OnAfterDeserialize();
  ASSERT_EQ(s.ToDictionary().size(), 2u);
  EXPECT_EQ(s.ToDictionary().at("a"), 10);
  EXPECT_EQ(s.ToDictionary().at("b"), 20);

  s.keys = {"k", "k"};
  s.values = {1, 2};
  s.OnAfterDeserialize();
  ASSERT_EQ(s.ToDictionary().size(), 1u);
  EXPECT_EQ(s.ToDictionary().at("k"), 2);

  emberlyn::SerializationList<int> list({1, 2});
  EXPECT_EQ(list.ToList().size(), 2u);
}

namespace {
// A value whose construction throws while the flag is set.
bool gThrowOnMake = false;
struct Fragile {
  Fragile() {
    if (gThrowOnMake) throw std::runtime_error("no memory");
  }
  Fragile(int v) : value(v) {  // NOLINT: converts, so insert_or_assign(key, 3) builds it in place
    if (gThrowOnMake) throw std::runtime_error("no memory");
  }
  int value = 0;
};
}  // namespace

TEST(OrderedDictionaryTest, AFailedInsertLeavesNoIndexEntryBehind) {
  emberlyn::OrderedDictionary<std::string, Fragile> d;
  d.insert_or_assign("a", Fragile(1));
  gThrowOnMake = true;
  EXPECT_THROW(d["b"], std::runtime_error);
  // Passing 3 and not Fragile(3) makes the throw happen inside the container; otherwise it would
  // come before the call.
  EXPECT_THROW(d.insert_or_assign("c", 3), std::runtime_error);
  // The flag is global and would also make d["b"] below throw.
  gThrowOnMake = false;
  EXPECT_EQ(1u, d.size());
  EXPECT_FALSE(d.contains("b"));
  EXPECT_FALSE(d.contains("c"));
  EXPECT_EQ(d.end(), d.find("b"));
  d["b"].value = 2;  // the key works normally afterwards
  EXPECT_EQ(2, d.at("b").value);
  EXPECT_EQ(2u, d.size());
}
