/*
 * Tests the path from a quad to a draw call. A quad comes from a shared pool and is pushed into a
 * mesh, UpdateLogic turns the quads of a dirty mesh into vertex streams and an index list, and
 * HUDRender's FillMesh and RenderTo put the meshes in use into a command buffer. Many tests change
 * quads directly, and the engine mesh follows only when UpdateLogic runs on a mesh marked dirty.
 * The pool outlives a single mesh, so the fixture gives back the quads it tracks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Invoke.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDMesh.h"
#include "hud/HUDRender.h"
#include "hud/HUDVertex.h"
#include "tests/hud/hud_fixture.h"

namespace emberlyn {
namespace {

using engine::Color32;
using engine::Vector2;

class HudMeshTest : public testing::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // This atlas is not square, so mixing up its width and height gives wrong coordinates; "uv"
    // holds coordinates that are used as they stand.
    AddAtlas("ui", 256, 128);
    AddAtlas("uv", 64, 64, /*texCoords=*/true);
    AddSprite("flag", "ui", {0, 0, 32, 16});
    AddSprite("odd", "ui", {40, 0, 10.4f, 6.6f});
    AddSprite("stored", "uv", {0.25f, 0.5f, 0.25f, 0.5f});
    CommitAtlases();
  }
  // A quad of the given corners, placed in mesh m.
  HUDVertex* Quad(HUDMesh& m, float w = 10, float h = 20) {
    HUDVertex* v = HUDVertex::QueryVertex();
    // Corner y grows downwards: the U corners lie at 0 and the D corners at h. The placing fields
    // are all set here, so the results do not depend on what a reused quad carries.
    v->vecRU = {w, 0};
    v->vecRD = {w, h};
    v->vecLD = {0, h};
    v->vecLU = {0, 0};
    v->Offset = {0, 0};
    v->Move = {0, 0};
    v->Scale = 1;
    v->hudMesh = &m;
    m.PushHUDVertex(v);
    quads.push_back(v);
    return v;
  }
  // The meshes are locals of the tests or belong to local groups and are gone by now, so each quad
  // drops its mesh pointer before it goes back to the pool.
  void TearDown() override {
    for (HUDVertex* v : quads) {
      v->hudMesh = nullptr;
      HUDVertex::ReleaseVertex(v);
    }
    HudTest::TearDown();
  }
  std::vector<HUDVertex*> quads;
};

TEST_F(HudMeshTest, QuadsKeepTheirIdsAcrossReuse) {
  HUDVertex* a = HUDVertex::QueryVertex();
  const int32_t id = a->ID();
  EXPECT_EQ(id, HUDVertex::LastID());
  HUDVertex::ReleaseVertex(a);
  const int32_t free = HUDVertex::FreeCount();
  HUDVertex* again = HUDVertex::QueryVertex();
  // The free list gives back the quad released last, with the id it had before.
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->ID(), id);
  EXPECT_EQ(HUDVertex::FreeCount(), free - 1);
  EXPECT_EQ(again->m_pNext, nullptr);
  // Drain the free list: the next new quad takes the next id.
  std::vector<HUDVertex*> held{again};
  while (HUDVertex::FreeCount() > 0) held.push_back(HUDVertex::QueryVertex());
  HUDVertex* fresh = HUDVertex::QueryVertex();
  EXPECT_EQ(fresh->ID(), HUDVertex::LastID());
  EXPECT_GT(fresh->ID(), id);
  held.push_back(fresh);
  for (HUDVertex* v : held) HUDVertex::ReleaseVertex(v);
  HUDVertex::ReleaseVertex(nullptr);  // nothing
}

// A fresh world starts the quad pool over, whatever an earlier world left made or free; a quad that
// the old world still held stays usable memory.
TEST_F(HudMeshTest, TheEngineResetStartsThePoolOver) {
  std::vector<HUDVertex*> made;
  for (int i = 0; i < 300; ++i) made.push_back(HUDVertex::QueryVertex());
  for (size_t i = 1; i < made.size(); ++i) HUDVertex::ReleaseVertex(made[i]);
  HUDVertex* held = made[0];  // never given back
  engine::Engine::Reset();
  EXPECT_EQ(HUDVertex::FreeCount(), 0);
  EXPECT_EQ(HUDVertex::LastID(), 0);
  HUDVertex* first = HUDVertex::QueryVertex();
  EXPECT_EQ(first->ID(), 1);
  held->SpriteID = 7;  // still ours to touch
  HUDVertex::ReleaseVertex(first);
  HUDVertex::ReleaseVertex(held);
  engine::Engine::Reset();
  EXPECT_EQ(HUDVertex::FreeCount(), 0);
  EXPECT_EQ(HUDVertex::QueryVertex()->ID(), 1);
}

TEST_F(HudMeshTest, SpriteQuadsMapPixelRectanglesToTextureCoordinates) {
  HUDVertex* v = HUDVertex::QueryVertex();
  quads.push_back(v);
  v->SpriteID = Id("flag");
  v->InitSprite(0, 0);
  EXPECT_EQ(v->AtlasID, mng->AtlasNameToID("ui"));
  EXPECT_EQ(v->width, 32);
  EXPECT_EQ(v->height, 16);
  EXPECT_FLOAT_EQ(v->uvLU.x, 0);
  // 32 of 256 pixels across is 0.125. The rectangle starts at the top of the atlas while v runs
  // upwards, so its 16 of 128 rows reach from 0.875 to 1; LU takes the lower value and LD the
  // upper.
  EXPECT_FLOAT_EQ(v->uvRU.x, 0.125f);
  EXPECT_FLOAT_EQ(v->uvLU.y, 0.875f);
  EXPECT_FLOAT_EQ(v->uvLD.y, 1);
  EXPECT_EQ(v->vecRD.x, 32);
  EXPECT_EQ(v->vecRD.y, 16);
  EXPECT_EQ(v->clrLD, (Color32{255, 255, 255, 255}));
  // Own size, rounded to whole pixels, for sizes 0 or below; a given size wins.
  v->SpriteID = Id("odd");
  // -4 and 0 both ask for the sprite's own size, so 10.4 by 6.6 becomes 10 by 7.
  v->InitSprite(-4, 0);
  EXPECT_EQ(v->width, 10);
  EXPECT_EQ(v->height, 7);
  v->InitSprite(20, 30);
  EXPECT_EQ(v->width, 20);
  EXPECT_EQ(v->height, 30);
  // A texture-coordinate atlas is used as stored.
  v->SpriteID = Id("stored");
  v->InitSprite(0, 0);
  EXPECT_FLOAT_EQ(v->uvLU.x, 0.25f);
  EXPECT_FLOAT_EQ(v->uvLD.y, 1.0f);
  // Unknown ids show the manager's default sprite (atlas 0).
  v->SpriteID = 999;
  v->InitSprite(0, 0);
  EXPECT_EQ(v->AtlasID, 0);
  // With a texture width of 0 there is nothing to divide by, so the rectangle comes back
  // unchanged.
  const engine::Rect same = HUDVertex::ConvertToTexCoords({1, 2, 3, 4}, 0, 128);
  EXPECT_FLOAT_EQ(same.x, 1);
  EXPECT_FLOAT_EQ(same.height, 4);
}

TEST_F(HudMeshTest, GlyphWidth) {
  struct Case {
    int minX, maxX, glyphWidth, expected;
  };
  // The rows fit the larger of glyphWidth and maxX plus the absolute value of minX. The first two
  // give 7 + 1 = 8 for either sign of minX; in the last, 5 + 2 = 7 loses to 9.
  const Case cases[] = {{-1, 7, 6, 8}, {1, 7, 5, 8}, {0, 6, 6, 6}, {2, 5, 9, 9}};
  for (const Case& c : cases) {
    engine::CharacterInfo ci;
    ci.minX = c.minX;
    ci.maxX = c.maxX;
    ci.glyphWidth = c.glyphWidth;
    EXPECT_EQ(HUDVertex::GetCharWidth(ci), c.expected) << c.minX << " " << c.maxX << " " << c.glyphWidth;
  }
}

TEST_F(HudMeshTest, VertexPairingOffsetsAndIndexOrder) {
  HUDMesh m;
  m.SetAtlasID(mng->AtlasNameToID("ui"));
  HUDVertex* v = Quad(m);
  v->Offset = {5, 0};
  v->Scale = 2;
  v->Move = {1, 1};
  v->WorldPos = {1, 2, 3};
  v->uvRU = {1, 0};
  v->uvRD = {1, 1};
  v->uvLD = {0, 1};
  v->uvLU = {0, 0};
  v->clrRD = {1, 0, 0, 255};
  v->clrRU = {2, 0, 0, 255};
  v->clrLU = {3, 0, 0, 255};
  v->clrLD = {4, 0, 0, 255};
  m.UpdateLogic();
  const engine::Mesh* mesh = m.mesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->name(), "hud_mesh");
  EXPECT_TRUE(mesh->isDynamic());
  EXPECT_EQ(mesh->hideFlags, 52);
  ASSERT_EQ(mesh->vertexCount(), 4);
  // k: corner, uv, colour.
  const Vector2 offsets[4] = {{25, 1}, {25, 33}, {9, 33}, {9, 1}};  // (corner + offset) x 1.6 + move
  const Vector2 uvs[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  // Colours are not paired by corner name: slot 0 has the RU corner and uv but clrRD, and slot 2
  // has the LD corner but clrLU. Each red value tags one colour field, so a changed pairing is
  // caught.
  const uint8_t reds[4] = {1, 2, 3, 4};  // clrRD, clrRU, clrLU, clrLD
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(mesh->uv2()[k].x, offsets[k].x, 1e-4);
    EXPECT_NEAR(mesh->uv2()[k].y, offsets[k].y, 1e-4);
    EXPECT_EQ(mesh->uv()[k].x, uvs[k].x);
    EXPECT_EQ(mesh->uv()[k].y, uvs[k].y);
    EXPECT_EQ(mesh->colors32()[k].r, reds[k]);
    EXPECT_EQ(mesh->vertices()[k].z, 3);
  }
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

TEST_F(HudMeshTest, ShrinkingKeepsTheCapacityAndTheIndexListGrowingRebuildsIt) {
  HUDMesh m;
  m.SetAtlasID(mng->AtlasNameToID("ui"));
  // The widths run from 10 to 14, so the third quad's right corners differ from those of the
  // erased quads and the collapse can be seen.
  for (int i = 0; i < 5; ++i) Quad(m, 10.0f + i);
  m.UpdateLogic();
  ASSERT_EQ(m.mesh()->vertexCount(), 20);
  ASSERT_EQ(m.mesh()->triangles().size(), 30u);
  // 5 -> 3 quads: still 20 vertices, the tail collapses onto vertex 11, indices untouched.
  m.EraseHUDVertex(quads[4]);
  m.EraseHUDVertex(quads[3]);
  m.UpdateLogic();
  EXPECT_EQ(m.SpriteNumb(), 3);
  const engine::Mesh* mesh = m.mesh();
  ASSERT_EQ(mesh->vertexCount(), 20);
  // Three quads fill vertices 0 to 11. The rest repeat vertex 11, so the old indices still point
  // at existing vertices but their triangles have no area.
  for (int k = 12; k < 20; ++k) {
    EXPECT_EQ(mesh->uv2()[k].x, mesh->uv2()[11].x);
    EXPECT_EQ(mesh->uv2()[k].y, mesh->uv2()[11].y);
  }
  EXPECT_EQ(m.indices().size, 30);
  EXPECT_EQ(mesh->triangles().size(), 30u);
  // 3 -> 6 quads: capacity 24, 36 indices in the quad order o, o+1, o+2, o+2, o+3, o.
  for (int i = 0; i < 3; ++i) Quad(m);
  m.UpdateLogic();
  EXPECT_EQ(m.mesh()->vertexCount(), 24);
  ASSERT_EQ(m.mesh()->triangles().size(), 36u);
  for (int q = 0; q < 6; ++q) {
    const int o = 4 * q;
    const std::vector<int> six(m.mesh()->triangles().begin() + 6 * q, m.mesh()->triangles().begin() + 6 * q + 6);
    EXPECT_EQ(six, (std::vector<int>{o, o + 1, o + 2, o + 2, o + 3, o}));
  }
}

TEST_F(HudMeshTest, NothingChangedMeansNoRebuildAndNoUpload) {
  HUDMesh m;
  m.SetAtlasID(mng->AtlasNameToID("ui"));
  Quad(m);
  m.UpdateLogic();
  const int uploads = m.mesh()->uploadCount();
  m.UpdateLogic();
  EXPECT_FALSE(m.IsDirty());
  EXPECT_EQ(m.mesh()->uploadCount(), uploads);
}

TEST_F(HudMeshTest, ARefillWritesTheStreamsOnlyAndBoundsTheAnchors) {
  HUDMesh m;
  m.SetAtlasID(mng->AtlasNameToID("ui"));
  HUDVertex* a = Quad(m);
  HUDVertex* b = Quad(m);
  a->WorldPos = {-2, 1, 5};
  b->WorldPos = {3, -4, 9};
  m.UpdateLogic();
  const engine::Mesh* mesh = m.mesh();
  // Bounds are taken per axis over the anchors: the smaller of -2 and 3, of 1 and -4, of 5 and 9.
  // The corner offsets do not widen them.
  EXPECT_EQ(mesh->bounds().min(), engine::Vector3(-2, -4, 5));
  EXPECT_EQ(mesh->bounds().max(), engine::Vector3(3, 1, 9));
  // Quads moved, count kept: the four vertex streams go up again, the index list does not, and
  // the bounds follow the anchors.
  const int uploads = mesh->uploadCount();
  const std::vector<int> indices = mesh->triangles();
  a->WorldPos = {0, 0, 1};
  b->WorldPos = {1, 2, 3};
  a->Move = {4, 0};
  // The quads were written to directly, so the mesh has to be told; without this mark UpdateLogic
  // would leave the old streams in place.
  m.VertexDirty();
  m.UpdateLogic();
  EXPECT_EQ(mesh->uploadCount(), uploads + 4);
  EXPECT_EQ(mesh->triangles(), indices);
  EXPECT_EQ(mesh->vertices()[0], engine::Vector3(0, 0, 1));
  EXPECT_EQ(mesh->vertices()[7], engine::Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(mesh->uv2()[0].x, 10 * HUDMesh::s_fCameraScaleX + 4);
  EXPECT_EQ(mesh->bounds().min(), engine::Vector3(0, 0, 1));
  EXPECT_EQ(mesh->bounds().max(), engine::Vector3(1, 2, 3));
  // With every quad gone the streams keep their length and collapse onto one empty point.
  m.FastClearVertex();
  m.UpdateLogic();
  EXPECT_EQ(mesh->vertexCount(), 8);
  EXPECT_EQ(mesh->vertices()[5], engine::Vector3(0, 0, 0));
  EXPECT_EQ(mesh->bounds().size(), engine::Vector3(0, 0, 0));
}

TEST_F(HudMeshTest, AnEmptyFirstRebuildLeavesAValidEmptyMesh) {
  HUDMesh m;
  m.VertexDirty();
  m.UpdateLogic();
  ASSERT_NE(m.mesh(), nullptr);
  EXPECT_EQ(m.mesh()->vertexCount(), 0);
  EXPECT_TRUE(m.mesh()->triangles().empty());
  EXPECT_EQ(m.indices().size, 0);
  // Grows normally afterwards.
  Quad(m);
  m.UpdateLogic();
  EXPECT_EQ(m.mesh()->triangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

TEST_F(HudMeshTest, ErasingFindsAQuadWhoseSlotHintIsStale) {
  HUDMesh m;
  HUDVertex* a = Quad(m);
  HUDVertex* b = Quad(m);
  HUDVertex* c = Quad(m);
  // m_hudVertexIndex is only a hint. The erase must notice that slot 0 holds another quad and find
  // b elsewhere; following the hint blindly would remove a.
  b->m_hudVertexIndex = 0;  // stale: slot 0 holds a
  m.EraseHUDVertex(b);
  EXPECT_EQ(m.quads().buffer[0], a);
  // The erase leaves a hole. UpdateLogic later closes it, keeps the order and rewrites the hint,
  // so c moves from slot 2 to slot 1.
  EXPECT_EQ(m.quads().buffer[1], nullptr);
  EXPECT_TRUE(m.IsDirty());
  m.UpdateLogic();
  ASSERT_EQ(m.SpriteNumb(), 2);
  EXPECT_EQ(m.quads().buffer[1], c);  // order kept
  EXPECT_EQ(c->m_hudVertexIndex, 1);
  HUDVertex* stranger = HUDVertex::QueryVertex();
  quads.push_back(stranger);
  m.EraseHUDVertex(stranger);  // not in the mesh: nothing
  EXPECT_FALSE(m.IsDirty());
}

TEST_F(HudMeshTest, AtlasMaterialAndReverseY) {
  struct Case {
    engine::RuntimePlatform platform;
    float reverseY;
  };
  for (const Case c : {Case{engine::RuntimePlatform::Android, 1}, Case{engine::RuntimePlatform::IPhonePlayer, -1}}) {
    engine::Application::SetPlatform(c.platform);
    HUDMesh m;
    m.SetAtlasID(mng->AtlasNameToID("ui"));
    ASSERT_NE(m.material(), nullptr);
    EXPECT_EQ(m.material()->shader(), engine::Shader::Find("Unlit/HUDSprite"));
    EXPECT_TRUE(m.holdsAtlasReference());
    // Alpha from the companion texture only when the atlas has one.
    UITexAtlas* atlas = mng->GetAtlasByID(m.AtlasID());
    EXPECT_FALSE(m.material()->IsKeywordEnabled("MAIN_ALPHA_ON"));
    engine::Texture2D alpha(2, 2);
    atlas->m_MainAlpha = &alpha;
    // Runs the load callback by hand, so the mesh reads the changed atlas into its material.
    m.OnLoadHudAtlas();
    EXPECT_TRUE(m.material()->IsKeywordEnabled("MAIN_ALPHA_ON"));
    EXPECT_EQ(m.material()->GetTexture("_MainAlpha"), &alpha);
    // The atlas outlives the local texture, so the link is cleared before the loop body ends.
    atlas->m_MainAlpha.reset();
    EXPECT_FLOAT_EQ(m.material()->GetFloat("_ReverseY", 0), c.reverseY);
    EXPECT_EQ(HUDMesh::GetReserveY(), c.reverseY);
    UIFont* f = UseHudFont();
    HUDMesh fm;
    fm.SetFont(f);
    EXPECT_EQ(fm.material()->shader(), engine::Shader::Find("Unlit/HUDFont"));
    EXPECT_FLOAT_EQ(fm.material()->GetFloat("_ReverseY", 0), c.reverseY);
  }
}

TEST_F(HudMeshTest, TheHudCameraIsTheTaggedMainCameraBetweenEnterAndLeave) {
  auto* go = engine::GameObject::Create("Main Camera");
  go->tag = engine::Camera::kMainCameraTag;
  auto* cam = go->AddComponent<engine::Camera>();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);  // not entered yet
  HUDMesh::OnEnterGame();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), cam);
  HUDMesh::OnLeaveGame();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);
  go->tag = "Untagged";
  HUDMesh::OnEnterGame();
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);
  // A lost camera is looked up again.
  go->tag = engine::Camera::kMainCameraTag;
  // Entering without a tagged camera does not end the search: while no camera is held, the lookup
  // tries the tag again, so one tagged later is picked up.
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), cam);
  engine::Object::DestroyImmediate(go);
  EXPECT_EQ(HUDMesh::GetHUDMainCamera(), nullptr);
}

class HudRenderTest : public HudMeshTest {};

TEST_F(HudRenderTest, AtlasMeshesDrawFirstAndTheFontMeshLast) {
  UseHudFont();
  HUDRender group;
  // The font mesh is asked for first and still drawn last, so the draw order does not follow the
  // order of requests.
  HUDMesh* font = group.FontMesh();
  HUDMesh* ui = group.QueryMesh(mng->AtlasNameToID("ui"));
  HUDMesh* uv = group.QueryMesh(mng->AtlasNameToID("uv"));
  EXPECT_EQ(group.QueryMesh(mng->AtlasNameToID("ui")), ui);
  EXPECT_EQ(group.FontMesh(), font);
  for (HUDMesh* m : {font, ui, uv}) Quad(*m);
  EXPECT_TRUE(group.meshSetChanged());
  group.FillMesh();
  engine::CommandBuffer cb;
  group.RenderTo(&cb);
  EXPECT_FALSE(group.meshSetChanged());
  ASSERT_EQ(cb.draws().size(), 3u);
  EXPECT_EQ(cb.draws()[0].mesh.get(), ui->mesh());
  EXPECT_EQ(cb.draws()[1].mesh.get(), uv->mesh());
  EXPECT_EQ(cb.draws()[2].mesh.get(), font->mesh());
  EXPECT_EQ(cb.draws()[2].material.get(), font->material());
}

TEST_F(HudRenderTest, AnEmptiedMeshLeavesTheDrawnListAndComesBackWithANewAtlasReference) {
  const int32_t atlasId = mng->AtlasNameToID("ui");
  UITexAtlas* atlas = mng->GetAtlasByID(atlasId);
  HUDRender group;
  HUDMesh* ui = group.QueryMesh(atlasId);
  HUDVertex* v = Quad(*ui);
  group.FillMesh();
  engine::CommandBuffer cb;
  group.RenderTo(&cb);
  // Read while the mesh is in use, so the count includes the reference that the mesh holds.
  const int refs = atlas->m_nRef;
  ui->EraseHUDVertex(v);
  group.FillMesh();
  EXPECT_TRUE(group.meshSetChanged());
  EXPECT_EQ(group.drawnMeshes().size, 0);
  EXPECT_EQ(atlas->m_nRef, refs - 1);  // its reference went with it
  cb.Clear();
  group.RenderTo(&cb);
  EXPECT_TRUE(cb.draws().empty());
  EXPECT_EQ(group.QueryMesh(atlasId), ui);  // the same mesh, reused
  EXPECT_EQ(atlas->m_nRef, refs);
  EXPECT_EQ(group.allMeshes().size, 1);
}

TEST_F(HudRenderTest, AReleasedMeshIsNotReachedByItsAtlasCallback) {
  const int32_t atlasId = mng->AtlasNameToID("ui");
  UITexAtlas* atlas = mng->GetAtlasByID(atlasId);
  {
    HUDRender group;
    HUDMesh* ui = group.QueryMesh(atlasId);
    Quad(*ui);
    // The group and its mesh end at the closing brace while the quad lives on in quads, so the
    // pointer is dropped first.
    quads.back()->hudMesh = nullptr;
  }
  // The texture load finishing now calls the callbacks queued by the freed mesh.
  auto callbacks = atlas->m_lpOnLoadAtlas;
  // With an empty list the loop below would run nothing and prove nothing.
  ASSERT_FALSE(callbacks.empty());
  // The loop runs over a copy, so it stays valid if a callback changes the atlas's own list.
  // Getting through it without reaching the freed mesh is the whole check.
  for (auto& cb : callbacks) engine::SafeInvoke(cb);
  SUCCEED();
}

}  // namespace
}  // namespace emberlyn
