#pragma once
// An animator as a holder of named states. Entering a state runs the exit hooks of the state it
// leaves, then the enter hooks of the new one, on the behaviours that the animator data attached to
// each state. Animation events call a method by name (engine::MessageRegistry) with a text argument
// on every component of the animator's object, as the animation data names them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Animator;

// Behaviour attached to an animator state in the animator data.
class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const std::string& state) {}
  virtual void OnStateExit(Animator& animator, const std::string& state) {}
};

class Animator final : public Component {
 public:
  // Adds a state (animator data). Behaviours stay with the state for the animator's life.
  void AddState(std::string name, std::vector<std::shared_ptr<StateBehaviour>> behaviours = {});
  bool HasState(std::string_view name) const;
  // Leaves the current state and enters `state`; false (nothing happens) for an unknown state.
  // Entering the current state again runs its exit and enter hooks, as a restart does.
  bool Play(std::string_view state);
  // The current state's name; empty before the first Play.
  const std::string& currentState() const { return current_; }
  // An animation event: the method registered under `method`, called with `stringParameter` on every
  // component of this object. Returns how many answered.
  int FireEvent(std::string_view method, const std::string& stringParameter = {});
  float speed = 1;

  void OnDestroy() override;

 private:
  struct State {
    std::string name;
    std::vector<std::shared_ptr<StateBehaviour>> behaviours;
  };
  const State* Find(std::string_view name) const;
  std::vector<State> states_;
  std::string current_;
};

}  // namespace engine
