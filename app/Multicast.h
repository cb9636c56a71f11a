#pragma once
// Callbacks with identity, and ordered multicast lists of them.
//
// A Callback wraps a callable. Copies of one Callback are the same callback (same identity). Two
// Callbacks are *equal* when they are the same callback, or when both were bound to the same target
// object and the same function (Callback::Bind / a plain function pointer / an explicit key).
//
// Multicast<Args...>: callbacks run in the order they were added; adding one twice makes it run twice;
// Remove takes away the most recently added equal one. Invoke works on the list as it was when the
// call began (listeners added or removed meanwhile count from the next call). An exception thrown by
// one callback is caught and logged; the others still run.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace emberlyn {

namespace detail {
void LogCallbackException(const char* what);
std::string DescribeCallback(const void* impl, const void* target, bool keyed);
}  // namespace detail

template <class... Args>
class Callback {
 public:
  using Fn = std::function<void(Args...)>;

  Callback() = default;
  Callback(std::nullptr_t) {}
  // Any callable: a new callback with its own identity.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                              !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                              std::is_invocable_v<F&, Args...>>>
  Callback(F&& f) {
    if constexpr (std::is_pointer_v<std::decay_t<F>>) {
      if (!f) return;
      auto impl = std::make_shared<Impl>();
      impl->fn = Fn(f);
      impl->keyed = true;
      impl->target = nullptr;
      StoreKey(*impl, f);
      impl_ = std::move(impl);
    } else if constexpr (std::is_same_v<std::decay_t<F>, Fn>) {
      if (!f) return;
      impl_ = std::make_shared<Impl>();
      impl_->fn = std::forward<F>(f);
    } else {
      impl_ = std::make_shared<Impl>();
      impl_->fn = Fn(std::forward<F>(f));
    }
  }
  // Bound to a member function: equal to every other Callback bound to the same object and function.
  // Bound to an engine object, it does nothing once that object is destroyed (an earlier listener of
  // the same call may destroy it).
  template <class T, class M>
  static Callback Bind(T* target, M method) {
    Callback c;
    auto impl = std::make_shared<Impl>();
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      impl->fn = [alive = engine::Handle<T>(target), method](Args... a) {
        if (T* t = alive.get()) (t->*method)(std::forward<Args>(a)...);
      };
    } else {
      impl->fn = [target, method](Args... a) { (target->*method)(std::forward<Args>(a)...); };
    }
    impl->keyed = true;
    impl->target = target;
    StoreKey(*impl, method);
    c.impl_ = std::move(impl);
    return c;
  }
  // With an explicit identity (target, key): e.g. a script function reference.
  static Callback Keyed(Fn fn, const void* target, uint64_t key) {
    Callback c;
    if (!fn) return c;
    auto impl = std::make_shared<Impl>();
    impl->fn = std::move(fn);
    impl->keyed = true;
    impl->target = target;
    StoreKey(*impl, key);
    c.impl_ = std::move(impl);
    return c;
  }

  explicit operator bool() const { return static_cast<bool>(impl_); }
  // Runs on its own reference: the field holding this callback may be replaced during the call.
  void operator()(Args... a) const {
    if (auto keep = impl_) keep->fn(std::forward<Args>(a)...);
  }
  // The very same callback (copies of one Callback).
  bool SameAs(const Callback& o) const { return impl_ && impl_ == o.impl_; }
  friend bool operator==(const Callback& a, const Callback& b) {
    if (a.impl_ == b.impl_) return true;
    if (!a.impl_ || !b.impl_) return false;
    return a.impl_->keyed && b.impl_->keyed && a.impl_->target == b.impl_->target &&
           a.impl_->keyLen == b.impl_->keyLen && std::memcmp(a.impl_->key, b.impl_->key, a.impl_->keyLen) == 0;
  }
  // A stable description for log lines.
  std::string Describe() const {
    if (!impl_) return "null";
    return detail::DescribeCallback(impl_.get(), impl_->target, impl_->keyed);
  }

 private:
  struct Impl {
    Fn fn;
    bool keyed = false;
    const void* target = nullptr;
    unsigned char key[32] = {0};
    size_t keyLen = 0;
  };
  template <class K>
  static void StoreKey(Impl& impl, const K& k) {
    static_assert(sizeof(K) <= sizeof(impl.key), "key too large");
    std::memcpy(impl.key, &k, sizeof(K));
    impl.keyLen = sizeof(K);
  }
  std::shared_ptr<Impl> impl_;
};

template <class... Args>
class Multicast {
 public:
  using CallbackType = Callback<Args...>;

  // Null callbacks are ignored.
  void Add(const CallbackType& cb) {
    if (!cb) return;
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->push_back(cb);
    list_ = std::move(next);
  }
  // Removes the most recently added callback equal to cb. Returns whether one was removed.
  bool Remove(const CallbackType& cb) {
    if (!cb || !list_) return false;
    for (size_t i = list_->size(); i-- > 0;) {
      if ((*list_)[i] == cb) {
        auto next = std::make_shared<List>(*list_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        if (next->empty())
          list_.reset();
        else
          list_ = std::move(next);
        return true;
      }
    }
    return false;
  }
  // Holds this very callback (identity, not equality).
  bool ContainsSame(const CallbackType& cb) const {
    if (!list_) return false;
    for (auto& c : *list_)
      if (c.SameAs(cb)) return true;
    return false;
  }
  bool Contains(const CallbackType& cb) const {
    if (!list_) return false;
    for (auto& c : *list_)
      if (c == cb) return true;
    return false;
  }
  bool empty() const { return !list_; }
  size_t size() const { return list_ ? list_->size() : 0; }
  void Clear() { list_.reset(); }

  void Invoke(Args... a) const {
    auto snapshot = list_;
    if (!snapshot) return;
    for (auto& c : *snapshot) {
      try {
        c(a...);
      } catch (const std::exception& e) {
        detail::LogCallbackException(e.what());
      } catch (...) {
        detail::LogCallbackException("unknown exception");
      }
    }
  }
  void operator()(Args... a) const { Invoke(a...); }

 private:
  using List = std::vector<CallbackType>;
  std::shared_ptr<const List> list_;
};

using Action = Callback<>;

}  // namespace emberlyn
