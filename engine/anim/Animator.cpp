/*
 * Keeps named states in a list and switches between them by running behaviour hooks, while
 * FireEvent passes animation events to the object's components as messages. A state must be added
 * before Play can enter it.
 */
#include "engine/anim/Animator.h"

#include "engine/core/GameObject.h"

namespace engine {

// Adding a name again replaces its behaviours in place, so names stay unique.
void Animator::AddState(std::string name, std::vector<std::shared_ptr<StateBehaviour>> behaviours) {
  for (auto& s : states_)
    if (s.name == name) {
      s.behaviours = std::move(behaviours);
      return;
    }
  states_.push_back(State{std::move(name), std::move(behaviours)});
}

bool Animator::HasState(std::string_view name) const { return Find(name) != nullptr; }

const Animator::State* Animator::Find(std::string_view name) const {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

bool Animator::Play(std::string_view state) {
  const State* next = Find(state);
  if (!next) return false;
  // Copies: a hook may add states or destroy this animator.
  State entering = *next;
  Handle<Animator> self = this;
  if (!current_.empty()) {
    if (const State* cur = Find(current_)) {
      State leaving = *cur;
      for (auto& b : leaving.behaviours) {
        // Checked before each hook, because the one before may have destroyed the animator, and
        // *this must not be used after that.
        if (!self) return true;
        if (b) b->OnStateExit(*this, leaving.name);
      }
    }
  }
  if (!self) return true;
  // Changed only after the exit hooks, so an exit hook asking currentState() gets the state being
  // left.
  current_ = entering.name;
  for (auto& b : entering.behaviours) {
    if (!self) return true;
    if (b) b->OnStateEnter(*this, entering.name);
  }
  return true;
}

int Animator::FireEvent(std::string_view method, const std::string& stringParameter) {
  GameObject* go = gameObject();
  return go ? go->SendMessage(method, stringParameter) : 0;
}

void Animator::OnDestroy() { states_.clear(); }

}  // namespace engine
