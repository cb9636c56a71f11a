/*
 * Tests sprite animations from their frame table to the timer that plays them. Most cases build a
 * table with Gif, hand it to the UISpriteGifManager singleton, and then either query the singleton
 * or start a HUDGif by id. Engine frame time drives that timer, so Step sets the time before
 * running a frame and updating. The last two tests need no atlas fixture: they cover the table's
 * binary form and the integer parsing of text.
 */
#include <gtest/gtest.h>

#include "atlas/UISpriteGif.h"
#include "atlas_fixture.h"
#include "engine/core/Time.h"
#include "serialize/CSerialize.h"

using namespace emberlyn;
using atlastest::AtlasTest;
using atlastest::ConfigBytes;

namespace {

// Builds one table entry from pairs of sprite name and seconds. Offsets and scales keep their
// defaults, so a test that needs them sets them afterwards.
UIGifXMLList Gif(int32_t id, std::vector<std::pair<std::string, float>> frames, int32_t w = 16, int32_t h = 8) {
  UIGifXMLList g;
  g.ID = id;
  g.Width = w;
  g.Height = h;
  for (auto& [name, t] : frames) {
    UIGifXMLFrame f;
    f.SpriteName = name;
    f.fNextGapTime = t;
    g.frame.push_back(f);
  }
  return g;
}

class SpriteGif : public AtlasTest {
 protected:
  void SetUp() override { AtlasTest::SetUp(); }
  void TearDown() override { AtlasTest::TearDown(); }
  // Advances the engine's frame time by dt and updates the timer once.
  bool Step(HUDGif& g, float dt) {
    // Must come before Frames(1), so that the frame and the Update after it see dt.
    engine::Time::SetFrameTime(dt);
    Frames(1);
    return g.Update(123.0f);  // the argument is not used
  }
};

}  // namespace

TEST_F(SpriteGif, TheTimerKeepsTheRestOfTheTimeOfTheFrameThatBecameCurrent) {
  UISpriteGifConfig cfg;
  // The two times differ widely so that the test can tell which one is subtracted on a change.
  cfg.gifList.push_back(Gif(3, {{"11", 1.0f}, {"12", 0.1f}}));
  UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);
  HUDGif g;
  g.InitGif(3);
  EXPECT_EQ(g.GetSpriteID(), 11);
  EXPECT_TRUE(Step(g, 1.05f));
  EXPECT_EQ(g.m_nCurFrame, 1);
  // 1.05 - 0.1 = 0.95: the time taken off is that of frame 1, just entered, not the 1.0 of frame
  // 0, just left.
  EXPECT_NEAR(g.m_fPassTime, 0.95f, 1e-5);
  EXPECT_EQ(g.GetSpriteID(), 12);
  // 0.95 + 0.01 = 0.96 passes frame 1's own 0.1, so the timer wraps to frame 0 although 0.96 is
  // below that frame's 1.0.
  EXPECT_TRUE(Step(g, 0.01f));
  EXPECT_EQ(g.m_nCurFrame, 0);
  // The result is negative, about -0.04, so frame 0 stays longer than its 1.0 and the next small
  // step changes nothing.
  EXPECT_NEAR(g.m_fPassTime, 0.95f + 0.01f - 1.0f, 1e-5);
  EXPECT_FALSE(Step(g, 0.01f));
}

TEST_F(SpriteGif, OneFrameNeverChangesAndUnknownIdsHaveNoFrames) {
  UISpriteGifConfig cfg;
  cfg.gifList.push_back(Gif(1, {{"5", 0.1f}}));
  UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);
  HUDGif g;
  g.InitGif(1);
  // Ten seconds is far past the 0.1 gap, yet Update reports no change because there is no other
  // frame to show.
  EXPECT_FALSE(Step(g, 10));
  EXPECT_EQ(g.GetSpriteID(), 5);
  HUDGif none;
  none.InitGif(99);
  EXPECT_FALSE(Step(none, 1));
  EXPECT_EQ(none.GetSpriteID(), 0);
  EXPECT_EQ(UISpriteGifManager::Instance().GetSpriteGifWidth(99), 0);
  EXPECT_EQ(UISpriteGifManager::Instance().GetSpriteGifWidth(1), 16);
  EXPECT_EQ(UISpriteGifManager::Instance().GetSpriteGifHeight(1), 8);
}

TEST_F(SpriteGif, TableKeepsTheLaterOfTwoEntriesAndTheFirstIdAsMax) {
  UISpriteGifConfig cfg;
  cfg.gifList.push_back(Gif(5, {{"1", 1}}, 10));
  cfg.gifList.push_back(Gif(5, {{"2", 1}}, 20));
  cfg.gifList.push_back(Gif(7, {{"3", 1}}));
  auto& t = UISpriteGifManager::Instance();
  t.SetSpriteCfgConfig(&cfg);
  EXPECT_EQ(t.GetSpriteGifWidth(5), 20);
  // Id 7 is also in the table, so this value is not the largest id; code that loops up to it would
  // miss 7.
  EXPECT_EQ(t.GetMaxGifID(), 5);
  EXPECT_TRUE(t.IsValidGif(7));
  t.SetSpriteCfgConfig(nullptr);
  EXPECT_FALSE(t.IsValidGif(5));
  EXPECT_EQ(t.GetMaxGifID(), 5) << "not reset by emptying";
}

TEST_F(SpriteGif, FrameSpriteNamesResolveByNameThenAsNumbersAndANameGivingZeroIsKept) {
  PutConfig(ConfigBytes(4, {{"a", "main", 1}, {"fire_0", "main", 2}}, {{"main", 1}}));
  CAtlasMng::instance();  // the configuration is read in the next frame
  UISpriteGifConfig cfg;
  cfg.gifList.push_back(Gif(1, {{"fire_0", 0.5f}, {"17", 0.5f}, {"nope", 0.5f}}));
  UISpriteGifManager::Instance().SetSpriteCfgConfig(&cfg);
  // Held by reference across the frame below, so the later checks see the same entries change from
  // unresolved to resolved.
  auto& frames = *UISpriteGifManager::Instance().GetSpriteGif(1)->m_FrameInfo;
  // Before the read the name gives 0, and the name is kept for a later read.
  EXPECT_EQ(frames[0].m_nSpriteID(), 0);
  EXPECT_EQ(frames[0].m_SpriteName, "fire_0");
  Frames(1);
  EXPECT_EQ(frames[0].m_nSpriteID(), 2);
  EXPECT_EQ(frames[0].m_SpriteName, "") << "a resolved id settles the frame";
  EXPECT_EQ(frames[1].m_nSpriteID(), 17) << "no such sprite: the name as a number";
  EXPECT_EQ(frames[2].m_nSpriteID(), 0);
}

TEST(SpriteGifConfig, BinaryFormRoundTripsAndBadCountsReadAsEmpty) {
  UISpriteGifConfig cfg;
  cfg.gifList.push_back(Gif(2, {{"a", 0.25f}, {"b", 0.5f}}, 32, 24));
  // Set on the second frame, so a field read in the wrong order or size in the first would show up
  // here; -3 also checks that the sign survives.
  cfg.gifList[0].frame[1].OffsetX = -3;
  cfg.gifList[0].frame[1].ScaleHeight = 9;
  CSerialize w(SerializeType::write);
  cfg.Serialize(w);
  auto buf = w.GetBuffer();
  std::vector<uint8_t> bytes(buf.begin(), buf.begin() + w.GetBufferSize());
  // count, ID, Width, Height, frame count, then "a": 4 + 1 bytes
  ASSERT_GE(bytes.size(), 20u);
  // Each header field takes four bytes, low byte first, so these small values show up whole at
  // offsets 0, 4, 8, 12 and 16.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[8], 32);
  EXPECT_EQ(bytes[12], 24);
  EXPECT_EQ(bytes[16], 2);
  CSerialize r(SerializeType::read, bytes.data(), static_cast<int64_t>(bytes.size()));
  UISpriteGifConfig back;
  back.Serialize(r);
  ASSERT_EQ(back.gifList.size(), 1u);
  ASSERT_EQ(back.gifList[0].frame.size(), 2u);
  EXPECT_EQ(back.gifList[0].frame[1].SpriteName, "b");
  EXPECT_EQ(back.gifList[0].frame[1].fNextGapTime, 0.5f);
  EXPECT_EQ(back.gifList[0].frame[1].OffsetX, -3);
  EXPECT_EQ(back.gifList[0].frame[1].ScaleHeight, 9);

  std::vector<uint8_t> huge = {0x01, 0x00, 0x20, 0x00};  // 2 097 153 entries: outside the range
  CSerialize h(SerializeType::read, huge.data(), static_cast<int64_t>(huge.size()));
  UISpriteGifConfig none;
  // Four bytes hold nothing but the count, so the list must stay empty without entries being read
  // for it.
  none.Serialize(h);
  EXPECT_TRUE(none.gifList.empty());
}

// A result of 0 does not tell a failed parse from a real zero. Trailing letters, a leading space
// and a value beyond 32 bits all reject the whole text instead of giving a partial or clamped
// number.
TEST(SpriteGifConfig, IntParseTakesWholeIntegersOnly) {
  struct Case {
    const char* in;
    int32_t out;
  } cases[] = {{"17", 17}, {"-4", -4}, {"+8", 8}, {"", 0}, {"12a", 0}, {"a", 0}, {" 3", 0}, {"99999999999", 0}};
  for (auto c : cases) EXPECT_EQ(IntParse(c.in), c.out) << c.in;
}
