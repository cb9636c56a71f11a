#pragma once
// Hand-over list between producer threads and one consumer: producers append under a lock, the
// consumer takes everything pending in one constant-time swap and then works without the lock.
#include <cstdint>
#include <memory>
#include <mutex>

#include "containers/CFastList.h"

namespace emberlyn {

template <class T>
class CThreadFastList {
 public:
  // nMaxCount <= 0: no limit; at the limit the value is dropped silently.
  void push_back(T value, int32_t nMaxCount = 0) {
    auto node = std::make_unique<CFastListNode<T>>(std::move(value));
    std::lock_guard<std::mutex> lock(mutex_);
    if (nMaxCount <= 0 || m_List.size() < nMaxCount) m_List.push_back(std::move(node));
  }

  // Hands every pending element, in push order, to sList; the shared list is left empty.
  void pop_list(CFastList<T>& sList) {
    sList.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    sList.swap(m_List);
  }

 private:
  std::mutex mutex_;
  CFastList<T> m_List;
};

}  // namespace emberlyn
