/*
 * Runs the components' gizmo hooks over the active objects and records what they draw.
 * RunEditingPass opens the pass, and the draw calls append to one shared list only while it is
 * open. The list stays readable afterwards, until the next pass or a reset clears it.
 */
#include "engine/core/Gizmos.h"

#include "engine/core/Engine.h"

namespace engine {

namespace {
struct State {
  std::vector<Gizmos::Drawing> drawings;
  bool inPass = false;
  bool hooked = false;
};
State& S() {
  static State s;
  if (!s.hooked) {
    s.hooked = true;
    Engine::OnReset(Engine::ResetOrder::Engine, "Gizmos", [] { Gizmos::Reset(); });
  }
  return s;
}
void Record(Gizmos::Drawing d) {
  if (S().inPass) S().drawings.push_back(d);
}
}  // namespace

void Gizmos::DrawLine(Vector3 from, Vector3 to) { Record({Kind::Line, color, from, to, 0}); }
void Gizmos::DrawWireCube(Vector3 center, Vector3 size) { Record({Kind::WireCube, color, center, size, 0}); }
void Gizmos::DrawSphere(Vector3 center, float radius) { Record({Kind::Sphere, color, center, {}, radius}); }
void Gizmos::DrawWireSphere(Vector3 center, float radius) { Record({Kind::WireSphere, color, center, {}, radius}); }

void Gizmos::RunEditingPass() {
  State& s = S();
  s.drawings.clear();
  s.inPass = true;
  // The colour is shared: one hook's change carries over to the next component, and the caller's
  // value comes back after the pass.
  const Color saved = color;
  for (GameObject* go : Engine::Get().allObjects()) {
    Handle<GameObject> h = go;
    if (!go->activeInHierarchy()) continue;
    std::vector<Handle<Component>> comps;
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& c : comps) {
      // A hook may have destroyed the object, which ends its turn.
      if (!h) break;
      if (c && c->enabled()) c->OnDrawGizmos();
    }
  }
  color = saved;
  s.inPass = false;
}

const std::vector<Gizmos::Drawing>& Gizmos::drawings() { return S().drawings; }

void Gizmos::Reset() {
  S().drawings.clear();
  S().inPass = false;
  color = Color{1, 1, 1, 1};
}

}  // namespace engine
