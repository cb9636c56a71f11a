#pragma once
// List helpers.
#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace emberlyn {

class ListUtils {
 public:
  // Removes the first element satisfying match. False for a null list, a null predicate (an empty
  // std::function or a null function pointer), an empty list, or when no element matches.
  template <class List, class Pred>
  static bool RemoveFirstMatch(List* targetList, Pred&& match) {
    if constexpr (std::is_constructible_v<bool, const std::remove_cvref_t<Pred>&>) {
      if (!static_cast<bool>(match)) return false;
    }
    if (!targetList || targetList->empty()) return false;
    auto it = std::find_if(targetList->begin(), targetList->end(), match);
    if (it == targetList->end()) return false;
    targetList->erase(it);
    return true;
  }
  // Null predicate form.
  template <class List>
  static bool RemoveFirstMatch(List*, std::nullptr_t) {
    return false;
  }
};

}  // namespace emberlyn
