// BetterList against the std::vector equivalents: add / clear / refill with the storage reused,
// a bulk write into pre-sized storage, and compacting empty slots (ClearNullItem against
// erase-remove).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "containers/BetterList.h"
#include "engine/math/Types.h"

using emberlyn::BetterList;

namespace {

// Sets each BetterList loop beside a std::vector loop doing the same work on the same element
// count, taken from state.range(0), so their item rates compare directly. The refill, bulk-write
// and compaction pairs keep one container outside the timed loop, so storage gained in the first
// pass can serve the later ones. The fresh-add pair builds its container inside the loop and pays
// for allocation and growth on every pass. Both sides of a pair must change together, or the
// comparison loses its meaning.
template <class T>
T Make(int i) {
  // Resolved at compile time, so the branch not taken is discarded for that T.
  // Make<engine::Vector3>(3) gives {3, 1, 2}, Make<int>(3) gives 3.
  if constexpr (std::is_same_v<T, engine::Vector3>) {
    return engine::Vector3{static_cast<float>(i), 1, 2};
  } else {
    return static_cast<T>(i);
  }
}

template <class T>
void BM_BetterListRefill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BetterList<T> l;
  for (auto _ : state) {
    l.Clear();
    for (int i = 0; i < n; ++i) l.Add(Make<T>(i));
    // Makes the storage pointer count as used; without it the compiler could drop the fill as dead
    // work.
    benchmark::DoNotOptimize(l.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void BM_VectorRefill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<T> v;
  for (auto _ : state) {
    // clear() leaves the capacity alone, so from the second pass on no push_back reallocates.
    v.clear();
    for (int i = 0; i < n; ++i) v.push_back(Make<T>(i));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK_TEMPLATE(BM_BetterListRefill, int)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_TEMPLATE(BM_VectorRefill, int)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_TEMPLATE(BM_BetterListRefill, engine::Vector3)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_TEMPLATE(BM_VectorRefill, engine::Vector3)->Arg(1 << 10)->Arg(1 << 16);

// Add from nothing each time: growth 32, 64, ... against std::vector's own growth.
void BM_BetterListAddFresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BetterList<int> l;
    for (int i = 0; i < n; ++i) l.Add(i);
    benchmark::DoNotOptimize(l.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_VectorAddFresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BetterListAddFresh)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_VectorAddFresh)->Arg(1 << 10)->Arg(1 << 16);

// The HUD's way of filling a stream: size the storage, write slots, set the count.
void BM_BetterListBulkWrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BetterList<engine::Vector3> l;
  for (auto _ : state) {
    l.CleanPreWrite(n);
    // Fetched again on every pass, after the sizing call, because growing the storage may move it.
    engine::Vector3* p = l.data();
    for (int i = 0; i < n; ++i) p[i] = Make<engine::Vector3>(i);
    // Writes through p bypass Add, so the count has to be set by hand.
    l.size = n;
    benchmark::DoNotOptimize(l.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_VectorBulkWrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<engine::Vector3> v;
  for (auto _ : state) {
    // From the second pass on the size is already n and this changes nothing; only the first pass
    // pays for creating the elements.
    v.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = Make<engine::Vector3>(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BetterListBulkWrite)->Arg(1 << 16);
BENCHMARK(BM_VectorBulkWrite)->Arg(1 << 16);

struct Entry {
  int value = 0;
};

// Every fourth slot emptied, then compacted in one pass; the refill is part of both loops.
void BM_BetterListClearNullItem(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Never resized after this, so the addresses stored in the list stay valid for the whole run.
  std::vector<Entry> pool(static_cast<size_t>(n));
  BetterList<Entry*> l;
  for (auto _ : state) {
    l.Clear();
    // True for i = 0, 4, 8 and so on: 1,024 slots hold 256 nulls and 768 pointers. The refill has
    // to be repeated, since a compacted list would leave the next pass nothing to remove.
    for (int i = 0; i < n; ++i) l.Add((i & 3) == 0 ? nullptr : &pool[i]);
    l.ClearNullItem();
    benchmark::DoNotOptimize(l.buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_VectorEraseRemoveNull(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Entry> pool(static_cast<size_t>(n));
  std::vector<Entry*> v;
  for (auto _ : state) {
    v.clear();
    for (int i = 0; i < n; ++i) v.push_back((i & 3) == 0 ? nullptr : &pool[i]);
    // remove shifts the kept pointers forward in order and returns their new end; erase then cuts
    // the leftover tail, taking 1,024 slots to 768.
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BetterListClearNullItem)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_VectorEraseRemoveNull)->Arg(1 << 10)->Arg(1 << 16);

}  // namespace
