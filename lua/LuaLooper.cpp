/*
 * Passes the engine's frame callbacks on to the script hooks of the attached state, and does
 * nothing without a live one.
 */
#include "lua/LuaLooper.h"

#include "engine/core/Time.h"

namespace emberlyn::lua {

void LuaLooper::SetState(LuaState* state) {
  if (state) {
    // Sharing the life record and the hooks, and not keeping the state pointer, lets Live() be
    // asked after the state is gone.
    life_ = state->life();
    hooks_ = state->hooks();
  } else {
    life_.reset();
    hooks_.reset();
  }
}

void LuaLooper::Update() {
  if (Live()) hooks_->update.Invoke(engine::Time::deltaTime());
}

void LuaLooper::LateUpdate() {
  if (Live()) hooks_->lateUpdate.Invoke();
}

void LuaLooper::FixedUpdate() {
  if (Live()) hooks_->fixedUpdate.Invoke(engine::Time::fixedDeltaTime());
}

}  // namespace emberlyn::lua
