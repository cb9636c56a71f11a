#pragma once
// Ticks the scripts every frame: calls the update, late update and fixed update hooks the
// scripts registered (Looper.AddUpdate and friends). Inert once its state has closed.
#include <memory>

#include "engine/core/Component.h"
#include "lua/LuaState.h"

namespace emberlyn::lua {

class LuaLooper : public engine::Component {
 public:
  void SetState(LuaState* state);

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  bool Live() const { return life_ && life_->alive && hooks_; }
  StateLifePtr life_;
  std::shared_ptr<LooperHooks> hooks_;
};

}  // namespace emberlyn::lua
