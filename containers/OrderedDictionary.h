#pragma once
// Hash dictionary that iterates in insertion order. Assigning to an existing key keeps its place;
// erasing shifts the later pairs down.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace emberlyn {

template <class K, class V, class Hash = std::hash<K>>
class OrderedDictionary {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedDictionary() = default;
  OrderedDictionary(std::initializer_list<value_type> init) {
    for (const auto& kv : init) insert_or_assign(kv.first, kv.second);
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    index_.clear();
  }
  void reserve(size_t n) {
    items_.reserve(n);
    index_.reserve(n);
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  iterator find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? items_.end() : items_.begin() + static_cast<std::ptrdiff_t>(it->second);
  }
  const_iterator find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? items_.end() : items_.begin() + static_cast<std::ptrdiff_t>(it->second);
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  V& at(const K& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedDictionary: key not found");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedDictionary: key not found");
    return it->second;
  }

  V& operator[](const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return items_[it->second].second;
    AddNew(key, V{});
    return items_.back().second;
  }

  // Returns true when the key was new.
  template <class VV>
  bool insert_or_assign(const K& key, VV&& value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      items_[it->second].second = std::forward<VV>(value);
      return false;
    }
    AddNew(key, std::forward<VV>(value));
    return true;
  }

  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (size_t i = pos; i < items_.size(); ++i) index_[items_[i].first] = i;
    return true;
  }

 private:
  // The item first, then its index entry: an exception from either leaves both as they were (an
  // index entry pointing past the end would make every later lookup of that key read garbage).
  template <class VV>
  void AddNew(const K& key, VV&& value) {
    items_.emplace_back(key, std::forward<VV>(value));
    try {
      index_.emplace(key, items_.size() - 1);
    } catch (...) {
      items_.pop_back();
      throw;
    }
  }

  std::vector<value_type> items_;
  std::unordered_map<K, size_t, Hash> index_;
};

}  // namespace emberlyn
