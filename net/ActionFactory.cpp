/*
 * Turns an action number into a new action object by building a class name and looking up its
 * constructor. A process-wide registry holds the constructors and a cache of lookups, both guarded
 * by one mutex; Register and Create may thus be called from several threads.
 */
#include "net/ActionFactory.h"

#include <map>
#include <mutex>
#include <optional>

#include "engine/core/Log.h"
#include "net/Action1001.h"
#include "net/Action1002.h"
#include "net/Action1005.h"
#include "net/Action1008.h"

namespace emberlyn {

namespace {
struct Registry {
  std::mutex mu;
  std::map<std::string, ActionFactory::Constructor> classes;
  std::map<std::string, std::optional<ActionFactory::Constructor>> lookupType;  // cache, misses too
  Registry() {
    classes["Action1001"] = [] { return std::make_shared<Action1001>(); };
    classes["Action1002"] = [] { return std::make_shared<Action1002>(); };
    classes["Action1005"] = [] { return std::make_shared<Action1005>(); };
    classes["Action1008"] = [] { return std::make_shared<Action1008>(); };
  }
};
Registry& Reg() {
  // A function-local static is built once, on first use, even when threads race to it.
  static Registry r;
  return r;
}
}  // namespace

void ActionFactory::Register(const std::string& className, Constructor constructor) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  r.classes[className] = std::move(constructor);
  // Drops the cached answer, which may be a miss or the old constructor. Without this, a
  // Create(2001) that failed before "Action2001" was registered would go on returning null.
  r.lookupType.erase(className);
}

std::shared_ptr<GameAction> ActionFactory::Create(int32_t actionId) {
  try {
    std::string name = "Action" + std::to_string(actionId);
    Constructor ctor;
    {
      auto& r = Reg();
      std::lock_guard<std::mutex> lock(r.mu);
      auto it = r.lookupType.find(name);
      if (it == r.lookupType.end()) {
        auto c = r.classes.find(name);
        it = r.lookupType.emplace(name, c == r.classes.end() ? std::nullopt : std::optional(c->second)).first;
      }
      if (it->second) ctor = *it->second;
    }
    // The constructor runs on a copy after the lock is released, so it may itself call Create or
    // Register without deadlock.
    return ctor ? ctor() : nullptr;
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GameAction create error:") + e.what());
    return nullptr;
  }
}

std::shared_ptr<GameAction> ActionFactory::Create(const std::any& actionType) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, and matches
  // exact types only, so each accepted type needs its own test.
  if (auto t = std::any_cast<ActionType>(&actionType)) return Create(static_cast<int32_t>(*t));
  if (auto i = std::any_cast<int32_t>(&actionType)) return Create(*i);
  if (auto l = std::any_cast<int64_t>(&actionType)) return Create(static_cast<int32_t>(*l));
  engine::Debug::LogError("GameAction create error:not an action number");
  return nullptr;
}

}  // namespace emberlyn
