#pragma once
// List helpers.
#include <algorithm>

namespace emberlyn {

class ListUtils {
 public:
  // Removes the first element satisfying match. False for a null list, an empty list or when none does.
  template <class List, class Pred>
  static bool RemoveFirstMatch(List* targetList, Pred&& match) {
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
