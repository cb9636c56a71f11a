#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"

namespace engine {

Component::Component() : Object("") {}
Component::~Component() = default;

bool Component::isActiveAndEnabled() const {
  return !dead_ && enabled_ && gameObject_ && gameObject_->activeInHierarchy_ && !gameObject_->dying_;
}

void Component::set_enabled(bool on) {
  if (enabled_ == on || dead_) return;
  enabled_ = on;
  // With the object inactive only the flag changes; the flag is read again when the component is
  // next made active.
  if (!gameObject_ || !gameObject_->activeInHierarchy()) return;
  if (on)
    Engine::Get().ComponentBecameActive(this);
  else
    Engine::Get().ComponentBecameInactive(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return Engine::Get().StartRoutineOn(this, std::move(routine));
}
void Component::StopRoutine(const RoutineHandle& handle) { Engine::Get().StopRoutine(handle); }
void Component::StopAllRoutines() { Engine::Get().StopRoutinesOf(this); }

void Component::DestroyNow() {
  if (dead_) return;
  GameObject* go = gameObject_;
  if (go && go->dying_) return;  // the object's destruction takes care of it
  Engine& e = Engine::Get();
  // The disable hook may destroy this component or its object at once: keep the memory until we
  // are done here, and stop when that destruction took care of everything.
  Engine::FreeHold hold(e);
  e.ComponentBecameInactive(this);
  if (dead_ || (go && go->dying_)) return;
  if (awoken_) Guarded("OnDestroy", [this] { OnDestroy(); });
  if (dead_ || (go && go->dying_)) return;
  e.StopRoutinesOf(this);
  dead_ = true;
  KillLife();
  e.ClearComponentSlot(this);
  if (go) go->RemoveComponent(this);  // deletes this
}

}  // namespace engine
