// Talk bubbles: wrapping and line placement, the nine-slice background, show times, replacing
// and expiring bubbles, hiding, animated sprites, and texts longer than the line table.
#include <gtest/gtest.h>

#include <string>

#include "atlas/UISpriteGif.h"
#include "hud/HUDTalk.h"
#include "tests/hud/hud_scene_fixture.h"

namespace emberlyn {
namespace {

// The sprites have plain sizes so that line widths and heights can be added up by hand, with a
// wrap width of 100 and borders of 5 and 3. Tests that need a gap set it on the first talk style
// before showing the bubble.
class Talk : public testing::HudSceneTest {
 protected:
  void SetUp() override {
    HudSceneTest::SetUp();
    AddAtlas("talk", 256, 256);
    AddSprite("u12", "talk", engine::Rect(0, 0, 12, 12));
    AddSprite("u7", "talk", engine::Rect(12, 0, 7, 7));
    AddSprite("u8", "talk", engine::Rect(20, 0, 8, 8));
    AddSprite("h20", "talk", engine::Rect(30, 0, 10, 20));
    AddSprite("h24", "talk", engine::Rect(40, 0, 10, 24));
    AddSprite("big", "talk", engine::Rect(50, 0, 120, 16));
    CommitAtlases();
    HudSetting& s = HudSetting::Instance();
    s.m_nTalkBk = Id("bk");
    s.m_nTalkWidth = 100;
    s.TalkBorderWidth = 5;
    s.TalkBorderHeight = 3;
    s.m_nTalkBkOffsetY = -10;
    s.TalkTitle = std::make_shared<std::vector<HudTitleAttribute>>(2);
    hero = Actor("hero", {0, 0, 10});
  }
  HUDTalkRender& T() { return HUDTalkRender::Instance(); }
  // The default of 10 s outlasts the few frames a layout test runs, so expiry does not interfere.
  HUDTalk* Show(const std::string& text, float time = 10) { return T().ShowTalk(hero, text, 0, time, 0); }
  static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  // Text quads follow the nine background quads.
  static const HUDVertex* Unit(const HUDTalk* t, int i) { return t->m_aSprite.buffer[9 + i]; }
  engine::GameObject* hero = nullptr;
};

// Vertical offsets count up from the bottom of the text, so the first line has the largest one: 24
// - 12 = 12.
TEST_F(Talk, WrapsAtTheWidthAndPutsTheFirstLineOnTop) {
  HUDTalk* t = Show(Repeat("[5#u12]", 10));
  ASSERT_EQ(t->m_aSprite.size, 9 + 10);
  EXPECT_EQ(t->m_nLines, 2);
  // maxW 96 (eight units), so the text shifts by -48; lines of 12, no gap: total 24.
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.x, -48);
  EXPECT_FLOAT_EQ(Unit(t, 7)->Offset.x, -48 + 84);
  EXPECT_FLOAT_EQ(Unit(t, 8)->Offset.x, -48) << "the ninth unit (96 + 12 > 100) starts line 2";
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.y, 12);
  EXPECT_FLOAT_EQ(Unit(t, 8)->Offset.y, 0);
}

TEST_F(Talk, LineHeightsAndGapsStackTheLines) {
  (*HudSetting::Instance().TalkTitle)[0].LineGap = 4;
  // The first line sits at 48 - 20 = 28. The second is a gap of 4 and its own 24 lower, at 0.
  HUDTalk* t = Show("[5#h20]\n[5#h24]");
  EXPECT_EQ(t->m_nLines, 2);
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.y, 28);  // total 20 + 4 + 24 = 48
  EXPECT_FLOAT_EQ(Unit(t, 1)->Offset.y, 0);
  // The background covers the text and both borders.
  const HUDVertex* first = t->m_aSprite.buffer[0];
  // Quads 0 and 8 are opposite corners of the nine-slice, so together they give its full height.
  const HUDVertex* last = t->m_aSprite.buffer[8];
  EXPECT_FLOAT_EQ(last->Offset.y + last->vecRD.y - first->Offset.y, 48 + 2 * 3);
}

// The wrap check also applies at the start of a line: 120 > 100 breaks before the sprite although
// nothing precedes it. The empty line still takes up room.
TEST_F(Talk, AUnitWiderThanTheWrapWidthStartsANewLine) {
  UIFont* font = UseHudFont();
  // Read from the font, since the height of an empty line follows it and not any sprite.
  const int fh = font->GetFontHeight();
  HUDTalk* t = Show("[5#big]");
  EXPECT_EQ(t->m_nLines, 2) << "an empty first line of font height";
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.y, 0);
  const HUDVertex* first = t->m_aSprite.buffer[0];
  const HUDVertex* last = t->m_aSprite.buffer[8];
  EXPECT_FLOAT_EQ(last->Offset.y + last->vecRD.y - first->Offset.y, fh + 16 + 2 * 3);
}

TEST_F(Talk, TheBackgroundIsCentredWithItsBorders) {
  (*HudSetting::Instance().TalkTitle)[0].CharGap = 1;
  // The gap follows every unit, the last one included, unlike in number rows. Half of 17 is taken
  // as an integer, 8, so the background runs from -13 to 14.
  HUDTalk* t = Show("[5#u7][5#u8]");
  // maxW = 7 + 1 + 8 + 1 = 17: the background is 17 + 2 * 5 wide, shifted by -(17 / 2) - 5.
  const HUDVertex* left = t->m_aSprite.buffer[0];
  const HUDVertex* right = t->m_aSprite.buffer[2];
  EXPECT_FLOAT_EQ(left->Offset.x, -8 - 5);
  EXPECT_FLOAT_EQ(right->Offset.x + right->vecRU.x - left->Offset.x, 17 + 10);
  // The background's lower edge is the configured offset of -10 less the border of 3.
  EXPECT_FLOAT_EQ(left->Offset.y, -10 - 3);
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.x, -8);
  EXPECT_FLOAT_EQ(Unit(t, 1)->Offset.x, -8 + 8);
}

// A time that is too short is replaced by the configured one: 0.5 becomes 5, while 1 is already
// kept as asked.
TEST_F(Talk, ShowTimes) {
  HudSetting::Instance().m_fTalkShowTime = 5;
  struct Case {
    float asked, shown;
  };
  for (const Case& c : {Case{0.5f, 5}, Case{1, 1}, Case{3, 3}}) {
    // Each call replaces the hero's previous bubble, so only the one returned here may be
    // inspected.
    HUDTalk* t = Show("[5#u12]", c.asked);
    EXPECT_FLOAT_EQ(t->m_fEndTime - t->m_fStartTime, c.shown) << c.asked;
  }
}

// Replacing happens in two steps: the old bubble is emptied at once, and its list entry goes at
// the next recording.
TEST_F(Talk, ASecondBubbleReplacesTheFirstAndExpiredOnesAreRemoved) {
  HUDTalk* first = Show("[5#u12]");
  Frames(1);
  ASSERT_EQ(T().m_TalkList.size(), 1u);
  Show("[5#u8]");
  // The old bubble is still in the list here, so its pointer can be read; after the next frame it
  // must not be used.
  EXPECT_EQ(first->m_aSprite.size, 0);
  EXPECT_EQ(first->m_fEndTime, 0);
  Frames(1);
  ASSERT_EQ(T().m_TalkList.size(), 1u) << "the emptied one is gone at the next recording";
  // A bubble whose object is destroyed disappears at the next update.
  engine::Object::DestroyImmediate(hero);
  // The hero is already destroyed, so the bubble must notice this before it asks for a position.
  Frames(1);
  EXPECT_TRUE(T().m_TalkList.empty());
}

TEST_F(Talk, HiddenBubblesKeepUpdatingAndExpiring) {
  HUDTalk* t = Show("[5#u12]", 1);
  Frames(1);
  T().HideAllTalk();
  Frames(1);
  // Bubbles are drawn through the title renderer's command buffer, so that is where their absence
  // shows.
  EXPECT_EQ(HUDTitleRender::Instance().commandBuffer()->draws().size(), 0u);
  hero->set_position({1, 0, 10});
  Frames(1);
  EXPECT_FLOAT_EQ(t->m_vPos.x, 1);
  RunUntilTime(t->m_fEndTime + 0.05f);
  // Expiry releases the quads even while hidden, but the entry stays until a recording happens,
  // which is why t can still be read.
  EXPECT_EQ(t->m_aSprite.size, 0);
  T().ShowAllTalk();
  Frames(1);
  EXPECT_TRUE(T().m_TalkList.empty());
}

TEST_F(Talk, AnimatedSpritesSwitchMeshesAndForgetTheirQuadsOnExpiry) {
  auto gif = std::make_shared<UISpriteGif>();
  gif->m_nID = 3;
  gif->m_nWidth = 12;
  gif->m_nHeight = 12;
  gif->m_FrameInfo->resize(2);
  (*gif->m_FrameInfo)[0].m_nChangeSpriteID = Id("u12");
  (*gif->m_FrameInfo)[0].m_fNextGapTime = 0.05f;
  (*gif->m_FrameInfo)[1].m_nChangeSpriteID = Id("dot");
  (*gif->m_FrameInfo)[1].m_fNextGapTime = 0.05f;
  // The markup names the animation by this id, so it must be registered before the bubble is
  // shown.
  UISpriteGifManager::Instance().m_SpriteGif[3] = gif;
  HUDTalk* t = Show("[6#3;12;12]", 1);
  ASSERT_TRUE(t->m_bHaveHyperlink);
  HUDVertex* q = t->m_HyperlinkNode.buffer[0];
  EXPECT_EQ(q->SpriteID, Id("u12"));
  Frames(1);
  // One frame passes the first gap of 0.05 s. The next sprite is in another atlas, so the quad has
  // to change its mesh along with its sprite id.
  EXPECT_EQ(q->SpriteID, Id("dot"));
  EXPECT_EQ(q->hudMesh->AtlasID(), mng->GetAtlasIDBySpriteID(Id("dot")));
  EXPECT_EQ(q->width, 12) << "keeps its size";
  // Expired while hidden (so not yet removed): its quad goes back to the free list and the bubble
  // must not touch it again when someone else takes it.
  T().HideAllTalk();
  RunUntilTime(t->m_fEndTime + 0.05f);
  // The bubble keeps a second list of its animated quads. It must be emptied with the sprite list,
  // or the animation would go on writing to a released quad.
  EXPECT_EQ(t->m_HyperlinkNode.size, 0);
  const int32_t id = IconTitle(Actor("other", {1, 0, 10}), false, "wide");
  HUDVertex* reused = HUDTitleRender::Instance().GetTitle(id)->m_aSprite.buffer[0];
  // Several frames give a stale animation time to overwrite the title's sprite with "u12" or
  // "dot".
  Frames(3);
  EXPECT_EQ(reused->SpriteID, Id("wide"));
}

TEST_F(Talk, TextsPastTheLineTableAreCut) {
  HUDTalk* t = Show(Repeat("[5#u8]\n", 150));
  // Each line holds one sprite and line breaks have no quad, so the quad count also tells how many
  // lines were kept.
  EXPECT_EQ(t->m_nLines, HUDTalk::kMaxLines);
  EXPECT_EQ(t->m_aSprite.size, 9 + HUDTalk::kMaxLines);
  // The top line is the first text line, at the total height minus its own.
  float top = 0;
  for (int i = 0; i < HUDTalk::kMaxLines; ++i) top = std::max(top, Unit(t, i)->Offset.y);
  EXPECT_FLOAT_EQ(Unit(t, 0)->Offset.y, top);
}

}  // namespace
}  // namespace emberlyn
