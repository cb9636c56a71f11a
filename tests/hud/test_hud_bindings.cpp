// What scripts see of the HUD settings records.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "hud/HUDBindings.h"
#include "hud/HudSetting.h"
#include "bindings/Bindings.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"

namespace {
using emberlyn::HudTitleAttribute;
using emberlyn::lua::State;

// Each test gets a script state of its own with the engine types and the HUD records bound. Run
// reports failure only as false; the message goes through the error sink into errors_, so a failed
// assertion prints Last() to show the reason.
class HudBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    emberlyn::lua::Binder b(state_.L());
    emberlyn::RegisterEngineTypeBindings(b);
    emberlyn::RegisterHUDBindings(b);
  }
  // errors_ is declared after state_ and so is destroyed before it. Closing the state here means
  // that an error reported while it shuts down still finds the vector alive.
  void TearDown() override { state_.Close(); }
  bool Run(const std::string& code) { return state_.DoString(code, "=hud_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }
  State state_;
  std::vector<std::string> errors_;
};

// The script checks two defaults, fills the record and leaves it in the global attr. The C++ side
// then reads that record through Stack, so a field bound to the wrong member can show up as a
// wrong value.
TEST_F(HudBindings, ScriptsMakeATitleAttributeAndWriteEveryField) {
  ASSERT_TRUE(Run(R"(
    local a = HudTitleAttribute()
    assert(a.Style == HudTitleAttribute.Effect.None and a.CharGap == 0)
    a.Style = HudTitleAttribute.Effect.Outline
    a.clrShadow = Color32(10, 20, 30, 255)
    a.OffsetX, a.OffsetY = 1, -1
    a.clrLeftUp = Color(1, 0, 0, 1)
    a.clrLeftDown = Color(0, 1, 0, 1)
    a.clrRightUp = Color(0, 0, 1, 1)
    a.clrRightDown = Color(1, 1, 1, 0.5)
    a.CharGap, a.LineGap, a.Height = 2, 4, 16
    a.AlignType = HUDAlignType.align_right
    a.LockMaxHeight, a.SpriteReduceHeight, a.SpriteOffsetY, a.FontOffsetY = 32, 3, -2, 1
    attr = a
    assert(HUDTilteType.Blood == 7 and HUDTilteType.Tilte_Number == 10)
  )")) << Last();
  lua_getglobal(state_.L(), "attr");
  const HudTitleAttribute a = emberlyn::lua::Stack<HudTitleAttribute>::Get(state_.L(), -1, emberlyn::lua::Site{});
  lua_pop(state_.L(), 1);
  EXPECT_EQ(a.Style, HudTitleAttribute::Effect::Outline);
  EXPECT_EQ(a.clrShadow, (engine::Color32{10, 20, 30, 255}));
  EXPECT_EQ(a.OffsetY, -1);
  EXPECT_FLOAT_EQ(a.clrRightDown.a, 0.5f);
  EXPECT_EQ(a.CharGap, 2);
  EXPECT_EQ(a.LineGap, 4);
  EXPECT_EQ(a.Height, 16);
  EXPECT_EQ(a.AlignType, emberlyn::HUDAlignType::align_right);
  EXPECT_EQ(a.LockMaxHeight, 32);
  EXPECT_EQ(a.SpriteReduceHeight, 3);
  EXPECT_EQ(a.SpriteOffsetY, -2);
  EXPECT_EQ(a.FontOffsetY, 1);
}

// A misspelt field must stop the script and be named in the error, not quietly become a new key.
TEST_F(HudBindings, UnknownFieldsAreRefused) {
  EXPECT_FALSE(Run("HudTitleAttribute().NoSuchField = 1"));
  EXPECT_NE(Last().find("NoSuchField"), std::string::npos);
}

}  // namespace

namespace {

// The demo's own title styles module runs on these bindings.
TEST_F(HudBindings, TheDemoBuildsItsTitleStyles) {
  const std::string path = std::string(EMBERLYN_SOURCE_DIR) + "/demo/Lua/Game/Hud/TitleStyles.lua";
  ASSERT_TRUE(Run("local M = dofile('" + path + "'); line = M.Describe(M.Make())")) << Last();
  lua_getglobal(state_.L(), "line");
  // lua_tostring points into Lua's own string, so the text is copied before the pop.
  const std::string line = lua_tostring(state_.L(), -1);
  lua_pop(state_.L(), 1);
  EXPECT_EQ(line, "hud: boss title style (effect 2, gap 1, align 1)");
}

}  // namespace
