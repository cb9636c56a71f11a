// The HUD test scene on the demo's content: its buttons pressed through injected pointer input,
// the titles of its actors, the damage rounds and their critical share, housekeeping after the
// actors are deleted, and the frame with two actors after one damage round.
//
// Regenerate the golden after an intended change:
//   EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R HudScene
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Gui.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudTestScene.h"
#include "tests/hud/demo_hud_fixture.h"
#include "tests/support/golden.h"

namespace emberlyn {
namespace {

// Scene fixture on a 480 by 270 screen, with a main camera and a PlayerMng whose HUD is ready
// before a test body starts. The tests drive it by button index: 0 adds an actor, 1 deletes the
// actors, 2 starts and stops the damage rounds, 3 fills mIndics.
class HudScene : public testing::DemoHudTest {
 protected:
  void SetUp() override {
    DemoHudTest::SetUp();
    engine::Screen::width = 480;
    engine::Screen::height = 270;
    // A fixed seed repeats the random draws from run to run, so the critical count and the golden
    // image don't depend on chance.
    engine::Random::InitState(17);
    auto* camGo = engine::GameObject::Create("Main Camera");
    camGo->tag = engine::Camera::kMainCameraTag;
    cam = camGo->AddComponent<engine::Camera>();
    cam->backgroundColor = {0.18f, 0.22f, 0.28f, 1};
    cam->set_position({0, 5, -14});
    cam->set_eulerAngles({18, 0, 0});
    mngr = engine::GameObject::Create("HudTest")->AddComponent<PlayerMng>();
    // A fatal failure in SetUp makes gtest skip the test body, so no button is pressed on a HUD
    // that never became ready.
    ASSERT_TRUE(RunUntil([] { return PlayerMng::HudReady(); }));
  }
  // A press on the centre of button i, in screen points (bottom-left origin).
  void Press(int i) {
    // The height is read at each press, so a test that changes the screen size must do so before
    // pressing. The frame that follows handles the press, so callers see its effect on return.
    engine::GUI::InjectPress(HudTestButtons::Centre(i, engine::Screen::height));
    engine::Engine::Get().Frame();
  }
  // Finds the button by its x position among the GUI's current elements, so the answer is the
  // label as last drawn, not the manager's state.
  std::string ButtonText(int i) {
    for (const auto& e : engine::GUI::elements())
      if (e.kind == engine::GUI::Kind::Button && e.rect.x == PlayerMng::kButtonX[i]) return e.text;
    return "";
  }
  // Goes from actor id to player to title id. A null player entry gives null instead of being
  // dereferenced.
  HUDTitleInfo* TitleOf(int actor) {
    Player* p = mngr->m_Players.at(actor).get();
    return p ? HUDTitleRender::Instance().GetTitle(p->m_nTitleIns) : nullptr;
  }
  engine::Camera* cam = nullptr;
  PlayerMng* mngr = nullptr;
};

TEST_F(HudScene, AddPressesMakeTheMainActorThenOthersWithFullTitles) {
  Press(0);
  ASSERT_EQ(mngr->m_Players.size(), 1u);
  Player* p1 = mngr->m_Players.at(1).get();
  EXPECT_EQ(p1->gameObject()->name(), "Player1");
  EXPECT_TRUE(p1->m_bMain);
  EXPECT_EQ(mngr->m_nMainID, 1);
  Press(0);
  Player* p2 = mngr->m_Players.at(2).get();
  EXPECT_EQ(p2->gameObject()->name(), "Player2");
  EXPECT_FALSE(p2->m_bMain);
  const engine::Vector3 pos = p2->gameObject()->position();
  EXPECT_EQ(pos.y, 0);
  EXPECT_TRUE(pos.x >= -5 && pos.x <= 4 && pos.z >= -5 && pos.z <= 4);
  EXPECT_EQ(p2->gameObject()->localScale.x, 0.2f);
  // One more frame runs before the titles are looked up, so both actors have had an update since
  // the second press.
  engine::Engine::Get().Frame();

  const HudSetting& s = HudSetting::Instance();
  for (int actor : {1, 2}) {
    HUDTitleInfo* t = TitleOf(actor);
    ASSERT_NE(t, nullptr) << actor;
    EXPECT_EQ(t->m_nLines, 5) << "bar, name, corps, designation, icon rows";
    EXPECT_EQ(t->m_bIsMain, actor == 1);
    int nameRow = 0, pk = 0;
    for (const auto& seg : t->m_TitleLine) {
      if (seg.m_nLine == 1) ++nameRow;
      if (seg.m_nSpriteID == s.m_nPKFlagPic) ++pk;
    }
    EXPECT_EQ(pk, actor == 1 ? 0 : 1) << "only others carry the PK flag";
    EXPECT_NE(t->m_TitleLine.at(0).m_nSpriteID, 0) << "the bar's sprite resolved: the title waited for the atlases";
  }
}

TEST_F(HudScene, DamageRoundsAtMostEveryThreeTenthsAndNeverTwiceAFrame) {
  Press(0);
  Press(0);
  EXPECT_EQ(ButtonText(2), PlayerMng::kShowHurtText);
  Press(2);
  // The press changes the state, and the next frame draws the button with its new label.
  engine::Engine::Get().Frame();
  EXPECT_EQ(ButtonText(2), PlayerMng::kStopHurtText);
  struct Case {
    float frameTime;
  };
  // The frame times lie below and above the 0.3 s limit. At 0.05 a gap above 0.3 takes about seven
  // frames, while at 0.35 a single frame is enough, and even then a frame may hold only one round.
  for (const Case& c : {Case{0.05f}, Case{0.1f}, Case{0.35f}}) {
    engine::Time::SetFrameTime(c.frameTime);
    // -1 means no round seen yet. It is reset for each frame time, so a gap that spans two frame
    // times is not measured.
    float lastRound = -1;
    for (int f = 0; f < 40; ++f) {
      const int before = mngr->m_nHurtRounds;
      engine::Engine::Get().Frame();
      const int rounds = mngr->m_nHurtRounds - before;
      EXPECT_LE(rounds, 1);
      if (rounds == 1) {
        if (lastRound >= 0) {
          EXPECT_GT(engine::Time::time() - lastRound, 0.3f) << c.frameTime;
        }
        lastRound = engine::Time::time();
      }
    }
    // Without this check the loop would also pass if no round ever came.
    EXPECT_GE(lastRound, 0) << c.frameTime;
  }
  engine::Time::SetFrameTime(1.0f / 60.0f);
  Press(2);
  // The count is taken after the stopping press, so a round in that same frame does no harm. The
  // 30 frames at 1/60 last 0.5 s, longer than the 0.3 s limit, so a round still running would
  // show.
  const int rounds = mngr->m_nHurtRounds;
  engine::Engine::Get().RunFrames(30);
  EXPECT_EQ(mngr->m_nHurtRounds, rounds) << "stopped";
}

TEST_F(HudScene, AboutNineInNinetyNineHitsAreCritical) {
  Press(0);
  Press(0);
  Player* main = mngr->m_Players.at(1).get();
  Player* other = mngr->m_Players.at(2).get();
  // No frame runs between the hits and the count, so all 990 numbers of each actor are still live
  // when they are counted.
  for (int i = 0; i < 990; ++i) {
    main->ShowHurt(100);
    other->ShowHurt(100);
  }
  // One counter for each number kind, 0 to 11, indexed directly by m_nType.
  int crit[12] = {};
  for (HUDNumberEntry* e : HUDNumberRender::Instance().liveEntries()) ++crit[e->m_nType];
  EXPECT_EQ(crit[6] + crit[4], 990);  // the main actor's kinds
  EXPECT_EQ(crit[7] + crit[5], 990);
  // A share of 9 in 99 gives 990 * 9 / 99 = 90 critical hits. The standard deviation is about 9,
  // so 30 either way leaves room for more than three of them.
  EXPECT_NEAR(crit[6], 90, 30);
  EXPECT_NEAR(crit[7], 90, 30);
  main->ShowExp(1234);
  // The new number is found at the front, so the live list has its newest entry first.
  EXPECT_EQ(HUDNumberRender::Instance().liveEntries().front()->m_nType, 0);
}

TEST_F(HudScene, DeletedActorsLoseTheirTitlesAtHousekeeping) {
  Press(0);
  Press(0);
  engine::Engine::Get().Frame();
  ASSERT_EQ(HUDTitleRender::Instance().titles().size(), 2u);
  Press(1);
  engine::Engine::Get().Frame();
  EXPECT_TRUE(mngr->m_Players.empty());
  // Deleting the actors empties the map at once, but their titles stay until the housekeeping
  // runs.
  EXPECT_EQ(HUDTitleRender::Instance().titles().size(), 2u);
  engine::Time::SetFrameTime(0.1f);
  // 25 frames of 0.1 s give the housekeeping 2.5 s to drop the titles.
  engine::Engine::Get().RunFrames(25);
  EXPECT_TRUE(HUDTitleRender::Instance().titles().empty());
  engine::Time::SetFrameTime(1.0f / 60.0f);
  Press(3);
  EXPECT_EQ(mngr->mIndics.size, 3);
}

TEST_F(HudScene, FrameWithTwoActorsAfterOneDamageRound) {
  // Large enough for the titles' small rows (corps, prestige) to be read in the golden.
  engine::Screen::width = 960;
  // Twice the fixture's size on both axes, so the aspect ratio is unchanged.
  engine::Screen::height = 540;
  Press(0);
  Press(0);
  Press(2);
  // Stopping right after the first round keeps a second set of numbers out of the picture.
  ASSERT_TRUE(RunUntil([&] { return mngr->m_nHurtRounds == 1; }));
  Press(2);                             // stop
  engine::Engine::Get().RunFrames(12);  // the numbers rise off the titles
  // Gathers the atlases used by titles and numbers, skipping ids of 0 and below. Their textures
  // must be loaded before the picture is rendered, or it would differ from the golden.
  std::set<int> atlases;
  for (const auto& [id, t] : HUDTitleRender::Instance().titles())
    for (int32_t i = 0; i < t->m_aSprite.size; ++i)
      if (t->m_aSprite.buffer[i]->AtlasID > 0) atlases.insert(t->m_aSprite.buffer[i]->AtlasID);
  for (HUDNumberEntry* e : HUDNumberRender::Instance().liveEntries())
    for (int32_t i = 0; i < e->m_aSprite.size; ++i)
      if (e->m_aSprite.buffer[i]->AtlasID > 0) atlases.insert(e->m_aSprite.buffer[i]->AtlasID);
  ASSERT_FALSE(atlases.empty());
  ASSERT_TRUE(RunUntil([&] { return AtlasTexturesLoaded(atlases); }, 10));
  engine::Graphics::RenderNow();
  const engine::FrameImage* frame = engine::Graphics::lastFrame();
  ASSERT_NE(frame, nullptr);
  testing::ExpectMatchesGolden(*frame, "tests/hud/golden/hud_scene_two_actors.png", 2);
}

}  // namespace
}  // namespace emberlyn
