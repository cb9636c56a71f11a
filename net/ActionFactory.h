#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/GameAction.h"

namespace emberlyn {

// Makes the action object of a number from the class name "Action{0}", through a registry of
// constructors by name (filled with the built-in actions).
class ActionFactory {
 public:
  static constexpr const char* ActionFormat = "Action{0}";
  using Constructor = std::function<std::shared_ptr<GameAction>()>;

  static std::shared_ptr<GameAction> Create(int32_t actionId);
  // The number given as an ActionType or an integer.
  static std::shared_ptr<GameAction> Create(const std::any& actionType);
  // Adds (or replaces) a class by its name, e.g. "Action2001".
  static void Register(const std::string& className, Constructor constructor);
};

}  // namespace emberlyn
