#pragma once
// Array with a vector-style interface: storage that always exists (possibly of length 0) and a
// used length. Push and pop at both ends by shifting; growth to 16 and then doubling; GrowSet and
// FindNextNull serve 1-based id slot tables (the record of id n lives at index n - 1).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/BubbleSort.h"
#include "containers/ElementTraits.h"

namespace emberlyn {

template <class T>
class CMyArray {
  static_assert(!std::is_same_v<T, bool>, "CMyArray<bool> is not supported");
  using Traits = ElementTraits<T>;

 public:
  template <class P>
  using custom_compare = std::function<int(const T&, const T&, const P&)>;

  CMyArray() = default;

  // Always true. Exact size, no rounding; the first m_nLeng elements are kept.
  bool reserve(int64_t nSize) {
    if (static_cast<int64_t>(m_pData.size()) >= nSize) return true;
    if (nSize > kMaxCapacity) throw std::length_error("CMyArray: capacity too large");
    std::vector<T> fresh(static_cast<size_t>(nSize));
    std::move(m_pData.begin(), m_pData.begin() + m_nLeng, fresh.begin());
    m_pData.swap(fresh);
    return true;
  }

  void Clear() {
    std::vector<T>().swap(m_pData);
    m_nLeng = 0;
  }
  void FastClear() { m_nLeng = 0; }
  void ClearAnSetNull() {
    std::fill(m_pData.begin(), m_pData.begin() + m_nLeng, T{});
    m_nLeng = 0;
  }

  int32_t size() const { return m_nLeng; }
  int32_t capacity() const { return static_cast<int32_t>(m_pData.size()); }
  bool IsValid(int64_t nIndex) const { return nIndex >= 0 && nIndex < m_nLeng; }

  void push_front(T value) {
    Grow();
    std::move_backward(m_pData.begin(), m_pData.begin() + m_nLeng, m_pData.begin() + m_nLeng + 1);
    m_pData[0] = std::move(value);
    ++m_nLeng;
  }
  void push_back(T value) {
    Grow();
    m_pData[m_nLeng++] = std::move(value);
  }

  // Slot access, checked against the capacity (not against the used length).
  T& operator[](int64_t i) { return m_pData.at(CheckIndex(i)); }
  const T& operator[](int64_t i) const { return m_pData.at(CheckIndex(i)); }
  const T& Get(int64_t i) const { return (*this)[i]; }
  void Set(int64_t i, T value) { (*this)[i] = std::move(value); }

  // Both need an element; on an empty array they throw std::out_of_range.
  const T& front() const {
    if (m_nLeng <= 0) throw std::out_of_range("CMyArray::front: empty");
    return m_pData[0];
  }
  const T& back() const {
    if (m_nLeng <= 0) throw std::out_of_range("CMyArray::back: empty");
    return m_pData[m_nLeng - 1];
  }

  void Remove(int64_t nIndex) {
    if (!IsValid(nIndex)) return;
    std::move(m_pData.begin() + nIndex + 1, m_pData.begin() + m_nLeng, m_pData.begin() + nIndex);
    m_pData[m_nLeng - 1] = T{};
    --m_nLeng;
  }
  void pop_front() { Remove(0); }
  void pop_back() { Remove(static_cast<int64_t>(m_nLeng) - 1); }

  // Extends the used length up to nIndex (exact reserve, no doubling) and sets that slot.
  void GrowSet(int64_t nIndex, T value) {
    if (nIndex < 0) return;
    if (nIndex >= m_nLeng) {
      reserve(nIndex + 1);
      m_nLeng = static_cast<int32_t>(nIndex + 1);
    }
    m_pData[nIndex] = std::move(value);
  }

  // First empty slot at or after nIndex (a negative nIndex counts as 0); m_nLeng when none.
  int32_t FindNextNull(int64_t nIndex) const {
    if constexpr (Traits::kNullable) {
      for (int64_t i = std::max<int64_t>(nIndex, 0); i < m_nLeng; ++i) {
        if (Traits::IsNull(m_pData[i])) return static_cast<int32_t>(i);
      }
    }
    return m_nLeng;
  }

  // A copy of the elements; absent when there are none.
  std::optional<std::vector<T>> ToArray() const {
    if (m_nLeng == 0) return std::nullopt;
    return std::vector<T>(m_pData.begin(), m_pData.begin() + m_nLeng);
  }

  template <class Cmp>
  bool Sort(Cmp&& comparer) {
    return detail::ShrinkingBubbleSort(m_pData.data(), m_nLeng, comparer);
  }
  template <class Cmp, class P>
  bool Sort(Cmp&& comparer, const P& param) {
    return detail::FullPassBubbleSort(m_pData.data(), m_nLeng, comparer, param);
  }

  T* begin() { return m_pData.data(); }
  T* end() { return m_pData.data() + m_nLeng; }
  const T* begin() const { return m_pData.data(); }
  const T* end() const { return m_pData.data() + m_nLeng; }

 private:
  static constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

  int64_t CheckIndex(int64_t i) const {
    if (i < 0 || i >= static_cast<int64_t>(m_pData.size())) throw std::out_of_range("CMyArray: index out of range");
    return i;
  }

  void Grow() {
    const int64_t cap = static_cast<int64_t>(m_pData.size());
    if (m_nLeng < cap) return;
    reserve(cap == 0 ? 16 : cap * 2);
  }

  std::vector<T> m_pData;
  int32_t m_nLeng = 0;
};

}  // namespace emberlyn
