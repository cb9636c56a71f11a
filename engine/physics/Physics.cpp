/*
 * Keeps a list of touching collider pairs and turns it into enter, stay and exit hooks.
 * BeginContact and EndContact record what changed, and no hook runs until Step fires on a copy of
 * the list and then advances the phases in the live one. Hooks can therefore begin or end contacts
 * themselves. The first accepted BeginContact also registers Step as a frame hook.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace engine {

Rigidbody* Collider::attachedRigidbody() const {
  GameObject* g = gameObject();
  return g ? g->GetComponentInParent<Rigidbody>() : nullptr;
}

namespace {

enum class Phase { Entering, Touching, Leaving };

struct Pair {
  Handle<Collider> a, b;
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;
  Phase phase = Phase::Entering;
};

struct World {
  std::vector<Pair> pairs;
  bool hooked = false;
};

World& W() {
  static World w;
  return w;
}

// The reset callback empties the pairs but leaves the flag set, so later contacts do not register
// the step a second time.
void EnsureHooked() {
  World& w = W();
  if (w.hooked) return;
  w.hooked = true;
  Engine::Get().AddFrameHook(
      FramePhase::PhysicsStep, [] { Physics::Step(); }, true);
  Engine::OnReset(Engine::ResetOrder::Engine, "Physics", [] { W().pairs.clear(); });
}

// Matches in either order, so (a, b) and (b, a) share one entry.
bool Same(const Pair& p, Collider* a, Collider* b) {
  return (p.a.get() == a && p.b.get() == b) || (p.a.get() == b && p.b.get() == a);
}

bool Usable(const Handle<Collider>& c) { return c && c->isActiveAndEnabled(); }

// The stored velocity is in the pair's a-to-b order, so b's side gets it negated: (3, 0, 0) for a
// reads (-3, 0, 0) for b.
Collision Describe(Collider* other, const Pair& p, bool flip) {
  Collision c;
  c.collider = other;
  c.gameObject = other->gameObject();
  c.rigidbody = other->attachedRigidbody();
  c.relativeVelocity =
      flip ? Vector3{-p.relativeVelocity.x, -p.relativeVelocity.y, -p.relativeVelocity.z} : p.relativeVelocity;
  c.contacts = p.contacts;
  return c;
}

// Calls the hook on every live, enabled component of the collider's object (components added by a
// hook wait for the next step).
template <class F>
void Deliver(Collider* self, F&& f) {
  Handle<GameObject> go = self->gameObject();
  if (!go) return;
  // Hooks may add or destroy components, so handles are collected first and each is tested again
  // just before its call.
  std::vector<Handle<Component>> targets;
  for (auto& c : go->components()) targets.emplace_back(c.get());
  for (auto& h : targets)
    if (h && h->isActiveAndEnabled()) f(h.get());
}

// Both colliders must be live on entry; Step checks this with Usable.
void Fire(Pair& p, Phase phase) {
  Collider* a = p.a.get();
  Collider* b = p.b.get();
  const bool trigger = a->isTrigger || b->isTrigger;
  if (trigger) {
    // A hook on the first side may destroy either collider, so the second side runs only if both
    // survive.
    Handle<Collider> ha = a, hb = b;
    auto send = [&](Collider* self, Collider* other) {
      Handle<Collider> otherH = other;
      Deliver(self, [&](Component* c) {
        if (!otherH) return;
        if (phase == Phase::Entering)
          c->OnTriggerEnter(otherH.get());
        else if (phase == Phase::Touching)
          c->OnTriggerStay(otherH.get());
        else
          c->OnTriggerExit(otherH.get());
      });
    };
    send(a, b);
    if (ha && hb) send(hb.get(), ha.get());
    return;
  }
  // Both records are built before any hook runs, so b can still be told about a after a's hooks
  // destroyed it.
  const Collision forA = Describe(b, p, false);
  const Collision forB = Describe(a, p, true);
  Handle<Collider> hb = b;
  auto send = [&](Collider* self, const Collision& col) {
    Deliver(self, [&](Component* c) {
      if (phase == Phase::Entering)
        c->OnCollisionEnter(col);
      else if (phase == Phase::Touching)
        c->OnCollisionStay(col);
      else
        c->OnCollisionExit(col);
    });
  };
  send(a, forA);
  if (hb) send(hb.get(), forB);
}

}  // namespace

void Physics::BeginContact(Collider* a, Collider* b, Vector3 relativeVelocity, std::vector<ContactPoint> contacts) {
  if (!a || !b || a == b) return;
  EnsureHooked();
  for (Pair& p : W().pairs) {
    if (!Same(p, a, b)) continue;
    // A repeat call may name the pair the other way round; the velocity is then negated to fit the
    // stored order.
    p.relativeVelocity =
        p.a.get() == a ? relativeVelocity : Vector3{-relativeVelocity.x, -relativeVelocity.y, -relativeVelocity.z};
    p.contacts = std::move(contacts);
    if (p.phase == Phase::Leaving) p.phase = Phase::Touching;  // ended and began again in one step
    return;
  }
  W().pairs.push_back(Pair{a, b, relativeVelocity, std::move(contacts), Phase::Entering});
}

void Physics::EndContact(Collider* a, Collider* b) {
  auto& pairs = W().pairs;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (!Same(pairs[i], a, b)) continue;
    if (pairs[i].phase == Phase::Entering) {
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));  // never reported: nothing to end
    } else {
      pairs[i].phase = Phase::Leaving;
    }
    return;
  }
}

size_t Physics::contactCount() { return W().pairs.size(); }

void Physics::Step() {
  // Hooks may begin or end contacts: walk a snapshot, apply the phase changes to the live list.
  std::vector<Pair> step = W().pairs;
  for (Pair& p : step) {
    if (!Usable(p.a) || !Usable(p.b)) continue;
    Fire(p, p.phase);
  }
  auto& pairs = W().pairs;
  // Dropping these first leaves no null handles in the live list, so a snapshot pair whose
  // collider was destroyed matches nothing below.
  std::erase_if(pairs, [](const Pair& p) { return !Usable(p.a) || !Usable(p.b); });
  for (const Pair& done : step) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (!Same(pairs[i], done.a.get(), done.b.get())) continue;
      // A phase moves on only if the hooks left it unchanged. A leaving pair begun again by a hook
      // is now Touching and stays; a touching pair ended by a hook is now Leaving and gets its
      // exit in the next step.
      if (done.phase == Phase::Leaving && pairs[i].phase == Phase::Leaving) {
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (done.phase == Phase::Entering && pairs[i].phase == Phase::Entering) {
        pairs[i].phase = Phase::Touching;
      }
      break;
    }
  }
}

}  // namespace engine
