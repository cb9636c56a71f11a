#pragma once
// Sending an event to the components of an object that handle it.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {

struct ExecuteEvents {
  // True when an active, enabled component of go implements H.
  template <class H>
  static bool CanHandle(GameObject* go) {
    if (!go || !go->activeInHierarchy()) return false;
    for (Component* c : go->GetComponents<Component>())
      if (c->isActiveAndEnabled() && dynamic_cast<H*>(c)) return true;
    return false;
  }
  // The first object from go upward that handles H, or null.
  template <class H>
  static GameObject* GetEventHandler(GameObject* go) {
    for (GameObject* g = go; g; g = g->parent())
      if (CanHandle<H>(g)) return g;
    return nullptr;
  }
  // Calls fn(handler) on every active, enabled component of go that implements H, in component order.
  template <class H, class F>
  static bool Execute(GameObject* go, F&& fn) {
    if (!go || !go->activeInHierarchy()) return false;
    Handle<GameObject> alive(go);
    bool any = false;
    for (Component* c : go->GetComponents<Component>()) {
      if (!alive) break;  // a handler may destroy the object
      if (!Object::IsAlive(c) || !c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c)) {
        fn(*h);
        any = true;
      }
    }
    return any;
  }
  // Executes on the first handler from root upward; returns that object, or null.
  template <class H, class F>
  static GameObject* ExecuteHierarchy(GameObject* root, F&& fn) {
    GameObject* target = GetEventHandler<H>(root);
    if (target) Execute<H>(target, fn);
    return target;
  }
};

}  // namespace engine
