#pragma once
// The slot of a HUD renderer made on first use. The engine's reset forgets it through
// T::ReleaseInstance(), so every test world starts without one.
#include <memory>
#include <typeinfo>

#include "engine/core/Engine.h"

namespace emberlyn {

template <class T>
struct HudSingleton {
  static std::unique_ptr<T>& slot() {
    static std::unique_ptr<T> s;
    return s;
  }
  template <class Make>
  static T& Get(Make make) {
    auto& s = slot();
    if (!s) {
      static bool hooked = false;
      if (!hooked) {
        hooked = true;
        engine::Engine::OnReset(engine::Engine::ResetOrder::Hud, typeid(T).name(), [] { T::ReleaseInstance(); });
      }
      s.reset(make());
    }
    return *s;
  }
};

}  // namespace emberlyn
