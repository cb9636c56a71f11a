/*
 * Tests a doubly linked list closed by an end node, and a thread-shared queue that hands its
 * contents over in such a list. Walk follows m_pNext from the front and WalkBack follows m_pLast
 * from the end node, so using both finds a link that was updated in one direction only. Several
 * tests empty a list and then append again, which needs the end node's links to be fully restored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "containers/CFastList.h"
#include "containers/CThreadFastList.h"

using emberlyn::CFastList;
using emberlyn::CThreadFastList;

namespace {
template <class T>
std::vector<T> Walk(const CFastList<T>& l) {
  std::vector<T> out;
  for (auto* n = l.front_ptr(); n != l.back_ptr(); n = n->m_pNext) out.push_back(n->m_value);
  return out;
}

// Walks backwards from the end node too, so a stale previous link shows.
template <class T>
std::vector<T> WalkBack(const CFastList<T>& l) {
  std::vector<T> out;
  // Stops at null as well as at the end node, since an empty list's end node is its own
  // predecessor and would otherwise loop forever.
  for (auto* n = l.back_ptr()->m_pLast; n != nullptr && n != l.back_ptr(); n = n->m_pLast)
    out.insert(out.begin(), n->m_value);
  return out;
}

// The caller owns the returned list, so the tests put it straight into a unique_ptr.
CFastList<int>* Make(std::initializer_list<int> v) {
  auto* l = new CFastList<int>();
  for (int x : v) l->push_back(x);
  return l;
}
}  // namespace

TEST(CFastListTest, EmptyList) {
  CFastList<int> l;
  EXPECT_EQ(l.size(), 0);
  EXPECT_TRUE(l.begin() == l.end());
  EXPECT_EQ(l.front_ptr(), l.back_ptr());
  EXPECT_EQ(l.back_ptr()->m_pLast, l.back_ptr());
  l.pop_front();
  l.pop_back();
  EXPECT_EQ(l.size(), 0);
}

TEST(CFastListTest, EraseReturnsNextAndKeepsLinks) {
  std::unique_ptr<CFastList<int>> l(Make({1, 2, 3}));
  auto it = l->begin();
  ++it;
  auto next = l->erase(it);
  EXPECT_EQ(*next, 3);
  EXPECT_EQ(Walk(*l), (std::vector<int>{1, 3}));
  EXPECT_EQ(WalkBack(*l), (std::vector<int>{1, 3}));
  EXPECT_TRUE(l->erase(l->end()) == l->end());
  EXPECT_EQ(l->size(), 2);

  // Erase everything while walking.
  for (auto i = l->begin(); i != l->end();) i = l->erase(i);
  EXPECT_EQ(l->size(), 0);
  EXPECT_EQ(l->back_ptr()->m_pLast, l->back_ptr());
  l->push_back(4);
  EXPECT_EQ(Walk(*l), (std::vector<int>{4}));
  EXPECT_EQ(l->back(), 4);
}

TEST(CFastListTest, PopBackAndPopFront) {
  std::unique_ptr<CFastList<int>> l(Make({1, 2}));
  l->pop_back();
  EXPECT_EQ(Walk(*l), (std::vector<int>{1}));
  EXPECT_EQ(l->back(), 1);
  l->pop_back();
  EXPECT_EQ(l->size(), 0);
  l->push_back(3);
  EXPECT_EQ(Walk(*l), (std::vector<int>{3}));

  // pop_front unlinks the node fully: the end node must not keep pointing at it.
  std::unique_ptr<CFastList<int>> f(Make({1, 2}));
  f->pop_front();
  EXPECT_EQ(f->front(), 2);
  f->pop_front();
  EXPECT_EQ(f->size(), 0);
  EXPECT_EQ(f->back_ptr()->m_pLast, f->back_ptr());
  f->push_back(5);
  f->push_back(6);
  EXPECT_EQ(Walk(*f), (std::vector<int>{5, 6}));
  EXPECT_EQ(WalkBack(*f), (std::vector<int>{5, 6}));
}

TEST(CFastListTest, SwapMovesNodesWithTheirList) {
  std::unique_ptr<CFastList<int>> a(Make({1, 2}));
  CFastList<int> b;
  a->swap(b);
  EXPECT_EQ(a->size(), 0);
  EXPECT_TRUE(a->begin() == a->end());
  EXPECT_EQ(Walk(b), (std::vector<int>{1, 2}));
  int n = 0;
  // The iterators must arrive at b's own end node; a chain still closed by a's end node would run
  // past b.end().
  for (auto it = b.begin(); it != b.end(); ++it) ++n;
  EXPECT_EQ(n, 2);
  b.clear();
  EXPECT_EQ(b.size(), 0);
  EXPECT_TRUE(b.begin() == b.end());
}

TEST(CFastListTest, IteratorsAreValues) {
  std::unique_ptr<CFastList<int>> l(Make({1, 2, 3}));
  auto a = l->begin();
  auto b = a;
  ++b;
  EXPECT_EQ(a.value(), 1);
  EXPECT_EQ(b.value(), 2);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.Equals(l->begin()));
}

TEST(CThreadFastListTest, LimitAndHandOver) {
  CThreadFastList<int> q;
  // The second argument is the length at which a push is refused: 3 finds two elements and is
  // dropped, while 4 with limit 0 goes in as the third.
  q.push_back(1, 2);
  q.push_back(2, 2);
  q.push_back(3, 2);  // dropped
  q.push_back(4, 0);  // no limit
  CFastList<int> out;
  out.push_back(99);  // cleared by pop_list
  q.pop_list(out);
  EXPECT_EQ(Walk(out), (std::vector<int>{1, 2, 4}));
  CFastList<int> again;
  q.pop_list(again);
  EXPECT_EQ(again.size(), 0);
}

TEST(CThreadFastListTest, ProducersAndConsumer) {
  CThreadFastList<int> q;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&q, t] {
      // The value carries its producer: item 5 of thread 2 is 2 * 2000 + 5 = 4005, and 4005 / 2000
      // gives 2 again.
      for (int i = 0; i < kEach; ++i) q.push_back(t * kEach + i);
    });
  }
  std::vector<int> got;
  std::vector<int> lastPerThread(kThreads, -1);
  bool ordered = true;
  auto drain = [&] {
    CFastList<int> batch;
    q.pop_list(batch);
    for (int v : batch) {
      const int t = v / kEach;
      // Order is promised within one producer only; values of different threads may interleave
      // freely.
      ordered = ordered && v > lastPerThread[t];
      lastPerThread[t] = v;
      got.push_back(v);
    }
  };
  while (got.size() < static_cast<size_t>(kThreads * kEach)) {
    drain();
    if (got.size() < static_cast<size_t>(kThreads * kEach)) std::this_thread::yield();
  }
  for (auto& p : producers) p.join();
  // Once the producers are joined nothing new can arrive, so this last drain shows elements
  // delivered twice as a total above 8000.
  drain();
  EXPECT_EQ(got.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_TRUE(ordered);
}
