#pragma once
// Growable list whose storage (`buffer`) and element count (`size`) are public: users may write
// slots and the count directly for bulk fills. Clearing keeps the storage; deleting by leaving
// an empty slot and compacting later with ClearNullItem avoids shifting on every delete.
//
// The list has no storage until its first growth (an empty `buffer`); growth makes it
// max(2 x capacity, 32). Every operation treats a `size` outside 0 .. capacity as cut to that
// range first, so a bad count written by a user can never make the list touch a slot that does
// not exist.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/BubbleSort.h"
#include "containers/ElementTraits.h"

namespace emberlyn {

template <class T>
class BetterList {
  static_assert(!std::is_same_v<T, bool>, "BetterList<bool> is not supported");
  using Traits = ElementTraits<T>;

 public:
  template <class P>
  using custom_compare = std::function<int(const T&, const T&, const P&)>;

  std::vector<T> buffer;  // its length is the capacity; empty means no storage
  int32_t size = 0;       // used slots: the first `size` of `buffer`

  BetterList() = default;

  int32_t capacity() const { return static_cast<int32_t>(buffer.size()); }
  T* data() { return buffer.data(); }
  const T* data() const { return buffer.data(); }

  // Slot access, checked against the capacity (not against `size`).
  T& operator[](int64_t i) { return buffer.at(CheckIndex(i)); }
  const T& operator[](int64_t i) const { return buffer.at(CheckIndex(i)); }

  void PreAllocate(int64_t nSize) {
    Normalize();
    if (nSize < 0) nSize = 0;
    if (static_cast<int64_t>(buffer.size()) >= nSize) return;
    Replace(CheckedCapacity(nSize), size > 0 ? static_cast<int64_t>(buffer.size()) : 0);
  }

  void CleanPreWrite(int64_t nSize) {
    size = 0;
    PreAllocate(nSize);
  }

  void Reverse() {
    Normalize();
    std::reverse(buffer.begin(), buffer.begin() + size);
  }

  void AllocateMore() {
    Normalize();
    const int64_t cap = static_cast<int64_t>(buffer.size());
    Replace(CheckedCapacity(std::max<int64_t>(cap * 2, 32)), size > 0 ? cap : 0);
  }

  void Trim() {
    Normalize();
    if (size <= 0) {
      Release();
    } else if (size < capacity()) {
      Replace(size, size);
    }
  }

  void Clear() { size = 0; }

  void ClearAnSetNull() {
    Normalize();
    if (size > 0) std::fill(buffer.begin(), buffer.begin() + size, T{});
    size = 0;
  }

  // Stable compaction of the empty slots among the first `size`.
  void ClearNullItem() {
    if constexpr (Traits::kNullable) {
      Normalize();
      int32_t w = 0;
      for (int32_t j = 0; j < size; ++j) {
        if (Traits::IsNull(buffer[j])) continue;
        if (w != j) buffer[w] = std::move(buffer[j]);
        ++w;
      }
      std::fill(buffer.begin() + w, buffer.begin() + size, T{});
      size = w;
    }
  }

  void Release() {
    size = 0;
    std::vector<T>().swap(buffer);
  }

  void Add(const T& item) { *SlotForAdd() = item; }
  void Add(T&& item) { *SlotForAdd() = std::move(item); }

  // A negative index is refused with std::out_of_range.
  void Insert(int64_t index, T item) {
    if (index < 0) throw std::out_of_range("BetterList::Insert: negative index");
    Normalize();
    if (size == capacity()) AllocateMore();
    if (index >= size) {
      buffer[size++] = std::move(item);
      return;
    }
    std::move_backward(buffer.begin() + index, buffer.begin() + size, buffer.begin() + size + 1);
    buffer[index] = std::move(item);
    ++size;
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  bool Remove(const T& item) {
    const int64_t i = IndexOf(item);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }

  void RemoveAt(int64_t index) {
    Normalize();
    if (index < 0 || index >= size) return;
    --size;
    buffer[index] = T{};
    std::move(buffer.begin() + index + 1, buffer.begin() + size + 1, buffer.begin() + index);
    buffer[size] = T{};
  }

  // Removes up to nCount elements from index on; a negative index or count does nothing.
  void RemoveAt(int64_t index, int64_t nCount) {
    Normalize();
    if (index < 0 || nCount < 0 || index >= size) return;
    const int64_t oldSize = size;
    const int64_t n = std::min<int64_t>(nCount, oldSize - index);
    std::move(buffer.begin() + index + n, buffer.begin() + oldSize, buffer.begin() + index);
    size = static_cast<int32_t>(oldSize - n);
    std::fill(buffer.begin() + size, buffer.begin() + oldSize, T{});
  }

  bool SetItemNull(const T& item) {
    const int64_t i = IndexOf(item);
    if (i < 0) return false;
    buffer[i] = T{};
    return true;
  }

  T Pop() {
    Normalize();
    if (size <= 0) return T{};
    --size;
    T v = std::move(buffer[size]);
    buffer[size] = T{};
    return v;
  }

  // Trims the storage to the elements and hands out a view of the list's own storage.
  std::span<T> ToArray() {
    Trim();
    return std::span<T>(buffer.data(), buffer.size());
  }

  template <class Cmp>
  bool Sort(Cmp&& comparer) {
    Normalize();
    return detail::ShrinkingBubbleSort(buffer.data(), size, comparer);
  }

  template <class Cmp, class P>
  bool Sort(Cmp&& comparer, const P& param) {
    Normalize();
    return detail::FullPassBubbleSort(buffer.data(), size, comparer, param);
  }

  // Forward iteration that re-reads `size` at every step: elements appended while iterating are
  // visited, and shrinking the list ends the walk early.
  struct sentinel {};
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(BetterList* list, int64_t index) : list_(list), index_(index) {}
    T& operator*() const { return list_->buffer[index_]; }
    T* operator->() const { return &list_->buffer[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(sentinel) const { return index_ >= std::clamp<int64_t>(list_->size, 0, list_->capacity()); }
    bool operator==(const iterator& o) const { return list_ == o.list_ && index_ == o.index_; }

   private:
    BetterList* list_ = nullptr;
    int64_t index_ = 0;
  };
  iterator begin() { return iterator(this, 0); }
  sentinel end() { return {}; }
  iterator GetEnumerator() { return begin(); }

 private:
  int64_t CheckIndex(int64_t i) const {
    if (buffer.empty()) throw std::out_of_range("BetterList: no storage");
    if (i < 0 || i >= static_cast<int64_t>(buffer.size())) throw std::out_of_range("BetterList: index out of range");
    return i;
  }

  // The slot for one more element, growing when full; `size` already counts it.
  T* SlotForAdd() {
    T* base = buffer.data();
    const int64_t cap = static_cast<int64_t>(buffer.size());
    int64_t n = size;
    if (n < 0 || n >= cap) {
      n = std::clamp<int64_t>(n, 0, cap);
      size = static_cast<int32_t>(n);
      if (n == cap) AllocateMore();
      base = buffer.data();
    }
    size = static_cast<int32_t>(n + 1);
    return base + n;
  }

  void Normalize() { size = static_cast<int32_t>(std::clamp<int64_t>(size, 0, buffer.size())); }

  int64_t IndexOf(const T& item) const {
    const int64_t used = std::clamp<int64_t>(size, 0, buffer.size());
    for (int64_t i = 0; i < used; ++i) {
      if (Traits::Equal(buffer[i], item)) return i;
    }
    return -1;
  }

  static int64_t CheckedCapacity(int64_t n) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (n > kMax) throw std::length_error("BetterList: capacity too large");
    return n;
  }

  // New storage of `cap` slots holding the first `keep` old slots.
  void Replace(int64_t cap, int64_t keep) {
    std::vector<T> fresh(static_cast<size_t>(cap));
    // Never more than either side holds (also tells the compiler the copy is bounded).
    const size_t n =
        static_cast<size_t>(std::clamp<int64_t>(keep, 0, std::min<int64_t>(cap, static_cast<int64_t>(buffer.size()))));
    std::move(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), fresh.begin());
    buffer.swap(fresh);
  }
};

}  // namespace emberlyn
