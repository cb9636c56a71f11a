#pragma once
// Callback fields of listener components as script properties.
#include "app/Multicast.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "binder/Binder.h"

namespace emberlyn::uibind {

// Class.Add(go) / Class.Get(go): the component on go, added when missing; nil for no object.
template <class T>
T* GetOrAdd(engine::GameObject* go) {
  return go ? go->template GetOrAddComponent<T>() : nullptr;
}

// obj.name reads a function calling the field (nil when empty) and writing replaces the field.
template <class T, class... A>
void CallbackField(lua::ClassBuilder<T>& c, const std::string& name, Multicast<A...> T::*field) {
  c.Property(
      name,
      [field](T& self) -> Callback<A...> {
        if ((self.*field).empty()) return Callback<A...>();
        engine::Handle<T> h(&self);
        return Callback<A...>([h, field](A... a) {
          if (h) (h.get()->*field).Invoke(a...);
        });
      },
      [field](T& self, Callback<A...> cb) {
        (self.*field).Clear();
        (self.*field).Add(cb);
      });
}

}  // namespace emberlyn::uibind
