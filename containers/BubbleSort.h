#pragma once
// The two stable bubble sorts shared by BetterList and CMyArray.
#include <cstdint>
#include <utility>

namespace emberlyn::detail {

// Shrinking bubble sort: swaps when cmp(later, earlier) < 0; the next pass ends at the last swap.
template <class T, class Cmp>
bool ShrinkingBubbleSort(T* data, int64_t count, Cmp&& cmp) {
  bool changed = false;
  int64_t bound = count - 1;
  while (bound >= 1) {
    int64_t last = 0;
    for (int64_t i = 0; i < bound; ++i) {
      if (cmp(data[i + 1], data[i]) < 0) {
        std::swap(data[i], data[i + 1]);
        changed = true;
        last = i;
      }
    }
    bound = last;
  }
  return changed;
}

// Full-pass bubble sort with a caller's parameter: swaps when cmp(earlier, later, param) > 0,
// repeating whole passes until one makes no swap.
template <class T, class Cmp, class P>
bool FullPassBubbleSort(T* data, int64_t count, Cmp&& cmp, const P& param) {
  if (count < 2) return false;
  bool changed = false;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int64_t i = 0; i + 1 < count; ++i) {
      if (cmp(data[i], data[i + 1], param) > 0) {
        std::swap(data[i], data[i + 1]);
        swapped = true;
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace emberlyn::detail
