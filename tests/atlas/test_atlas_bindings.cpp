// What scripts see of the atlas helpers.
#include <gtest/gtest.h>

#include "atlas/AtlasBindings.h"
#include "engine/core/Engine.h"
#include "engine/render/Texture2D.h"
#include "bindings/Bindings.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"

namespace {
using emberlyn::lua::State;

// The sink collects script errors, so a failing line can be reported with its message.
TEST(AtlasBindings, ScriptsMakeASpriteCoveringATexture) {
  engine::Engine::Reset();
  State state;
  std::vector<std::string> errors;
  state.SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  {
    // The binder lives in its own block, so it is gone before the first script line runs.
    emberlyn::lua::Binder b(state.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterAtlasBindings(b);
  }
  engine::Texture2D* tex = engine::Texture2D::Create(64, 32, "portrait");
  emberlyn::lua::Stack<engine::Texture2D*>::Push(state.L(), tex);
  lua_setglobal(state.L(), "tex");
  // The lines share one state and run in order: the second stores the global s, which the later
  // asserts read, so the first failure ends the test.
  for (const char* line :
       {"assert(AltasUtils.CreateSpriteFromTexture(nil) == nil)", "s = AltasUtils.CreateSpriteFromTexture(tex)",
        "assert(s.texture == tex)", "assert(s.rect.width == 64 and s.rect.height == 32 and s.rect.x == 0)",
        "assert(s.pivot.x == 0.5 and s.pivot.y == 0.5)", "assert(tex.width == 64 and tex.name == 'portrait')"})
    ASSERT_TRUE(state.DoString(line, "=atlas_test")) << line << ": " << (errors.empty() ? "" : errors.back());
  // The state closes before the engine resets, because its globals still refer to the texture and
  // the sprite.
  state.Close();
  engine::Engine::Reset();
}

}  // namespace
