// Per-frame cost of the HUD titles: 2,000 titles of three rows (a name with a shadow, an icon
// row, a half-filled nine-slice bar) batched into meshes, when the camera moves (every anchor
// moves on screen, every mesh is rebuilt) and when nothing changed (nothing may be rebuilt or
// uploaded). Each is given as a ratio to a plain loop writing the same number of vertices into a
// flat array, run next to every frame (time_vs_plain_loop: our time over the loop's, lower is
// better).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/font/Font.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDMesh.h"
#include "hud/HUDRender.h"
#include "hud/HUDTitleInfo.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "bench/hud_bench_scene.h"
#include "bench/hud_plain_loop.h"

namespace {
using emberlyn::bench::PairWithPlainLoop;

using namespace emberlyn;

constexpr int kTitles = 2000;

class HudScene {
 public:
  HudScene() {
    mng_ = bench::FreshHudAtlas(256, 128);
    Sprite("icon_a", {0, 0, 20, 20}, {});
    Sprite("icon_b", {20, 0, 20, 20}, {});
    Sprite("bar", {0, 40, 40, 10}, {6, 43, 28, 4});
    Sprite("bar_bg", {0, 60, 44, 14}, {});
    mng_->MakeSpriteAtlasID();
    mng_->m_bInitCfg = true;
    mng_->n_nObjNumb = mng_->GetAllSpriteNumb() + mng_->GetAllAtlasNumb() + 10;

    font_ = bench::UseBenchHudFont();

    cam_ = bench::EnterHudGame();

    const HudTitleAttribute name = bench::BenchRowAttribute(true);
    const HudTitleAttribute icons = bench::BenchRowAttribute(false);
    titles_.reserve(kTitles);
    for (int i = 0; i < kTitles; ++i) {
      auto* go = engine::GameObject::Create("npc");
      go->set_position({static_cast<float>(i % 50) - 25, 0, 10 + static_cast<float>(i / 50)});
      auto t = std::make_unique<HUDTitleInfo>();
      t->m_tf = go;
      t->BeginTitle();
      t->PushText("勇者" + std::to_string(i % 100), name);
      t->EndTitle();
      t->BeginTitle();
      t->PushText("[5#icon_a][5#icon_b]", icons);
      t->EndTitle();
      t->BeginTitle();
      const int32_t bar = t->PushBlood(104, 14, "bar_bg", 100, 10, "bar", icons);
      t->SetBloodProgress(bar, 0.5f);
      t->EndTitle();
      for (int32_t q = 0; q < t->m_aSprite.size; ++q) {
        HUDVertex* v = t->m_aSprite.buffer[q];
        HUDMesh* m = v->AtlasID == 0 ? group_.FontMesh() : group_.QueryMesh(v->AtlasID);
        v->hudMesh = m;
        m->PushHUDVertex(v);
        ++quads_;
      }
      t->m_bInitHUDMesh = true;
      titles_.push_back(std::move(t));
    }
    Frame(true);
  }
  ~HudScene() {
    for (auto& t : titles_) t->Clear();
    titles_.clear();
    group_.Release();
    HUDMesh::OnLeaveGame();
    HUDTitleBase::s_pFont.reset();
    CAtlasMng::ResetForTests();
    engine::Engine::Reset();
  }

  // The title renderer's late update: positions, refill of the changed meshes, re-recording when
  // the set of meshes changed.
  void Frame(bool cameraMoved) {
    const engine::Vector3 camPos = cam_->position();
    for (auto& t : titles_) t->ApplyMove(cameraMoved, camPos);
    group_.FillMesh();
    if (group_.meshSetChanged()) {
      cb_.Clear();
      group_.RenderTo(&cb_);
    }
  }
  void MoveCamera(float x) { cam_->set_position({x, 0, 0}); }
  int uploads() const {
    int n = 0;
    for (int32_t i = 0; i < group_.allMeshes().size; ++i)
      if (const engine::Mesh* m = group_.allMeshes().buffer[i]->mesh()) n += m->uploadCount();
    return n;
  }
  int vertices() const { return quads_ * 4; }

 private:
  void Sprite(const std::string& name, engine::Rect outer, engine::Rect inner) {
    bench::AddBenchSprite(mng_, name, outer, inner);
  }
  CAtlasMng* mng_ = nullptr;
  std::unique_ptr<engine::Font> font_;
  engine::Camera* cam_ = nullptr;
  HUDRender group_;
  engine::CommandBuffer cb_;
  std::vector<std::unique_ptr<HUDTitleInfo>> titles_;
  int quads_ = 0;
};

void BM_HudTitlesCameraMoves(benchmark::State& state) {
  HudScene scene;
  float x = 0;
  PairWithPlainLoop(state, scene.vertices(), [&] {
    x += 0.01f;
    scene.MoveCamera(x);
    scene.Frame(true);
  });
  state.SetItemsProcessed(state.iterations() * kTitles);
}

void BM_HudTitlesNothingChanged(benchmark::State& state) {
  HudScene scene;
  const int uploadsBefore = scene.uploads();
  PairWithPlainLoop(state, scene.vertices(), [&] { scene.Frame(false); });
  const int uploads = scene.uploads() - uploadsBefore;
  state.counters["uploads"] = uploads;
  state.SetItemsProcessed(state.iterations() * kTitles);
  if (uploads != 0) state.SkipWithError("a frame with nothing changed uploaded a mesh");
}

BENCHMARK(BM_HudTitlesCameraMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudTitlesNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
