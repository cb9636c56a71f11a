// The scripts' HUD facade, driven from Lua: ids, unknown ids, bar indexes and progress, the row
// rule, pushes before the atlas configuration, script errors, Dispose and Init again.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "hud/HUDBindings.h"
#include "hud/HUDSystem.h"
#include "hud/HUDTitleRender.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "tests/hud/hud_scene_fixture.h"

namespace emberlyn {
namespace {

// Runs Lua code against the HUD bindings, with a scene actor that scripts reach as the global
// hero. Globals stay in the state between Run calls, so a later chunk can use a title made by an
// earlier one.
class HudSystemScript : public testing::HudSceneTest {
 protected:
  void SetUp() override {
    HudSceneTest::SetUp();
    // Script errors are kept here. Run then returns false, and Last gives the newest message.
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    lua::Binder b(state_.L());
    RegisterEngineTypeBindings(b);
    RegisterHUDBindings(b);
    actor = Actor("hero", {0, 0, 10});
    ASSERT_TRUE(Run("hero = GameObject.Find('hero')")) << Last();
  }
  void TearDown() override {
    // The state still refers to hero, so it is closed while the scene exists.
    state_.Close();
    HudSceneTest::TearDown();
  }
  bool Run(const std::string& code) { return state_.DoString(code, "=hud_system"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }
  HUDTitleInfo* Title(int32_t id) { return HUDTitleRender::Instance().GetTitle(id); }
  // Drawn width of the fill of a bar segment: the nine-slice's lowest row, left to right.
  int FillWidth(HUDTitleInfo* t, int seg) {
    const HUDTilteLine& l = t->m_TitleLine.at(static_cast<size_t>(seg));
    float w = 0;
    // The bar's first sprite, at m_nStart, is not part of the fill. The fill's pieces start one
    // after it, and the first three form the row whose widths are added.
    for (int i = l.m_nStart + 1; i < l.m_nStart + 4; ++i) {
      const HUDVertex* v = t->m_aSprite.buffer[i];
      w += v->vecRU.x - v->vecLU.x;
    }
    // Adding 0.5 before the cast rounds to the nearest whole number, so a float sum just under 18
    // still reads as 18.
    return static_cast<int>(w + 0.5f);
  }

  lua::State state_;
  std::vector<std::string> errors_;
  engine::GameObject* actor = nullptr;
};

TEST_F(HudSystemScript, AnswersForKnownAndUnknownIds) {
  struct Case {
    const char* code;  // an expression
    const char* expected;
  };
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); t1 = HUDSystem.CreateTitle(hero, 0.5); t2 = HUDSystem.CreateTitle(hero, 0)"))
      << Last();
  // The cases run in order and build on each other. The bar on t1 is its first segment and answers
  // 0. On t2 an icon comes first, so the bar answers 1: the index counts every segment, not just
  // bars.
  const Case cases[] = {
      {"t1", "1"},
      {"t2", "2"},
      {"HUDSystem.PushTextIntoTitle(99, 'x', a, true)", "false"},
      {"HUDSystem.PushIconIntoTitle(99, 'dot', a, true)", "false"},
      {"HUDSystem.PushProgressBarIntoTitle(99, 40, 8, 'wide', 36, 6, 'bk', a, true)", "-1"},
      {"HUDSystem.SetBarProgress(99, 0, 1)", "false"},
      {"HUDSystem.SwitchTitle(99, false)", "nil"},
      {"HUDSystem.DestroyTitle(99)", "nil"},
      {"HUDSystem.PushProgressBarIntoTitle(t1, 40, 8, 'wide', 36, 6, 'bk', a, true)", "0"},
      {"HUDSystem.PushIconIntoTitle(t2, 'dot', a, true)", "true"},
      {"HUDSystem.PushProgressBarIntoTitle(t2, 40, 8, 'wide', 36, 6, 'bk', a, true)", "1"},
      {"HUDSystem.SetBarProgress(t1, 0, 0.5)", "true"},
      {"HUDSystem.SetBarProgress(t1, 7, 0.5)", "true"},  // no such bar: nothing changes
      {"HUDSystem.CreateTitle(hero, 0)", "3"},
      {"HUDNumberRenderType.HUD_SHOW_CT_ATTACK", "7"},
      {"HUDNumberRenderType.HUD_SHOW_PET_ATTACK", "11"},
  };
  for (const Case& c : cases) {
    // The inner parentheses make the expression yield exactly one value. A call that returns
    // nothing becomes nil, where a bare tostring(f()) would raise an error for the missing
    // argument.
    ASSERT_TRUE(Run(std::string("r = tostring((") + c.code + "))")) << c.code << ": " << Last();
    lua_getglobal(state_.L(), "r");
    // The string belongs to Lua and is compared before the pop, while the stack still holds it.
    EXPECT_STREQ(lua_tostring(state_.L(), -1), c.expected) << c.code;
    lua_pop(state_.L(), 1);
  }
  // A destroyed id stays unknown.
  ASSERT_TRUE(Run("HUDSystem.DestroyTitle(t2); assert(HUDSystem.PushIconIntoTitle(t2, 'dot', a, true) == false)"))
      << Last();
  // Id 3 was taken in the table above, so the next title is 4. The id of the destroyed t2 is not
  // handed out again.
  ASSERT_TRUE(Run("assert(HUDSystem.CreateTitle(hero, 0) == 4)")) << Last();
  EXPECT_EQ(Title(1)->m_bIsMain, false) << "facade titles are never the main title";
}

TEST_F(HudSystemScript, BarProgressIsClamped) {
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); t = HUDSystem.CreateTitle(hero, 0); "
          "bar = HUDSystem.PushProgressBarIntoTitle(t, 40, 8, 'wide', 36, 6, 'bk', a, true)"))
      << Last();
  HUDTitleInfo* t = Title(1);
  EXPECT_EQ(FillWidth(t, 0), 0) << "a new bar is empty";
  struct Case {
    const char* progress;
    int width;
  };
  // The full fill is 36 wide, so 0.5 gives 18, while 1.5 and -0.2 are held to 1 and 0. Each width
  // differs from the one before it, so a call that changed nothing would be noticed.
  for (const Case& c : {Case{"1.5", 36}, Case{"-0.2", 0}, Case{"0.5", 18}, Case{"1", 36}}) {
    ASSERT_TRUE(Run(std::string("assert(HUDSystem.SetBarProgress(t, bar, ") + c.progress + "))")) << Last();
    EXPECT_EQ(FillWidth(t, 0), c.width) << c.progress;
  }
}

TEST_F(HudSystemScript, ASideSegmentWithoutANewLinePushStaysUnplaced) {
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); a.AlignType = HUDAlignType.align_left; t = HUDSystem.CreateTitle(hero, 0)\n"
          "HUDSystem.PushIconIntoTitle(t, 'wide', a, false)"))
      << Last();
  HUDTitleInfo* t = Title(1);
  // The sprite exists at once, but its offset stays at zero and no row is counted until a push
  // with the new-line argument true.
  ASSERT_EQ(t->m_aSprite.size, 1);
  EXPECT_FLOAT_EQ(t->m_aSprite.buffer[0]->Offset.x, 0);
  EXPECT_FLOAT_EQ(t->m_aSprite.buffer[0]->Offset.y, 0);
  EXPECT_EQ(t->m_nLines, 0);
  // The row's centred segment places both: the side one left of it, the row lifted to its height.
  ASSERT_TRUE(
      Run("c = HudTitleAttribute(); c.AlignType = HUDAlignType.align_center\n"
          "HUDSystem.PushIconIntoTitle(t, 'dot', c, true)"))
      << Last();
  EXPECT_EQ(t->m_nLines, 1);
  EXPECT_FLOAT_EQ(t->m_aSprite.buffer[1]->Offset.x, -4);       // the 8-wide dot, centred
  // The dot's left edge is at -4 and the side icon is 20 wide, so the icon starts at -24.
  EXPECT_FLOAT_EQ(t->m_aSprite.buffer[0]->Offset.x, -4 - 20);  // the 20-wide side icon left of it
  EXPECT_FLOAT_EQ(t->m_aSprite.buffer[0]->Offset.y, 4 - 5);    // row height 8 from the last push
}

TEST_F(HudSystemScript, PushesBeforeTheAtlasConfigurationIsReadResolveToSpriteZero) {
  // Drops the configuration that the fixture had ready, so that names can't be looked up.
  CAtlasMng::ResetForTests();  // the configuration not read yet
  ASSERT_FALSE(CAtlasMng::instance()->IsCfgLoaded());
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); t = HUDSystem.CreateTitle(hero, 0)\n"
          "assert(HUDSystem.PushIconIntoTitle(t, 'dot', a, true))\n"
          "assert(HUDSystem.PushProgressBarIntoTitle(t, 40, 8, 'wide', 36, 6, 'bk', a, true) == 1)"))
      << Last();
  HUDTitleInfo* t = Title(1);
  // The pushes succeed and return their usual results, and only the sprite ids show that the names
  // were not resolved.
  EXPECT_EQ(t->m_TitleLine.at(0).m_nSpriteID, 0);
  EXPECT_EQ(t->m_TitleLine.at(1).m_nSpriteID, 0);
}

TEST_F(HudSystemScript, FailuresBecomeScriptErrors) {
  // No HUD font can be loaded: a text push fails as a script error, naming the call.
  EXPECT_FALSE(
      Run("t = HUDSystem.CreateTitle(hero, 0); HUDSystem.PushTextIntoTitle(t, 'hi', HudTitleAttribute(), true)"));
  // CreateTitle ran before the failing push, so the global t already holds a title that the later
  // push with a font can use.
  EXPECT_NE(Last().find("PushTextIntoTitle"), std::string::npos) << Last();
  // A wrong argument type and missing arguments must also end as script errors that Run reports as
  // false.
  EXPECT_FALSE(Run("HUDSystem.CreateTitle('not an object', 0)"));
  EXPECT_FALSE(Run("HUDSystem.SetBarProgress(1)"));
  // With the font, the same push works.
  UseHudFont();
  ASSERT_TRUE(Run("assert(HUDSystem.PushTextIntoTitle(t, '勇者', HudTitleAttribute(), true))")) << Last();
  EXPECT_GT(Title(1)->m_aSprite.size, 0);
}

TEST_F(HudSystemScript, DisposeThenInitResumesTheTitles) {
  ASSERT_TRUE(Run(
      "a = HudTitleAttribute(); t = HUDSystem.CreateTitle(hero, 0); HUDSystem.PushIconIntoTitle(t, 'dot', a, true)"))
      << Last();
  Frames(1);
  HUDTitleInfo* t = Title(1);
  // One frame is enough to set up the title's mesh, so Dispose acts on a title that is already
  // being drawn.
  ASSERT_TRUE(t->m_bInitHUDMesh);
  ASSERT_TRUE(Run("HUDSystem.Dispose()")) << Last();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);
  // Moves the actor while the HUD is disposed. The title's screen position must stay as it was
  // until Init is called again.
  actor->set_position({1, 0, 10});
  const engine::Vector2 before = t->m_vScreenPos;
  Frames(2);
  EXPECT_EQ(t->m_vScreenPos.x, before.x) << "no updates while disposed";
  // Neither file has to exist for Init to bring the HUD back: the script call succeeds and the
  // existing title resumes.
  ASSERT_TRUE(Run("HUDSystem.Init('Assets/none/HudSetting.objtpl', 'Assets/none/HudFont.objtpl')")) << Last();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), cam);
  Frames(1);
  // The actor moved right while the HUD was disposed, and the first frame after Init catches up
  // with that.
  EXPECT_GT(t->m_vScreenPos.x, before.x);
  EXPECT_EQ(UIAssetLoader::FontTemplatePath, "Assets/none/HudFont.objtpl");
}

TEST_F(HudSystemScript, NonFiniteProgressIsRefusedAndChangesNothing) {
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); t = HUDSystem.CreateTitle(hero, 0); "
          "bar = HUDSystem.PushProgressBarIntoTitle(t, 40, 8, 'wide', 36, 6, 'bk', a, true); "
          "assert(HUDSystem.SetBarProgress(t, bar, 0.5))"))
      << Last();
  HUDTitleInfo* t = Title(1);
  ASSERT_EQ(FillWidth(t, 0), 18);
  // FillWidth rounds and looks at three sprites only. Exact copies of every sprite's corner also
  // reveal a small shift or a change elsewhere in the title.
  std::vector<engine::Vector2> corners;
  for (int32_t i = 0; i < t->m_aSprite.size; ++i) corners.push_back(t->m_aSprite.buffer[i]->vecRU);
  // These Lua expressions give not-a-number and both infinities. Clamping alone would turn an
  // infinity into a full or empty bar, so such values have to be refused instead.
  for (const char* progress : {"0/0", "1/0", "-1/0", "-(0/0)"}) {
    // The binder refuses a non-finite number with a script error before the call; the title's own
    // check answers false to C++ callers. Either way nothing changes.
    ASSERT_TRUE(Run(std::string("ok, r = pcall(HUDSystem.SetBarProgress, t, bar, ") + progress + ")")) << Last();
    ASSERT_TRUE(Run("assert(not ok or r == false)")) << progress;
    EXPECT_EQ(FillWidth(t, 0), 18) << progress;
    for (int32_t i = 0; i < t->m_aSprite.size; ++i) {
      EXPECT_EQ(t->m_aSprite.buffer[i]->vecRU.x, corners[static_cast<size_t>(i)].x) << progress;
      EXPECT_EQ(t->m_aSprite.buffer[i]->vecRU.y, corners[static_cast<size_t>(i)].y) << progress;
    }
  }
  // Calls the title directly, past the binder, so its own check is what has to refuse the value.
  for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
    EXPECT_FALSE(t->SetBloodProgress(0, bad));
    EXPECT_EQ(FillWidth(t, 0), 18);
  }
}

// Mistakes that used to draw an empty bar or nothing at all, silently.
TEST_F(HudSystemScript, MisspeltSpritesAndWrongPathsAreReported) {
  engine::LogCapture log;
  ASSERT_TRUE(
      Run("a = HudTitleAttribute(); t = HUDSystem.CreateTitle(hero, 0)\n"
          "HUDSystem.PushProgressBarIntoTitle(t, 40, 8, 'wide', 36, 6, 'bar_gren', a, true)\n"
          "HUDSystem.PushProgressBarIntoTitle(t, 40, 8, 'wide', 36, 6, 'bar_gren', a, true)\n"
          "HUDSystem.PushIconIntoTitle(t, 'icon_tem', a, true)"))
      << Last();
  // The same wrong name is pushed twice and reported once. The quotes in the search text match the
  // whole name only.
  EXPECT_EQ(log.Count("\"bar_gren\""), 1u) << "once per name";
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "HUDSystem.PushProgressBarIntoTitle"));
  EXPECT_EQ(log.Count("\"icon_tem\""), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "HUDSystem.PushIconIntoTitle"));
  EXPECT_EQ(log.Count("\"wide\""), 0u) << "known names are not reported";

  // Drops the sprite messages, so the checks below see only what Init logs.
  log.Clear();
  // Wrong paths don't raise a script error. Each one is logged with its path, so the log is where
  // such a mistake shows up.
  ASSERT_TRUE(Run("HUDSystem.Init('Assets/nope/HudSetting.objtpl', 'Assets/nope/HudFont.objtpl')")) << Last();
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "\"Assets/nope/HudSetting.objtpl\""));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "\"Assets/nope/HudFont.objtpl\""));
}

}  // namespace
}  // namespace emberlyn
