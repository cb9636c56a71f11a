#pragma once
// Pool of reusable objects. GetObject and Store may be called from several threads; Init, Clear,
// Count and GetIter are for when no other thread uses the pool. A pool without Init starts empty.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace emberlyn {

template <class T>
class ObjectPool {
 public:
  ObjectPool() = default;
  explicit ObjectPool(int32_t poolSize) { Init(poolSize); }

  void Init(int32_t poolSize) {
    std::vector<std::unique_ptr<T>> fresh;
    if (poolSize > 0) fresh.reserve(static_cast<size_t>(poolSize));
    for (int32_t i = 0; i < poolSize; ++i) fresh.push_back(std::make_unique<T>());
    _objStack.swap(fresh);
  }

  // The most recently stored object, or a new one when the pool is empty.
  std::unique_ptr<T> GetObject() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!_objStack.empty()) {
        std::unique_ptr<T> obj = std::move(_objStack.back());
        _objStack.pop_back();
        return obj;
      }
    }
    return std::make_unique<T>();
  }

  void Store(std::unique_ptr<T> obj) {
    if (!obj) return;
    std::lock_guard<std::mutex> lock(mutex_);
    _objStack.push_back(std::move(obj));
  }

  void Clear() { _objStack.clear(); }
  int32_t Count() const { return static_cast<int32_t>(_objStack.size()); }

  // The pooled objects, most recently stored first.
  std::vector<T*> GetIter() const {
    std::vector<T*> out;
    out.reserve(_objStack.size());
    for (auto it = _objStack.rbegin(); it != _objStack.rend(); ++it) out.push_back(it->get());
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<T>> _objStack;
};

}  // namespace emberlyn
