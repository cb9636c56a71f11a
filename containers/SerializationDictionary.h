#pragma once
// Wrappers that let an object serializer store a dictionary or a list field: the dictionary is
// kept as two parallel lists while stored and rebuilt from them after loading.
#include <algorithm>
#include <vector>

#include "containers/OrderedDictionary.h"

namespace emberlyn {

template <class K, class V>
class SerializationDictionary {
 public:
  std::vector<K> keys;
  std::vector<V> values;
  OrderedDictionary<K, V> target;

  SerializationDictionary() = default;
  explicit SerializationDictionary(OrderedDictionary<K, V> t) : target(std::move(t)) {}

  OrderedDictionary<K, V>& ToDictionary() { return target; }

  // keys[i] belongs to values[i], in the dictionary's order.
  void OnBeforeSerialize() {
    keys.clear();
    values.clear();
    keys.reserve(target.size());
    values.reserve(target.size());
    for (const auto& kv : target) {
      keys.push_back(kv.first);
      values.push_back(kv.second);
    }
  }

  // Pairs up the shorter of the two lists; a repeated key keeps the last value.
  void OnAfterDeserialize() {
    const size_t n = std::min(keys.size(), values.size());
    OrderedDictionary<K, V> fresh;
    fresh.reserve(n);
    for (size_t i = 0; i < n; ++i) fresh.insert_or_assign(keys[i], values[i]);
    target = std::move(fresh);
  }
};

template <class T>
class SerializationList {
 public:
  std::vector<T> target;

  SerializationList() = default;
  explicit SerializationList(std::vector<T> t) : target(std::move(t)) {}
  std::vector<T>& ToList() { return target; }
};

}  // namespace emberlyn
