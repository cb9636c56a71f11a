// The title renderer: registry ids, the two batchers, camera tracking and scales, housekeeping,
// the state switches and when the command buffer is recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/core/Log.h"
#include "hud/HUDTitleRender.h"
#include "hud/UpdateManager.h"
#include "tests/hud/hud_scene_fixture.h"

namespace emberlyn {
namespace {

using testing::HudSceneTest;

// The renderer is a singleton, yet the tests count on finding it empty, with ids starting at 1, so
// its state must not carry over from one test to the next.
class TitleRender : public HudSceneTest {
 protected:
  HUDTitleRender& R() { return HUDTitleRender::Instance(); }
  // Looks for the renderer's own buffer by pointer among those on this camera event, so buffers
  // put there by others do not affect the answer.
  bool Attached() const {
    auto bufs = cam->GetCommandBuffers(engine::CameraEvent::AfterImageEffects);
    auto* mine = HUDTitleRender::Instance().commandBuffer();
    for (auto* b : bufs)
      if (b == mine) return true;
    return false;
  }
};

TEST_F(TitleRender, IdsStartAtOneAndAreNeverGivenAgain) {
  auto* a = Actor("a", {0, 0, 10});
  EXPECT_EQ(R().RegisterTitle(a, 0, false), 1);
  EXPECT_EQ(R().RegisterTitle(a, 0, false), 2);
  R().ReleaseTitle(2);
  EXPECT_EQ(R().GetTitle(2), nullptr);
  R().ReleaseTitle(2);   // already gone: nothing
  R().ReleaseTitle(77);  // never given: nothing
  // Id 2 is free again but is not reused, so an old id still held by a caller cannot reach a newer
  // title.
  EXPECT_EQ(R().RegisterTitle(a, 0, false), 3);
  EXPECT_EQ(R().titles().size(), 2u);
}

TEST_F(TitleRender, ARegistryEntryCarryingAnotherIdIsNotReleased) {
  const int32_t id = IconTitle(Actor("a", {0, 0, 10}));
  // The registry key and the title's own id now disagree, which is the mismatch ReleaseTitle must
  // detect. It then keeps the entry and logs one error.
  R().GetTitle(id)->m_nTitleID = 99;
  std::vector<std::string> errors;
  const uint64_t sub = engine::Debug::AddLogListener([&](engine::LogType type, const std::string& m) {
    if (type == engine::LogType::Error) errors.push_back(m);
  });
  R().ReleaseTitle(id);
  engine::Debug::RemoveLogListener(sub);
  EXPECT_NE(R().GetTitle(id), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "非法释放头顶");
}

TEST_F(TitleRender, MainTitleIsStaticOthersDynamicAndTheRendererJoinsTheLateListOnce) {
  const int32_t main = IconTitle(Actor("m", {0, 0, 10}), true);
  const int32_t other = IconTitle(Actor("o", {1, 0, 10}));
  EXPECT_EQ(R().GetTitle(main)->m_pBatcher, &R().m_StaticBatcher);
  EXPECT_EQ(R().GetTitle(other)->m_pBatcher, &R().m_DynamicBatcher);
  int entries = 0;
  // Counts the entries bound to this very renderer. Two titles were registered, but only one entry
  // may exist.
  for (const auto& e : UpdateManager::Instance()->lateList())
    if (e.func == UpdateManager::OnUpdate::Of<&HUDTitleRender::UpdateLogic>(&R())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(TitleRender, ScreenScaleIsTheLargerRatioTimesTheCameraFactor) {
  struct Case {
    int w, h;
    float scale;
  };
  // Registering a title puts the renderer on the late update list, so the frames below reach its
  // update.
  IconTitle(Actor("a", {0, 0, 10}));
  float z = 0;
  // The larger of the width and height ratios decides. Against 1920 x 1080 with 1.2, a 1280 x 1024
  // screen gives max(0.667, 0.948) x 1.2 = 1.13778, and 640 x 720 takes its height ratio, 0.667 x
  // 1.2 = 0.8.
  for (const Case& c :
       {Case{1920, 1080, 1.2f}, Case{1280, 1024, 1.13778f}, Case{1280, 720, 0.8f}, Case{640, 720, 0.8f}}) {
    engine::Screen::width = c.w;
    engine::Screen::height = c.h;
    cam->set_position({0, 0, z += 0.01f});  // a camera move re-reads the screen
    Frames(1);
    EXPECT_NEAR(HUDMesh::s_fCameraScaleX, c.scale, 1e-4) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(HUDMesh::s_fCameraScaleX, HUDMesh::s_fCameraScaleY);
  }
}

TEST_F(TitleRender, NumberScaleFollowsTheMainTitlesDistance) {
  HudSetting& s = HudSetting::Instance();
  s.CameraNearDist = 10;
  s.CameraFarDist = 50;
  s.m_fNumberScaleMin = 0.5f;
  s.m_fNumberScaleMax = 1;
  // At 30 the title is halfway between 10 and 50, so the value is halfway between 1 and 0.5, which
  // is 0.75, and the scale is its reciprocal.
  R().RegisterTitle(Actor("m", {0, 0, 30}), 0, true);
  Frames(1);
  EXPECT_NEAR(HUDMesh::s_fNumberScale, 1 / 0.75f, 1e-4);
  // A band of zero width never divides: past its end counts as far.
  s.CameraNearDist = s.CameraFarDist = 20;
  R().CaleNumberScale(cam->position());
  // The title at 30 lies past the band's end at 20, so the far value 0.5 applies: 1 / 0.5 = 2.
  EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale, 2);
  // A minimum of 0 would make the reciprocal infinite, and the scale has to stay finite even then.
  s.m_fNumberScaleMin = 0;
  R().CaleNumberScale(cam->position());
  EXPECT_TRUE(std::isfinite(HUDMesh::s_fNumberScale));
}

TEST_F(TitleRender, WithoutAMainTitleTheNumberScaleStays) {
  // The scale is static, so it is set to a known value before checking that nothing writes it.
  HUDMesh::s_fNumberScale = 1;
  IconTitle(Actor("a", {0, 0, 30}));
  Frames(2);
  EXPECT_FLOAT_EQ(HUDMesh::s_fNumberScale, 1);
}

TEST_F(TitleRender, StillTitlesMoveToTheStaticBatcherAtHousekeepingAndBackWhenTheyMove) {
  auto* go = Actor("a", {0, 0, 10});
  const int32_t id = IconTitle(go);
  HUDTitleInfo* t = R().GetTitle(id);
  Frames(1);
  ASSERT_EQ(t->m_pBatcher, &R().m_DynamicBatcher);
  // Housekeeping runs once the camera has been still for more than 2 s.
  const float start = engine::Time::time();
  // 1.5 s and 2.25 s lie on either side of the 2 s limit, with room for the length of a frame.
  RunUntilTime(start + 1.5f);
  EXPECT_EQ(t->m_pBatcher, &R().m_DynamicBatcher);
  RunUntilTime(start + 2.25f);
  EXPECT_EQ(t->m_pBatcher, &R().m_StaticBatcher);
  EXPECT_TRUE(t->m_bInitHUDMesh) << "a switched title goes into its new meshes at once";
  // It moves every frame now; the next housekeeping (2 s later) sends it back.
  const float moved = engine::Time::time();
  while (engine::Time::time() <= moved + 2.25f) {
    go->set_position({go->position().x + 0.01f, 0, 10});
    eng().Frame();
  }
  EXPECT_EQ(t->m_pBatcher, &R().m_DynamicBatcher);
}

TEST_F(TitleRender, TheMainTitleStaysStatic) {
  auto* go = Actor("m", {0, 0, 10});
  HUDTitleInfo* t = R().GetTitle(IconTitle(go, true));
  const float start = engine::Time::time();
  // The run is long enough for two housekeeping passes. An ordinary title moving in each frame
  // would be sent to the dynamic batcher by then.
  while (engine::Time::time() <= start + 4.5f) {
    go->set_position({go->position().x + 0.01f, 0, 10});
    eng().Frame();
  }
  EXPECT_EQ(t->m_pBatcher, &R().m_StaticBatcher);
}

TEST_F(TitleRender, TitlesOfDestroyedObjectsAreReleasedAtHousekeeping) {
  auto* go = Actor("a", {0, 0, 10});
  const int32_t id = IconTitle(go);
  Frames(2);
  // Taken while the title still holds its one icon quad, so the release has to raise the count by
  // exactly one.
  const int freeBefore = HUDVertex::FreeCount();
  engine::Object::DestroyImmediate(go);
  Frames(1);
  EXPECT_NE(R().GetTitle(id), nullptr) << "kept until the camera has been still long enough";
  RunUntilTime(engine::Time::time() + 2.2f);
  EXPECT_EQ(R().GetTitle(id), nullptr);
  EXPECT_EQ(HUDVertex::FreeCount(), freeBefore + 1);
}

TEST_F(TitleRender, MovingTitlesSortEveryEleventhUpdateFarthestFirst) {
  auto* near = Actor("near", {0, 0, 5});
  auto* far = Actor("far", {0.5f, 0, 20});
  IconTitle(near);
  IconTitle(far);
  Frames(1);  // the first update sorts: the far title first
  HUDTitleBatcher& dyn = R().m_DynamicBatcher;
  ASSERT_EQ(dyn.m_ValidTitles.size, 2);
  EXPECT_EQ(dyn.m_ValidTitles.buffer[0]->m_tf.get(), far);
  // Swap their depths while both keep moving: the order follows on the 11th update with movement.
  near->set_position({0, 0, 30});
  int frames = 0;
  // The limit of 20 ends the loop if the order never changes, and the frame count below then fails
  // instead of the test hanging.
  while (dyn.m_ValidTitles.buffer[0]->m_tf.get() == far && frames < 20) {
    // Both objects shift a little in each frame because only updates with movement count towards
    // the next sort.
    near->set_position({near->position().x + 0.01f, 0, 30});
    far->set_position({far->position().x + 0.01f, 0, 20});
    eng().Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 11);
  EXPECT_EQ(dyn.m_ValidTitles.buffer[0]->m_tf.get(), near);
  // After the rebuild the nearer title's quads come later in the shared mesh.
  HUDMesh* m = dyn.m_MeshRender.QueryMesh(mng->GetAtlasIDBySpriteID(Id("dot")));
  ASSERT_EQ(m->quads().size, 2);
  EXPECT_EQ(m->quads().buffer[0], R().GetTitle(1)->m_aSprite.buffer[0]) << "the far one (now 'near') first";
}

TEST_F(TitleRender, TheBufferIsRecordedOnlyWhenTheDrawnMeshesChange) {
  auto* go = Actor("a", {0, 0, 10});
  IconTitle(go);
  Frames(1);
  ASSERT_TRUE(Attached());
  ASSERT_EQ(R().commandBuffer()->draws().size(), 1u);
  // The baseline is taken after the first recording, so the checks below see only what later
  // changes cause.
  const int32_t after = R().recordings();
  // Moving the title or the camera refills meshes in place.
  for (int i = 0; i < 5; ++i) {
    go->set_position({0.1f * i, 0, 10});
    cam->set_position({0, 0.01f * i, 0});
    eng().Frame();
  }
  EXPECT_EQ(R().recordings(), after);
  // A second atlas's mesh becomes drawn: recorded again.
  AddAtlas("more", 32, 32);
  AddSprite("star", "more", engine::Rect(0, 0, 8, 8));
  CommitAtlases();
  IconTitle(Actor("b", {1, 0, 10}), false, "star");
  Frames(1);
  // The new mesh costs one recording, and the buffer then holds one draw for each of the two
  // atlases.
  EXPECT_EQ(R().recordings(), after + 1);
  EXPECT_EQ(R().commandBuffer()->draws().size(), 2u);
}

TEST_F(TitleRender, UiOpenAndDarkeningDetachTheBuffer) {
  IconTitle(Actor("a", {0, 0, 10}));
  Frames(1);
  ASSERT_TRUE(Attached());
  R().OnOpenUI();
  EXPECT_FALSE(Attached()) << "detached at once";
  Frames(3);
  EXPECT_FALSE(Attached());
  R().OnCloseUI();
  // Detaching happens inside the call, but attaching again waits for the next update, so a frame
  // must run first.
  Frames(1);
  EXPECT_TRUE(Attached());

  // Darkened for fTime + 1 seconds, then drawn again without OnEndScreenDark.
  const float start = engine::Time::time();
  // The darkening lasts 2 + 1 = 3 s: at 2.6 s the buffer must still be off, and at 3.35 s back on.
  R().OnStartScreenDark(2);
  EXPECT_FALSE(Attached());
  RunUntilTime(start + 2.6f);
  EXPECT_FALSE(Attached());
  RunUntilTime(start + 3.35f);
  EXPECT_TRUE(Attached());
}

TEST_F(TitleRender, HidingAllTitlesKeepsTheBubbles) {
  auto* go = Actor("a", {0, 0, 10});
  IconTitle(go);
  HudSetting::Instance().m_nTalkBk = Id("bk");
  HUDTalkRender::Instance().ShowTalk(go, "[5#dot]", 0, 10, 0);
  Frames(1);
  const size_t both = R().commandBuffer()->draws().size();
  ASSERT_GE(both, 2u);
  R().ShowAllTitle(false);
  Frames(1);
  ASSERT_TRUE(Attached());
  const auto& draws = R().commandBuffer()->draws();
  // The bubble has a mesh group of its own, so hiding the titles removes just the one mesh of the
  // icon title.
  EXPECT_EQ(draws.size(), both - 1);
  const HUDTalk* talk = HUDTalkRender::Instance().m_TalkList.at(0).get();
  for (const auto& d : draws) {
    // The count alone could hide a mix-up, so each remaining draw is traced back to a mesh of the
    // bubble.
    bool bubble = false;
    for (int32_t i = 0; i < talk->m_MeshRender.drawnMeshes().size; ++i)
      bubble = bubble || talk->m_MeshRender.drawnMeshes().buffer[i]->mesh() == d.mesh.get();
    EXPECT_TRUE(bubble);
  }
  R().ShowAllTitle(true);
  Frames(1);
  EXPECT_EQ(R().commandBuffer()->draws().size(), both);
}

TEST_F(TitleRender, TwoEntriesInOneFrameRunTheUpdateOnce) {
  IconTitle(Actor("a", {0, 0, 10}));
  Frames(1);
  const int32_t runs = R().baseUpdates();
  // UpdateLogic and OnUpdateCameara are two ways into the same update, and the second one in a
  // frame has to do nothing.
  R().OnUpdateCameara();  // the late list already ran it this frame
  R().UpdateLogic(0.1f);
  EXPECT_EQ(R().baseUpdates(), runs);
  Frames(1);
  EXPECT_EQ(R().baseUpdates(), runs + 1);
  // Re-entering the game clears the guard but still runs once a frame.
  R().OnEnterGame();
  R().UpdateLogic(0.1f);
  R().OnUpdateCameara();
  // One run came from the frame above and one from the two calls after OnEnterGame, which makes
  // two.
  EXPECT_EQ(R().baseUpdates(), runs + 2);
}

TEST_F(TitleRender, LeavingTheGameKeepsTitlesAndTheyComeBackStatic) {
  auto* go = Actor("a", {0, 0, 10});
  const int32_t id = IconTitle(go);
  Frames(1);
  R().OnLeaveGame();
  HUDTitleInfo* t = R().GetTitle(id);
  ASSERT_NE(t, nullptr);
  // Leaving takes the title out of its batcher but keeps its quads, so it can return without being
  // built again.
  EXPECT_EQ(t->m_pBatcher, nullptr);
  EXPECT_EQ(t->m_aSprite.size, 1);
  Frames(2);  // no HUD camera: nothing runs
  R().OnEnterGame();
  // The title was in the dynamic batcher before. On return it starts as static, and only movement
  // seen by housekeeping would send it back.
  EXPECT_EQ(t->m_pBatcher, &R().m_StaticBatcher);
  Frames(1);
  EXPECT_TRUE(Attached());
  EXPECT_TRUE(t->m_bInitHUDMesh);
}

TEST_F(TitleRender, ReleasingATitleWithoutABatcherIsSafe) {
  const int32_t id = IconTitle(Actor("a", {0, 0, 10}));
  Frames(1);
  R().OnLeaveGame();
  const int freeBefore = HUDVertex::FreeCount();
  // The title has no batcher at this point, so the release must skip that step and still return
  // the quad to the pool.
  R().ReleaseTitle(id);
  EXPECT_EQ(R().GetTitle(id), nullptr);
  EXPECT_EQ(HUDVertex::FreeCount(), freeBefore + 1);
  R().OnEnterGame();
  Frames(2);
  // Entering the game shares the registered titles out again, and the released one must not turn
  // up in either list.
  EXPECT_EQ(R().m_StaticBatcher.m_ValidTitles.size + R().m_DynamicBatcher.m_ValidTitles.size, 0);
}

TEST_F(TitleRender, WithoutACameraNothingIsUpdated) {
  // Only the mesh side is told that the game was left, so the renderer still holds its titles but
  // finds no camera to update with.
  HUDMesh::OnLeaveGame();
  auto* go = Actor("a", {0, 0, 10});
  const int32_t id = IconTitle(go);
  Frames(3);
  EXPECT_EQ(R().baseUpdates(), 0);
  EXPECT_FALSE(R().GetTitle(id)->m_bInitHUDMesh);
  HUDMesh::OnEnterGame();
  Frames(1);
  EXPECT_TRUE(R().GetTitle(id)->m_bInitHUDMesh);
  EXPECT_TRUE(Attached());
}

// The sort gives what the old one-swap-at-a-time order gave: farthest first, titles at the same
// distance in the order they had.
TEST_F(TitleRender, TheDepthSortIsStableFarthestFirst) {
  HUDTitleBatcher& dyn = R().m_DynamicBatcher;
  // Repeated distances show whether ties keep their order: 12 comes from indices 3 and 6, 9 from 1
  // and 4, 5 from 0, 2 and 7, and 1 from 5.
  const float dists[] = {5, 9, 5, 12, 9, 1, 12, 5};
  // The vector has its full size from the start, so the pointers given to the batcher below stay
  // valid.
  std::vector<HUDTitleInfo> titles(std::size(dists));
  for (size_t i = 0; i < titles.size(); ++i) {
    titles[i].m_fDistToCamera = dists[i];
    titles[i].m_nTitleID = static_cast<int32_t>(i);
    dyn.PushTitle(&titles[i]);
  }
  dyn.CompareTitleByDist();
  std::vector<int32_t> order;
  for (int32_t i = 0; i < dyn.m_ValidTitles.size; ++i) order.push_back(dyn.m_ValidTitles.buffer[i]->m_nTitleID);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 6, 1, 4, 0, 2, 7, 5}));
  EXPECT_TRUE(dyn.m_bRebuildMesh) << "titles moved to later slots";
  // The sort moves titles between slots, so each one's stored index has to be updated to match.
  for (int32_t i = 0; i < dyn.m_ValidTitles.size; ++i) EXPECT_EQ(dyn.m_ValidTitles.buffer[i]->m_nBatcherIndex, i);
  dyn.m_bRebuildMesh = false;
  dyn.CompareTitleByDist();
  EXPECT_FALSE(dyn.m_bRebuildMesh) << "a sorted list is left alone";
  // The batcher belongs to the singleton and holds pointers to these local titles, so they must be
  // taken out before the vector is destroyed.
  for (auto& t : titles) dyn.EraseTitle(&t);
}

// A transform that went non-finite (a broken animation, a division by zero in a script) would
// scatter the title's quads over the screen: the title is kept out of the meshes until its anchor
// is sound again, and the sort stays sound meanwhile.
TEST_F(TitleRender, NonFiniteAnchorsHideTheTitleUntilTheyAreSound) {
  auto* a = Actor("a", {0, 0, 10});
  auto* b = Actor("b", {1, 0, 12});
  IconTitle(a);
  IconTitle(b);
  Frames(1);
  HUDTitleInfo* t = R().GetTitle(1);
  ASSERT_TRUE(t->m_bInitHUDMesh);
  const engine::Vector2 good = t->m_vScreenPos;
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // A different axis goes bad in each round, once with NaN and twice with an infinity, as a check
  // for NaN alone would let the infinities through.
  for (engine::Vector3 bad : {engine::Vector3{nan, 0, 10}, engine::Vector3{0, inf, 10}, engine::Vector3{0, 0, -inf}}) {
    a->set_position(bad);
    // Sorts come at every 11th update with movement, so 12 frames include one while the bad anchor
    // is present.
    Frames(12);  // past a sort
    EXPECT_FALSE(t->m_bInitHUDMesh);
    EXPECT_TRUE(t->m_bBadAnchor);
    EXPECT_EQ(t->m_vScreenPos.x, good.x) << "the last sound point is kept";
    EXPECT_TRUE(std::isfinite(t->m_fScale));
    EXPECT_TRUE(R().GetTitle(2)->m_bInitHUDMesh) << "the other title still draws";
    for (int32_t i = 0; i < t->m_aSprite.size; ++i) EXPECT_EQ(t->m_aSprite.buffer[i]->hudMesh, nullptr);
  }
  a->set_position({0, 0, 10});
  // One frame is enough to bring the title back, with no new registration or push. The object is
  // at its old place, so the screen point matches the one saved at the start.
  Frames(1);
  EXPECT_TRUE(t->m_bInitHUDMesh);
  EXPECT_FALSE(t->m_bBadAnchor);
  EXPECT_FLOAT_EQ(t->m_vScreenPos.x, good.x);
}

}  // namespace
}  // namespace emberlyn
