// Floating numbers: the sprites of a row, its layout, the animation at fixed times, following the
// anchor, expiry, leaving and re-joining the late list, and the quads' way back to the free list.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "hud/HUDNumberRender.h"
#include "hud/UpdateManager.h"
#include "tests/hud/hud_scene_fixture.h"

namespace emberlyn {
namespace {

// Each kind gets the same setting and curves, so a test can pick any kind and change just the
// attribute it is about. The row widths and offsets expected below come from the 20 x 20 sprites,
// the 20 x 30 head and the gap of 2. The curves span 2 s, and that is also how long a number
// lives.
class NumberRender : public testing::HudSceneTest {
 protected:
  void SetUp() override {
    HudSceneTest::SetUp();
    AddAtlas("nums", 512, 64);
    float x = 0;
    for (const char* c : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "+", "-", "W"}) {
      AddSprite(std::string("n_") + c, "nums", engine::Rect(x, 0, 20, 20));
      x += 20;
    }
    AddSprite("n_head", "nums", engine::Rect(x, 0, 20, 30));
    CommitAtlases();
    HudSetting& s = HudSetting::Instance();
    for (int kind = 0; kind < kHudNumberKinds; ++kind) {
      auto ns = std::make_shared<HUDNumberSetting>();
      ns->NumberType = kind;
      ns->HeaderName = "n_head";
      ns->NumberPrefix = "n_";
      // The extra character a text row may show besides the digits; anything not listed here is
      // dropped from the row.
      ns->SpriteList.assign(1, u'W');
      s.NumberSettingMap[kind] = ns;
      HudAnimAttibute& a = s.NumberAttibute[static_cast<size_t>(kind)];
      a = HudAnimAttibute{};
      a.AlphaCurve = engine::AnimationCurve::Linear(0, 1, 2, 0);
      a.ScaleCurve = engine::AnimationCurve::Constant(0, 2, 1);
      a.MoveCurve = engine::AnimationCurve::Linear(0, 0, 2, 100);
      a.SpriteGap = 2;
      a.AlignType = HUDAlignType::align_center;
    }
    hero = Actor("hero", {0, 0, 10});
  }
  HUDNumberRender& N() { return HUDNumberRender::Instance(); }
  // The live list has the newest entry first, so a test can add several numbers and still look at
  // the last one. Empty gives null.
  HUDNumberEntry* Newest() {
    auto live = N().liveEntries();
    return live.empty() ? nullptr : live.front();
  }
  std::vector<std::string> Sprites(const HUDNumberEntry* e) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < e->m_aSprite.size; ++i)
      out.push_back(mng->GetSpriteByID(e->m_aSprite.buffer[i]->SpriteID)->name);
    return out;
  }
  // The comparison is against a delegate bound to the current instance, so the answer is about
  // this renderer and not about other late-list members.
  bool InLateList() {
    for (const auto& e : UpdateManager::Instance()->lateList())
      if (e.func == UpdateManager::OnUpdate::Of<&HUDNumberRender::UpdateLogic>(&N())) return true;
    return false;
  }
  engine::GameObject* hero = nullptr;
};

// A row is built in the order head, sign, digits. Without a number the value is ignored, so 55
// leaves the head alone. The sign comes from the value unless a flag asks for one: 7 with the
// minus flag shows "-7".
TEST_F(NumberRender, RowsOfDigitsSignAndHead) {
  using V = std::vector<std::string>;
  struct Case {
    bool haveNumber;
    int32_t number;
    bool head, add, sub;
    V sprites;
  };
  // INT_MIN is the edge of the digit split: its magnitude 2147483648 does not fit in int32_t, so
  // negating it in that type would overflow. The row must still be a minus and ten digits.
  const Case cases[] = {
      {true, -120, false, false, false, V{"n_-", "n_1", "n_2", "n_0"}},
      {true, 0, false, false, false, V{"n_0"}},
      {false, 55, true, false, false, V{"n_head"}},
      {true, 7, true, true, false, V{"n_head", "n_+", "n_7"}},
      {true, 7, false, false, true, V{"n_-", "n_7"}},
      {true, -7, false, true, false, V{"n_+", "n_7"}},  // plus wins when asked for
      {true, INT_MIN, false, false, false,
       V{"n_-", "n_2", "n_1", "n_4", "n_7", "n_4", "n_8", "n_3", "n_6", "n_4", "n_8"}},
      {true, INT_MAX, false, false, false, V{"n_2", "n_1", "n_4", "n_7", "n_4", "n_8", "n_3", "n_6", "n_4", "n_7"}},
  };
  for (const Case& c : cases) {
    // No frame runs between the cases, so earlier rows stay live and the check relies on Newest()
    // to find the one just added.
    N().AddHudNumber(hero, 4, c.haveNumber, c.number, c.head, c.add, c.sub);
    ASSERT_NE(Newest(), nullptr);
    EXPECT_EQ(Sprites(Newest()), c.sprites) << c.number;
  }
}

TEST_F(NumberRender, TextRowsUseTheKindsExtraCharacters) {
  // The flags are ordered differently from AddHudNumber: here the first one asks for the plus
  // sign, there it asks for the head. The "x" is neither a digit nor in the kind's list and leaves
  // no sprite.
  N().AddHudNumberStr(hero, 2, u"W12x", true, false, false);
  EXPECT_EQ(Sprites(Newest()), (std::vector<std::string>{"n_+", "n_W", "n_1", "n_2"}));
  // An empty text still makes a row when the flags ask for a head or a sign.
  N().AddHudNumberStr(hero, 2, u"", false, true, true);
  EXPECT_EQ(Sprites(Newest()), (std::vector<std::string>{"n_head", "n_-"}));
}

// Gaps count only between sprites: 3 * 20 + 2 * 2 = 64. Centring starts the row at -32, and each
// next sprite is 20 + 2 further, at -10 and 12.
TEST_F(NumberRender, RowsAreAlignedAndCentredOnTheirTallestSprite) {
  N().AddHudNumber(hero, 4, true, 345, false, false, false);
  HUDNumberEntry* e = Newest();
  EXPECT_EQ(e->m_nWidth, 64);
  ASSERT_EQ(e->m_aSprite.size, 3);
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[0]->Offset.x, -32);
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[1]->Offset.x, -10);
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[2]->Offset.x, 12);

  HudSetting::Instance().NumberAttibute[0].AlignType = HUDAlignType::align_right;
  HUDNumberRender::ReleaseInstance();  // the kinds are read at the first number
  N().AddHudNumber(hero, 0, true, 9, true, false, false);
  // Fetched again because Newest() now asks the new instance. Right alignment puts the whole width
  // of 20 + 2 + 20 = 42 before the anchor.
  e = Newest();
  ASSERT_EQ(e->m_aSprite.size, 2);
  EXPECT_EQ(e->m_nHeight, 30);
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[0]->Offset.x, -42);
  // The digit is 20 high in a row of 30, so it sits (30 - 20) / 2 = 5 above the head's offset.
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[1]->Offset.y - e->m_aSprite.buffer[0]->Offset.y, 5);
}

TEST_F(NumberRender, MovesAndAlphaAtFixedTimes) {
  engine::Screen::width = 1920;
  engine::Screen::height = 1080;
  HUDMesh::s_fNumberScale = 1;
  // Changed before the first number of the test, since later edits of a kind would not be seen by
  // this instance.
  HudAnimAttibute& a = HudSetting::Instance().NumberAttibute[5];
  a.OffsetX = 10;
  a.OffsetY = 10;
  // A flat curve at 0 leaves only the offset in the move: 10 reference pixels become 15 at this
  // screen size, a factor of 1.5.
  a.MoveCurve = engine::AnimationCurve::Constant(0, 2, 0);
  N().AddHudNumber(hero, 5, true, 1, false, false, false);
  HUDNumberEntry* e = Newest();
  EXPECT_FLOAT_EQ(e->m_vMove.x, 15);
  EXPECT_FLOAT_EQ(e->m_vMove.y, 15);
  EXPECT_EQ(e->m_aSprite.buffer[0]->clrLU.a, 255);
  EXPECT_FLOAT_EQ(e->m_aSprite.buffer[0]->Scale, 1.25f) << "distance scale 1 / 0.8 with the defaults";
  // Half-way: the alpha curve is at 0.5, the upward move at 50 reference pixels.
  N().AddHudNumber(hero, 4, true, 2, false, false, false);
  HUDNumberEntry* f = Newest();
  RunUntilTime(1.0f - 0.05f);
  ASSERT_NEAR(engine::Time::time() - f->m_fStartTime, 1.0f, 0.06f);
  // The frames rarely land exactly on one second, so the expectations use the measured age. At an
  // age of exactly 1 they would be a move of 75 and an alpha of 128.
  const float age = engine::Time::time() - f->m_fStartTime;
  EXPECT_NEAR(f->m_vMove.y, age * 50 * 1.5f, 1e-3);
  EXPECT_NEAR(f->m_aSprite.buffer[0]->clrLU.a, static_cast<int>((1 - age / 2) * 255 + 0.5f), 1);
}

// A kind with ScreenAlign takes its position from the screen size and its offset, so moving the
// hero must leave it alone. The other kind is projected from the hero again in each update.
TEST_F(NumberRender, NumbersFollowTheirAnchorScreenPlacedOnesDoNot) {
  HudAnimAttibute& sa = HudSetting::Instance().NumberAttibute[1];
  sa.ScreenAlign = true;
  sa.ScreenAlignType = HUDAlignType::align_center;
  sa.OffsetX = 0;
  sa.OffsetY = 360;
  N().AddHudNumber(hero, 1, true, 1, false, false, false);
  HUDNumberEntry* screen = Newest();
  N().AddHudNumber(hero, 4, true, 1, false, false, false);
  HUDNumberEntry* world = Newest();
  // Centred on the screen: the middle of the width, and y by the screen height.
  EXPECT_FLOAT_EQ(screen->m_vScreenPos.x, 640);
  EXPECT_FLOAT_EQ(screen->m_vScreenPos.y, 360);
  // Copied before the hero moves, because the entries are updated in place.
  const engine::Vector2 s0 = screen->m_vScreenPos, w0 = world->m_vScreenPos;
  hero->set_position({1, 0, 10});
  Frames(1);
  EXPECT_GT(world->m_vScreenPos.x, w0.x);
  // The quads carry their own copy of the position, and it has to move together with the entry's.
  EXPECT_FLOAT_EQ(world->m_aSprite.buffer[0]->ScreenPos.x, world->m_vScreenPos.x);
  EXPECT_EQ(screen->m_vScreenPos.x, s0.x);

  engine::Screen::width = 1920;
  engine::Screen::height = 1080;
  // A new number is needed to see the new size: half of 1920 is 960, and the offset of 360 grows
  // by 1.5 to 540.
  N().AddHudNumber(hero, 1, true, 1, false, false, false);
  EXPECT_FLOAT_EQ(Newest()->m_vScreenPos.x, 960);
  EXPECT_FLOAT_EQ(Newest()->m_vScreenPos.y, 540);
}

TEST_F(NumberRender, ExpiryLateListAndQuadsReleasedOnce) {
  N().AddHudNumber(hero, 4, true, -123, false, false, false);  // four quads
  // Taken after the number was added, so its four quads are already out of the free list and
  // expiry should raise the count by four.
  const int free0 = HUDVertex::FreeCount();
  HUDNumberEntry* e = Newest();
  const float start = e->m_fStartTime;
  EXPECT_TRUE(InLateList());
  // Draws are recorded during a frame, so one has to run before the command buffer holds anything.
  Frames(1);
  ASSERT_EQ(N().commandBuffer()->draws().size(), 1u);
  RunUntilTime(start + 1.95f);
  EXPECT_EQ(N().liveEntries().size(), 1u);
  RunUntilTime(start + 2.05f);
  EXPECT_TRUE(N().liveEntries().empty()) << "gone on the first frame past its life";
  EXPECT_EQ(N().commandBuffer()->draws().size(), 0u);
  const int freed = HUDVertex::FreeCount() - free0;
  EXPECT_EQ(freed, 4);
  // The reused entry starts empty: no quad is handed back a second time.
  N().AddHudNumber(hero, 4, true, 5, false, false, false);
  N().AddHudNumber(hero, 4, true, 66, false, false, false);
  // A quad found twice would mean two live rows write to the same one, the result of releasing it
  // twice.
  std::set<HUDVertex*> quads;
  for (HUDNumberEntry* x : N().liveEntries())
    for (int32_t i = 0; i < x->m_aSprite.size; ++i) EXPECT_TRUE(quads.insert(x->m_aSprite.buffer[i]).second);
  // The two rows hold 1 + 2 = 3 quads, all taken from those that were freed.
  EXPECT_EQ(HUDVertex::FreeCount(), free0 + freed - 3);
  N().CleanCurrentNumber();
  EXPECT_EQ(HUDVertex::FreeCount(), free0 + freed);

  // Idle for more than 5 s: the renderer leaves the late list; the next number re-joins it.
  const float idle = engine::Time::time();
  RunUntilTime(idle + 4.9f);
  EXPECT_TRUE(InLateList());
  RunUntilTime(idle + 5.3f);
  EXPECT_FALSE(InLateList());
  // The flag and the list must change together; a flag left set would claim a registration that is
  // gone.
  EXPECT_FALSE(N().m_bAddUpdateLogic);
  N().AddHudNumber(hero, 4, true, 5, false, false, false);
  EXPECT_TRUE(InLateList());
}

TEST_F(NumberRender, BadKindsAndMissingCameraAddNothing) {
  std::vector<std::string> errors;
  const uint64_t sub = engine::Debug::AddLogListener([&](engine::LogType t, const std::string& m) {
    if (t == engine::LogType::Error) errors.push_back(m);
  });
  N().AddHudNumber(hero, -1, true, 5, false, false, false);
  N().AddHudNumber(hero, 12, true, 5, false, false, false);
  EXPECT_EQ(errors, (std::vector<std::string>{"错误的hud number类型:-1", "错误的hud number类型:12"}));
  EXPECT_TRUE(N().liveEntries().empty());
  // From here there is no HUD camera, so even a valid kind and anchor must add nothing.
  HUDMesh::OnLeaveGame();
  N().AddHudNumber(hero, 4, true, 5, false, false, false);
  N().AddHudNumber(nullptr, 4, true, 5, false, false, false);
  EXPECT_TRUE(N().liveEntries().empty());
  // The listener writes to the local vector, so it has to go before the vector does. The checks
  // above are EXPECT and not ASSERT, so a failure still reaches this line.
  engine::Debug::RemoveLogListener(sub);
}

TEST_F(NumberRender, ZeroWidthDistanceBandNeverDivides) {
  HudSetting& s = HudSetting::Instance();
  // With near equal to far, interpolating over the band would divide 0 by 0. The far setting is
  // used instead, and 1 / 0.5 gives 2.
  s.CameraNearDist = s.CameraFarDist = 10;
  s.m_fNumberScaleMin = 0.5f;
  N().AddHudNumber(hero, 4, true, 5, false, false, false);
  EXPECT_FLOAT_EQ(Newest()->m_fScale, 2) << "at the band's end: far";
  // A setting of 0 would make the scale 1 / 0; it falls back to 1. No new instance is needed here,
  // as the distance settings are read again for each number.
  s.m_fNumberScaleMin = 0;
  N().AddHudNumber(hero, 4, true, 5, false, false, false);
  EXPECT_FLOAT_EQ(Newest()->m_fScale, 1);
}

}  // namespace
}  // namespace emberlyn

namespace emberlyn {
namespace {

// Settings that name only some kinds: the table is indexed by kind, so a named kind shows and an
// unnamed one is refused with the kind error and, once, the reason.
TEST_F(NumberRender, SparselyConfiguredKindsKeepTheirPlace) {
  HudSetting& s = HudSetting::Instance();
  // Erased before the first number, when the table is built. A table packed without holes would
  // put kind 6 in the first place.
  for (int kind = 0; kind < kHudNumberKinds; ++kind)
    if (kind != 6) s.NumberSettingMap.erase(kind);
  engine::LogCapture log;
  N().AddHudNumber(hero, 6, true, 42, false, false, false);
  ASSERT_NE(Newest(), nullptr);
  EXPECT_EQ(Sprites(Newest()), (std::vector<std::string>{"n_4", "n_2"}));
  EXPECT_FALSE(log.Contains(engine::LogType::Error, "错误的hud number类型"));

  const size_t live = N().liveEntries().size();
  N().AddHudNumber(hero, 5, true, 42, false, false, false);
  N().AddHudNumber(hero, 5, true, 43, false, false, false);
  EXPECT_EQ(log.Count("错误的hud number类型:5"), 2u);
  EXPECT_EQ(log.Count("HUD number kind 5 is not configured"), 1u) << "the reason once per kind";
  // An unconfigured kind still adds an entry, though an empty one, whereas a kind outside the
  // table adds none.
  auto entries = N().liveEntries();
  ASSERT_EQ(entries.size(), live + 2);
  EXPECT_EQ(entries.front()->m_aSprite.size, 0) << "an unnamed kind draws nothing";
}

}  // namespace
}  // namespace emberlyn
