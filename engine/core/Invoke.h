#pragma once
// The one way to call a callback that is stored in a field. The callable is copied first, so it
// stays alive for the whole call even when it replaces or clears its own field, or destroys the
// object that holds the field (a Lua function keeps its registry reference through the copy).
// After the call, the caller must not touch the owner unless it checked the owner is still alive:
// InvokeOn does that check with an engine handle.
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

// Calls `field` through a copy. An empty callable is not called and yields a value-initialised
// result (nothing for void).
template <class F, class... A>
decltype(auto) SafeInvoke(const F& field, A&&... args) {
  using R = std::invoke_result_t<const F&, A&&...>;
  F keep = field;
  if constexpr (std::is_constructible_v<bool, const F&>) {
    if (!static_cast<bool>(keep)) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
  }
  if constexpr (std::is_void_v<R>) {
    std::invoke(keep, std::forward<A>(args)...);
  } else {
    return R(std::invoke(keep, std::forward<A>(args)...));
  }
}

// Calls the callback through a copy and answers whether `owner` is still alive afterwards; a caller
// that touches its own members after a callback returns only when this is true.
template <class T, class F, class... A>
bool InvokeOn(const Handle<T>& owner, const F& field, A&&... args) {
  SafeInvoke(field, std::forward<A>(args)...);
  return static_cast<bool>(owner);
}

}  // namespace engine
