/*
 * Records an object's life in two places, the Life block shared with its handles and a
 * process-wide set of live addresses; KillLife ends both.
 */
#include "engine/core/Object.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace engine {
namespace {
std::atomic<int> g_nextId{1};
struct AliveSet {
  std::mutex mu;
  std::unordered_set<const Object*> set;
};
AliveSet& Alive() {
  static AliveSet* a = new AliveSet();
  return *a;
}
}  // namespace

Object::Object(std::string name)
    : name_(std::move(name)), instanceId_(g_nextId.fetch_add(1)), life_(std::make_shared<detail::Life>()) {
  life_->obj = this;
  auto& a = Alive();
  std::lock_guard<std::mutex> g(a.mu);
  a.set.insert(this);
}

Object::~Object() { KillLife(); }

void Object::KillLife() {
  // The destructor calls this again after DestroyNow; obj is null by then, so the second call does
  // nothing.
  if (life_ && life_->obj) {
    life_->obj = nullptr;
    auto& a = Alive();
    std::lock_guard<std::mutex> g(a.mu);
    a.set.erase(this);
  }
}

// Looks up the address only and never reads through the pointer.
bool Object::IsAlive(const Object* obj) {
  if (!obj) return false;
  auto& a = Alive();
  std::lock_guard<std::mutex> g(a.mu);
  return a.set.count(obj) > 0;
}

void Object::DestroyNow() { KillLife(); }

void Object::Destroy(Object* obj) {
  // The order matters: the flag may be read only once the object is known to be alive. The flag
  // keeps a repeated Destroy from scheduling it twice.
  if (!IsAlive(obj) || obj->destroyRequested_) return;
  obj->destroyRequested_ = true;
  Engine::Get().ScheduleDestroy(obj);
}

void Object::DestroyImmediate(Object* obj) {
  if (!IsAlive(obj)) return;
  obj->destroyRequested_ = true;
  obj->DestroyNow();
}

void Object::DontDestroyOnLoad(Object* obj) {
  if (!IsAlive(obj)) return;
  GameObject* go = dynamic_cast<GameObject*>(obj);
  if (!go)
    if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
  if (go) go->root()->dontDestroy_ = true;
}

}  // namespace engine
