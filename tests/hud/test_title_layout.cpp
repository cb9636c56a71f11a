/*
 * Builds HUD titles by hand from text, icons and bars, then checks the quads and segment records
 * they leave behind against numbers worked out from sprite and glyph sizes. Quads lie in one
 * buffer in push order, and a segment's start and end indices pick out its slice, so most checks
 * address a quad by its place in the whole title. A row takes its final offsets when EndTitle
 * closes it. Tests that look at meshes must first put the title in a mesh group and run FillMesh,
 * because dirty flags and sprite counts settle only there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "hud/HUDTextParse.h"
#include "hud/HUDTitleInfo.h"
#include "tests/hud/hud_fixture.h"

namespace emberlyn {
namespace {

// The title is a member, and gtest makes a new fixture object for each test, so segment and quad
// indices start at 0 in each one.
class TitleLayoutTest : public testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // The texture checks divide by these sizes: the 6-pixel border of the bar sprite becomes 6 /
    // 256 across, and heights are measured against 128.
    AddAtlas("ui", 256, 128);
    AddSprite("w50", "ui", {0, 0, 50, 20});
    AddSprite("w30", "ui", {60, 0, 30, 20});
    AddSprite("tall", "ui", {100, 0, 10, 26});
    // A bar sprite 40 x 10 with borders 6 left and right, 3 above and below.
    AddSprite("bar", "ui", {0, 40, 40, 10}, {6, 43, 28, 4});
    AddSprite("barbg", "ui", {0, 60, 44, 14});
    CommitAtlases();
  }
  void TearDown() override {
    // The title outlives TearDown because it is a member, so it gives up its quads here, before
    // the base fixture takes down its own state.
    title.Clear();
    HudTest::TearDown();
  }
  // All four corners are white, so a colour other than 255, 255, 255, 255 on a quad must come from
  // mark-up or from the shadow colour.
  HudTitleAttribute Attr(HUDAlignType align = HUDAlignType::align_center, int charGap = 0) {
    HudTitleAttribute a;
    a.AlignType = align;
    a.CharGap = charGap;
    a.clrLeftUp = a.clrLeftDown = a.clrRightUp = a.clrRightDown = engine::Color::white();
    return a;
  }
  // m_nEnd is one past the segment's last quad, so an empty segment gives 0.
  int QuadsOf(int seg) const { return title.m_TitleLine[seg].m_nEnd - title.m_TitleLine[seg].m_nStart; }
  // The index counts from the start of the title, not of a segment, and nothing checks its range:
  // assert the quad count first.
  HUDVertex* Q(int i) const { return title.m_aSprite.buffer[i]; }
  // Width in pixels of a quad's corners.
  static float W(const HUDVertex* v) { return v->vecRU.x - v->vecLU.x; }
  HUDTitleInfo title;
};

TEST_F(TitleLayoutTest, TextSegmentWidthIsGlyphsPlusGaps) {
  UseHudFont();
  title.PushText("AB", Attr(HUDAlignType::align_center, 2));
  ASSERT_EQ(title.m_nTitleNumb, 1);
  ASSERT_EQ(QuadsOf(0), 2);
  // The gap stands between glyphs only. Two glyphs with gap 2 give first width + 2 + second width,
  // with nothing after the last.
  EXPECT_EQ(title.m_TitleLine[0].m_fWidth, Q(0)->width + 2 + Q(1)->width);
  EXPECT_EQ(Q(1)->Offset.x, Q(0)->width + 2);  // the second glyph starts after the first and the gap
  EXPECT_EQ(Q(0)->ch, u'A');
  EXPECT_EQ(title.m_TitleLine[0].m_szValidText, "AB");
  EXPECT_EQ(title.m_fCurLineWidth, title.m_TitleLine[0].m_fWidth);  // centred
  EXPECT_EQ(title.m_TitleLine[0].m_nHeight, HUDTitleBase::GetHUDTitleFont()->GetFontHeight());
}

TEST_F(TitleLayoutTest, ShadowAndOutlineQuadsComeBeforeTheirGlyph) {
  UseHudFont();
  HudTitleAttribute a = Attr();
  a.Style = HudTitleAttribute::Effect::Outline;
  a.OffsetX = 1;
  a.OffsetY = 2;
  a.clrShadow = {0, 0, 0, 255};
  title.PushText("Hi", a);
  // Each of the two glyphs takes four outline copies and then itself: 2 x 5 = 10 quads.
  ASSERT_EQ(QuadsOf(0), 10);
  // The copies run through the sign of x first and of y second, so copy k of glyph c sits at index
  // c * 5 + k.
  const engine::Vector2 moves[4] = {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 4; ++k) {
      const HUDVertex* s = Q(c * 5 + k);
      EXPECT_EQ(s->Move.x, moves[k].x);
      EXPECT_EQ(s->Move.y, moves[k].y);
      EXPECT_EQ(s->clrLU, a.clrShadow);
    }
    // The glyph is the last of its five and stays unmoved in its own colour, so in buffer order it
    // follows its outline and is not covered by it.
    EXPECT_EQ(Q(c * 5 + 4)->Move.x, 0);
    EXPECT_EQ(Q(c * 5 + 4)->clrLU, (engine::Color32{255, 255, 255, 255}));
  }
  a.Style = HudTitleAttribute::Effect::Shadow;
  title.PushText("x", a);
  // The shadow style makes one copy instead of four, so a single letter has 1 + 1 quads.
  EXPECT_EQ(QuadsOf(1), 2);
}

TEST_F(TitleLayoutTest, MarkupColoursIconsAndIgnoredUnits) {
  UseHudFont();
  HudTitleAttribute a = Attr(HUDAlignType::align_center, 3);
  a.SpriteOffsetY = -2;
  a.SpriteReduceHeight = 4;
  // The doubled backslash puts a backslash and an n into the string, two characters that the
  // parser itself has to read as a line break.
  title.PushText("[FF0000]r[-][5#tall]\\n[6#1;8;8][8#5-5]", a);
  ASSERT_EQ(QuadsOf(0), 2);  // a glyph and an icon; line break, animated sprite and space add nothing
  EXPECT_EQ(Q(0)->clrLU, (engine::Color32{255, 0, 0, 255}));
  EXPECT_EQ(Q(1)->SpriteID, Id("tall"));
  EXPECT_EQ(Q(1)->Offset.y, -2);
  EXPECT_EQ(Q(1)->Offset.x, Q(0)->width + 3);
  const int fontH = HUDTitleBase::GetHUDTitleFont()->GetFontHeight();
  // The icon counts with its reduced height, 26 - 4 = 22, and the segment takes the larger of that
  // and the font height.
  EXPECT_EQ(title.m_TitleLine[0].m_nHeight, std::max(fontH, 26 - 4));
  // Only animated-sprite mark-up: no quads, width -CharGap.
  title.PushText("[6#3]", a);
  EXPECT_EQ(QuadsOf(1), 0);
  // One trailing gap comes off the sum even when no unit added one: 0 - 3 = -3. Code that reads
  // the width has to cope with a negative value.
  EXPECT_EQ(title.m_TitleLine[1].m_fWidth, -3);
}

TEST_F(TitleLayoutTest, RowsStackUpwardsWithTheLargestLineGap) {
  HudTitleAttribute a = Attr();
  a.LineGap = 4;
  HudTitleAttribute b = Attr();
  b.LineGap = 1;
  title.BeginTitle();
  title.PushIcon("w50", a);  // height 20
  title.PushIcon("w30", b);
  title.EndTitle();
  EXPECT_EQ(title.m_nLines, 1);
  EXPECT_FLOAT_EQ(title.m_fLineOffsetY, 24);  // 20 + the largest gap
  EXPECT_FLOAT_EQ(Q(0)->Offset.y, 10 - 10);   // base 10, minus half the quad's height
  // The new row starts where the first ended, at 24. Its quad is 26 high, and the base 37 less
  // half of that gives 24 again.
  title.BeginTitle();
  title.PushIcon("tall", Attr());  // height 26
  title.EndTitle();
  EXPECT_FLOAT_EQ(Q(2)->Offset.y, 24 + 13 - 13);  // second row base 24 + 26 / 2
  // m_TitleLine holds segments, not rows: index 2 is the third push, while m_nLine gives the row
  // it belongs to, counted from 0.
  EXPECT_EQ(title.m_TitleLine[2].m_nLine, 1);
}

TEST_F(TitleLayoutTest, AlignmentAroundTheCentredPart) {
  // The centred part spans -25 to 25. A left segment ends one gap before it, starting at -25 - 2 -
  // 30 = -57; a right one starts one gap after it, at 27; a centred one is placed by half its own
  // width, -30 / 2 = -15.
  struct Case {
    HUDAlignType align;
    float x;
  };
  // A 30-wide segment with CharGap 2 in a row whose centred part is 50 wide.
  const Case cases[] = {
      {HUDAlignType::align_left, -25 - 30 - 2}, {HUDAlignType::align_center, -15}, {HUDAlignType::align_right, 25 + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    // Clearing brings the quad indices back to 0, so Q(0) and Q(1) mean the same two icons in each
    // case.
    title.Clear();
    title.BeginTitle();
    title.PushIcon("w50", Attr(HUDAlignType::align_center, 2));
    title.PushIcon("w30", Attr(c.align, 2));
    if (c.align == HUDAlignType::align_center) title.m_fCurLineWidth = 50;  // keep the row's centred width
    title.EndTitle();
    EXPECT_FLOAT_EQ(Q(0)->Offset.x, -25);
    EXPECT_FLOAT_EQ(Q(1)->Offset.x, c.x);
  }
}

TEST_F(TitleLayoutTest, LockMaxHeightRaisesLowRows) {
  // The lock works as a lower bound on the row height, not a cap: with a 20-high icon, 32 gives
  // 32, while 0 and 10 both leave 20.
  for (const auto& [lock, expected] : {std::pair{32, 32.0f}, std::pair{0, 20.0f}, std::pair{10, 20.0f}}) {
    title.Clear();
    HudTitleAttribute a = Attr();
    a.LockMaxHeight = lock;
    title.PushIcon("w50", a);
    EXPECT_FLOAT_EQ(title.m_fCurLineHeight, expected) << lock;
  }
}

TEST_F(TitleLayoutTest, NineSliceBarFillsFromTheLeft) {
  // One background quad comes first, then nine for the fill, row by row with three columns each.
  // That is why the checks below use 1 + row * 3 for the left column.
  const int32_t seg = title.PushBlood(104, 14, "barbg", 100, 10, "bar", Attr());
  ASSERT_EQ(QuadsOf(seg), 10);
  // Offsets are relative to the 100-wide fill, and the background is 104 wide: (100 - 104) / 2 =
  // -2.
  EXPECT_FLOAT_EQ(Q(0)->Offset.x, -2);  // the background centred on the fill
  // Empty: every column 0 wide.
  for (int k = 1; k <= 9; ++k) EXPECT_FLOAT_EQ(W(Q(k)), 0);
  struct Case {
    float progress;
    float left, middle, right;
  };
  // Borders L = R = 6 of a 40-wide sprite.
  const Case cases[] = {{0.5f, 6, 38, 6}, {0.05f, 0, 0, 5}, {1, 6, 88, 6}, {2, 6, 88, 6}, {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    title.SetBloodProgress(seg, c.progress);
    for (int row = 0; row < 3; ++row) {
      EXPECT_FLOAT_EQ(W(Q(1 + row * 3)), c.left);
      EXPECT_FLOAT_EQ(W(Q(2 + row * 3)), c.middle);
      EXPECT_FLOAT_EQ(W(Q(3 + row * 3)), c.right);
    }
    EXPECT_FLOAT_EQ(Q(2)->vecLU.x, c.left);  // columns sit side by side
  }
  // Rows: lowest first, heights B = 3, 10 - 6, T = 3; texture rows follow.
  title.SetBloodProgress(seg, 1);
  // In these quads the U corners hold the smaller y and the D corners the larger, so a height is D
  // minus U. The three rows cover 0 to 3, 3 to 7 and 7 to 10.
  EXPECT_FLOAT_EQ(Q(1)->vecRD.y - Q(1)->vecRU.y, 3);
  EXPECT_FLOAT_EQ(Q(4)->vecRU.y, 3);
  EXPECT_FLOAT_EQ(Q(4)->vecRD.y - Q(4)->vecRU.y, 4);
  EXPECT_FLOAT_EQ(Q(7)->vecRU.y, 7);
  // Sprite y 40..50 in a 128-high atlas: v from 1 - 50 / 128 (lower edge) up to 1 - 40 / 128.
  EXPECT_FLOAT_EQ(Q(1)->uvLU.y, 1 - 50.0f / 128);
  // The D corners of the last row are the bar's upper edge, so they must carry the sprite's upper
  // edge, 1 - 40 / 128 = 0.6875, or the picture would be upside down.
  EXPECT_FLOAT_EQ(Q(7)->uvLD.y, 1 - 40.0f / 128);
  EXPECT_FLOAT_EQ(Q(1)->uvLU.x, 0);
  EXPECT_FLOAT_EQ(Q(1)->uvRU.x, 6.0f / 256);
}

TEST_F(TitleLayoutTest, ALowBarSqueezesItsBordersAndNoMiddleRow) {
  const int32_t seg = title.PushBlood(40, 4, "barbg", 40, 4, "bar", Attr());
  title.SetBloodProgress(seg, 1);
  // T + B = 6 > 4: T = 3 x 4 / 10 = 1, B = 3, middle row 0.
  EXPECT_FLOAT_EQ(Q(1)->vecRD.y - Q(1)->vecRU.y, 3);
  // The middle row keeps its quads at height 0 rather than dropping them, so the segment's quad
  // indices stay the same. The rows still add up to 3 + 0 + 1 = 4.
  EXPECT_FLOAT_EQ(Q(4)->vecRD.y - Q(4)->vecRU.y, 0);
  EXPECT_FLOAT_EQ(Q(7)->vecRD.y - Q(7)->vecRU.y, 1);
}

TEST_F(TitleLayoutTest, BarProgressTouchesOnlyItsBarAndNothingForOtherSegments) {
  const int32_t first = title.PushBlood(104, 14, "barbg", 100, 10, "bar", Attr());
  title.PushIcon("w30", Attr());
  const int32_t second = title.PushBlood(104, 14, "barbg", 100, 10, "bar", Attr());
  // PushBlood returns the segment's index in the title, not a count of bars: the icon in between
  // has taken index 1.
  ASSERT_EQ(second, 2);
  title.SetBloodProgress(first, 1);
  // The first bar fills quads 0 to 9 and the icon is quad 10, so the second bar starts at 11 with
  // its background, and its fill follows.
  const int secondStart = title.m_TitleLine[second].m_nStart;
  for (int k = 1; k <= 9; ++k) EXPECT_FLOAT_EQ(W(Q(secondStart + k)), 0);
  EXPECT_FLOAT_EQ(W(Q(2)), 88);
  // The icon segment has no bar: nothing changes (its one quad, nor the quads after it).
  const engine::Vector2 iconCorner = Q(title.m_TitleLine[1].m_nStart)->vecRU;
  // Treating the icon as a bar would write nine quads past it, which belong to the second bar, so
  // both neighbours are checked.
  title.SetBloodProgress(1, 0.5f);
  EXPECT_EQ(Q(title.m_TitleLine[1].m_nStart)->vecRU.x, iconCorner.x);
  for (int k = 1; k <= 9; ++k) EXPECT_FLOAT_EQ(W(Q(secondStart + k)), 0);
  // These are the indices just outside 0..2. The calls have nothing to change and only need to
  // return.
  title.SetBloodProgress(-1, 1);
  title.SetBloodProgress(3, 1);
}

TEST_F(TitleLayoutTest, SettingsDrivenBarUsesTheSettingsSpritesAndSizes) {
  HudSetting& s = HudSetting::Instance();
  s.m_nBloodBk = Id("barbg");
  s.m_nBloodRed = Id("bar");
  s.m_nBloodBkWidth = 104;
  s.m_nBloodBkHeight = 14;
  s.m_nBloodWidth = 100;
  s.m_nBloodHeight = 10;
  title.PushBlood(HUDBloodType::Blood_Red, 0.5f);
  EXPECT_EQ(title.GetBloodType(), HUDBloodType::Blood_Red);
  ASSERT_EQ(QuadsOf(0), 10);
  EXPECT_EQ(Q(0)->SpriteID, Id("barbg"));
  EXPECT_EQ(Q(1)->SpriteID, Id("bar"));
  // Half of the configured width 100 is 50, and the two 6-pixel borders leave 38 for the middle.
  EXPECT_FLOAT_EQ(W(Q(2)), 38);
  // This call takes no segment index: it moves the bar that the settings-driven PushBlood made.
  title.SetBloodPos(1);
  EXPECT_FLOAT_EQ(W(Q(2)), 88);
}

TEST_F(TitleLayoutTest, PositionUpdateSkipsTinyMovesAndTheMainTitleSortsNearest) {
  auto* go = engine::GameObject::Create("hero");
  go->set_position({0, 1, 10});
  title.m_tf = go;
  title.PushIcon("w50", Attr());
  HUDRender group;
  testing::PutInMeshes(title, group);
  group.FillMesh();
  title.ApplyMove(true, {0, 0, 0});
  const float y = 1 + HudSetting::Instance().m_fTitleOffsetY;
  EXPECT_FLOAT_EQ(title.m_vPos.y, y);
  EXPECT_FLOAT_EQ(Q(0)->WorldPos.y, y);
  // Filling clears the dirty flag left by the first placement, so the flag checked below can only
  // come from the next ApplyMove.
  group.FillMesh();
  go->set_position({0.001f, 1, 10});  // squared move 1e-6
  EXPECT_FALSE(title.ApplyMove(false, {0, 0, 0}));
  EXPECT_FLOAT_EQ(Q(0)->WorldPos.x, 0);
  EXPECT_FALSE(Q(0)->hudMesh->IsDirty());
  go->set_position({1, 1, 10});
  EXPECT_TRUE(title.ApplyMove(false, {0, 0, 0}));
  EXPECT_FLOAT_EQ(Q(0)->WorldPos.x, 1);
  EXPECT_TRUE(Q(0)->hudMesh->IsDirty());
  const float dist = title.m_fDistToCamera;
  title.m_bIsMain = true;
  // The object has not moved since the last call, so the first argument has to force the update
  // for the new main flag to reach the distance.
  title.ApplyMove(true, {0, 0, 0});
  // Titles are sorted farthest first, so taking 1000 off makes the main title the last in the
  // order and draws it over the others.
  EXPECT_FLOAT_EQ(title.m_fDistToCamera, dist - 1000);
}

TEST_F(TitleLayoutTest, DistanceScaleBetweenNearAndFar) {
  const HudSetting& s = HudSetting::Instance();
  struct Case {
    float z, scale;
  };
  const float mid = (s.CameraNearDist + s.CameraFarDist) / 2;
  // The stored scale is the reciprocal of a value that runs from the maximum at the near distance
  // to the minimum at the far one. Depths 1 and 100 are meant to lie outside that band, where the
  // value stops changing.
  const Case cases[] = {{1, 1 / s.m_fTitleScaleMax},
                        {100, 1 / s.m_fTitleScaleMin},
                        {mid, 1 / ((s.m_fTitleScaleMin + s.m_fTitleScaleMax) / 2)}};
  for (const Case& c : cases) {
    title.m_vPos = {0, 0, c.z};
    title.CaleCameraScale({0, 0, 0});
    EXPECT_NEAR(title.m_fScale, c.scale, 1e-4) << c.z;
  }
}

TEST_F(TitleLayoutTest, HidingTakesTheQuadsOutOfTheMeshesAndLatePushesReachThem) {
  HUDRender group;
  title.PushIcon("w50", Attr());
  testing::PutInMeshes(title, group);
  group.FillMesh();
  // Hiding sets the quad's mesh pointer to null, so the mesh is kept here to be looked at
  // afterwards.
  HUDMesh* mesh = Q(0)->hudMesh;
  ASSERT_NE(mesh, nullptr);
  title.ShowTitle(false);
  EXPECT_TRUE(title.m_bNeedHide);
  EXPECT_FALSE(title.m_bInitHUDMesh);
  EXPECT_EQ(Q(0)->hudMesh, nullptr);
  group.FillMesh();
  EXPECT_EQ(mesh->SpriteNumb(), 0);
  title.ShowTitle(true);
  EXPECT_FALSE(title.m_bNeedHide);
  // Showing only lifts the hide flag. The quads return to a mesh when the title is put in again.
  testing::PutInMeshes(title, group);
  group.FillMesh();
  // A push after the title is in its meshes: the title leaves them (dirty) so all quads go back.
  title.PushIcon("w30", Attr());
  EXPECT_FALSE(title.m_bInitHUDMesh);
  EXPECT_TRUE(mesh->IsDirty());
  testing::PutInMeshes(title, group);
  group.FillMesh();
  EXPECT_EQ(mesh->SpriteNumb(), 2);
}

TEST_F(TitleLayoutTest, TitleTypesOutOfRangeAreRefused) {
  std::vector<std::string> errors;
  const uint64_t id = engine::Debug::AddLogListener([&](engine::LogType t, const std::string& m) {
    if (t == engine::LogType::Error) errors.push_back(m);
  });
  title.PushTitle("x", 10, 0);
  title.PushTitle("x", -1, 0);
  title.PushIcon(42, Id("w50"));
  // The type is in range here, so this covers the other refusal, a type without styles.
  title.PushTitle("x", 0, 0);  // no settings asset: no styles for the type
  // The listener writes to a local vector by reference, so it has to go before the test returns.
  engine::Debug::RemoveLogListener(id);
  EXPECT_EQ(title.m_nTitleNumb, 0);
  EXPECT_EQ(title.m_aSprite.size, 0);
  EXPECT_GE(errors.size(), 4u);
}

TEST_F(TitleLayoutTest, ClearingReturnsTheQuadsAndResetsTheLayout) {
  HUDRender group;
  title.PushIcon("w50", Attr());
  // Closing the row makes the row count and the line offset non-zero, so the zeros checked after
  // Clear show a real reset.
  title.EndTitle();
  testing::PutInMeshes(title, group);
  const int32_t freeBefore = HUDVertex::FreeCount();
  title.Clear();
  EXPECT_EQ(HUDVertex::FreeCount(), freeBefore + 1);
  EXPECT_EQ(title.m_nTitleNumb, 0);
  EXPECT_EQ(title.m_nLines, 0);
  EXPECT_FLOAT_EQ(title.m_fLineOffsetY, 0);
  EXPECT_TRUE(title.m_TitleLine.empty());
  // The list of drawn meshes is brought up to date by FillMesh, so the emptied mesh leaves it only
  // now.
  group.FillMesh();
  EXPECT_EQ(group.drawnMeshes().size, 0);
}

}  // namespace
}  // namespace emberlyn

namespace emberlyn {
namespace {

TEST_F(TitleLayoutTest, IconByNameTakesTheSpriteIdOrZero) {
  HUDTextParse& p = HUDTextParse::Instance();
  p.ParseText(std::string_view("[5#w50][5#nosuch]"));
  ASSERT_EQ(p.m_SpriteCount, 2);
  EXPECT_EQ(p.Unit(0).CharType, UIFontUnitType::UnitType_Icon);
  EXPECT_EQ(p.Unit(0).SpriteID, Id("w50"));
  // If the known sprite's id were 0 too, the check for the unknown name would prove nothing.
  EXPECT_NE(p.Unit(0).SpriteID, 0);
  EXPECT_EQ(p.Unit(0).SpriteWidth, 0);
  EXPECT_EQ(p.Unit(1).SpriteID, 0);
}

}  // namespace
}  // namespace emberlyn

namespace emberlyn {
namespace {

TEST_F(TitleLayoutTest, GlyphRefreshRereadsTextureCoordinatesOfGlyphsOnly) {
  UIFont* f = UseHudFont();
  HUDRender group;
  title.PushText("Ab[5#w50]", Attr());
  testing::PutInMeshes(title, group);
  group.FillMesh();
  ASSERT_EQ(title.m_aSprite.size, 3);
  const engine::Vector2 iconUV = Q(2)->uvLU;
  // No real texture coordinate is -1, so a quad that was refreshed can be told from one that was
  // skipped.
  for (int i = 0; i < 3; ++i) Q(i)->uvLU = {-1, -1};
  engine::CharacterInfo scratch;
  title.RebuildCharUV(scratch);
  engine::CharacterInfo a;
  ASSERT_TRUE(f->GetCharacterInfo(U'A', a));
  EXPECT_EQ(Q(0)->uvLU.x, a.uvBottomLeft.x);
  EXPECT_EQ(Q(0)->uvLU.y, a.uvBottomLeft.y);
  EXPECT_TRUE(Q(0)->hudMesh->IsDirty());
  EXPECT_EQ(Q(2)->uvLU.x, -1);  // the icon is not a glyph
  Q(2)->uvLU = iconUV;
}

}  // namespace
}  // namespace emberlyn

namespace emberlyn {
namespace {

// Quads outliving their mesh group (the group released first) no longer point at its meshes.
TEST_F(TitleLayoutTest, ReleasingAGroupUnhooksTheQuadsStillInIt) {
  {
    HUDRender group;
    title.PushIcon("w50", Attr());
    testing::PutInMeshes(title, group);
    group.FillMesh();
    ASSERT_NE(Q(0)->hudMesh, nullptr);
  }
  EXPECT_EQ(Q(0)->hudMesh, nullptr);
  title.Clear();  // erases nothing from a freed mesh
  EXPECT_EQ(title.m_aSprite.size, 0);
}

// A space draws nothing but still separates words: it advances by its advance, while drawn glyphs
// keep the width rule (quad width plus the gap).
TEST_F(TitleLayoutTest, SpacesAdvanceByTheirAdvance) {
  UIFont* font = UseHudFont(20);
  title.PushText("Sir Ayla 骑士", Attr(HUDAlignType::align_center, 1));
  font->PrepareQueryText(" ");
  engine::CharacterInfo space;
  ASSERT_TRUE(font->GetCharacterInfo(U' ', space));
  // With no width of its own, a space placed by the glyph rule would move the text on by the gap
  // alone.
  ASSERT_EQ(space.glyphWidth, 0);
  ASSERT_GT(space.advance, 0);
  const std::u16string text = u"Sir Ayla 骑士";
  // Spaces do get quads. The text has 11 characters, each one UTF-16 unit, so quad i matches
  // text[i].
  ASSERT_EQ(QuadsOf(0), static_cast<int>(text.size()));
  float x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const HUDVertex* v = Q(static_cast<int>(i));
    EXPECT_EQ(v->ch, text[i]);
    x += (text[i] == u' ' ? space.advance : v->width) + 1;
  }
  // The loop adds a gap after each character, including the last, and that one is taken off here.
  EXPECT_FLOAT_EQ(title.m_TitleLine[0].m_fWidth, x - 1);
  // "Ayla" starts a space's advance after "Sir" ends.
  EXPECT_FLOAT_EQ(Q(4)->Offset.x - Q(2)->Offset.x, Q(2)->width + 1 + space.advance + 1);
}

}  // namespace
}  // namespace emberlyn
