/*
 * Owns render objects in one process-wide store. The first adoption registers an end-of-frame
 * sweep, which frees objects whose life record no longer points to them, and a reset handler,
 * which frees the rest.
 */
#include "engine/render/OwnedObjects.h"

#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {
namespace {
struct Store {
  std::vector<std::unique_ptr<Object>> objects;
  bool hooked = false;
};
Store& TheStore() {
  static Store* s = new Store();  // never destroyed: handles may be read during static destruction
  return *s;
}
void EnsureHooks(Store& s) {
  if (s.hooked) return;
  s.hooked = true;
  Engine::Get().AddFrameHook(
      FramePhase::EndFrame, [] { OwnedObjects::Sweep(); }, true);
  Engine::OnReset([] {
    // Reset ends every owned object, including ones made by the destructors of others.
    for (int pass = 0; pass < 4 && !TheStore().objects.empty(); ++pass) {
      // Emptying the store first lets destructors adopt new objects into it; the next pass takes
      // those, up to four passes.
      auto doomed = std::move(TheStore().objects);
      TheStore().objects.clear();
      doomed.clear();
    }
  });
}
}  // namespace

void OwnedObjects::Adopt(std::unique_ptr<Object> obj) {
  if (!obj) return;
  Store& s = TheStore();
  EnsureHooks(s);
  s.objects.push_back(std::move(obj));
}

void OwnedObjects::Sweep() {
  auto& v = TheStore().objects;
  if (std::none_of(v.begin(), v.end(), [](auto& o) { return !o->life()->obj; })) return;
  std::vector<std::unique_ptr<Object>> dead;
  for (auto& o : v)
    if (!o->life()->obj) dead.push_back(std::move(o));
  // Moved-from entries are null and must go before the destructors run, since count() dereferences
  // each entry.
  std::erase_if(v, [](auto& o) { return !o; });
  dead.clear();
}

size_t OwnedObjects::count() {
  auto& v = TheStore().objects;
  // Skips objects that died but await the sweep.
  return static_cast<size_t>(std::count_if(v.begin(), v.end(), [](auto& o) { return o->life()->obj != nullptr; }));
}

}  // namespace engine
