// Per-frame cost of the whole HUD late update through the title and number renderers, in engine
// frames: 2,000 titles of three rows (a name with a shadow, two icons, a half-filled nine-slice bar)
// and 500 live floating numbers hung on the first 500 title anchors, with every anchor moving each
// frame (every title and number refills) and with nothing moving (nothing may be uploaded:
// uploads_per_frame must be 0). Given as time_vs_plain_loop: the frame's time over a plain loop
// writing the same vertices (position, uv, uv2, colour) into a kept array, run next to every frame,
// the two taking turns to go first.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "bench/hud_bench_scene.h"
#include "bench/hud_plain_loop.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/font/Font.h"
#include "engine/math/AnimationCurve.h"
#include "engine/render/Camera.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTitleRender.h"
#include "hud/HUDTitleBase.h"
#include "hud/HudSetting.h"
#include "hud/UIFont.h"
#include "hud/UIAssetLoader.h"

namespace {

using namespace emberlyn;

// Builds titles and numbers through the singleton renderers and drives them with Engine::Frame, so
// the measured time is that of a whole engine frame. The moving benchmark shifts the camera before
// each frame. The still one first calls Settle, then compares upload totals across the title
// batchers and the number renderer. Both pass their elapsed time to Report, which times the plain
// loop for the same vertices and iterations. Quads are counted once while the scene is built, so
// the vertex figure stays fixed during a run.
constexpr int kTitles = 2000;
constexpr int kNumbers = 500;

class RenderScene {
 public:
  RenderScene() {
    engine::Debug::SetConsoleOutput(false);  // the bench atlas has no files to load
    CAtlasMng* mng = bench::FreshHudAtlas(512, 128);
    auto sprite = [&](const std::string& name, engine::Rect outer, engine::Rect inner) {
      bench::AddBenchSprite(mng, name, outer, inner);
    };
    sprite("icon_a", {0, 0, 20, 20}, {});
    sprite("icon_b", {20, 0, 20, 20}, {});
    sprite("bar", {0, 40, 40, 10}, {6, 43, 28, 4});
    sprite("bar_bg", {0, 60, 44, 14}, {});
    for (int d = 0; d < 10; ++d) sprite("n_" + std::to_string(d), {100.0f + d * 16, 0, 16, 20}, {});
    sprite("n_-", {260, 0, 16, 20}, {});
    mng->MakeSpriteAtlasID();
    mng->m_bInitCfg = true;
    mng->n_nObjNumb = mng->GetAllSpriteNumb() + mng->GetAllAtlasNumb() + 10;

    font_ = bench::UseBenchHudFont();

    HudSetting& s = HudSetting::Instance();
    for (int kind = 0; kind < kHudNumberKinds; ++kind) {
      auto ns = std::make_shared<HUDNumberSetting>();
      ns->NumberPrefix = "n_";
      s.NumberSettingMap[kind] = ns;
      HudAnimAttibute& a = s.NumberAttibute[static_cast<size_t>(kind)];
      a.AlphaCurve = engine::AnimationCurve::Constant(0, 1, 1);
      a.ScaleCurve = engine::AnimationCurve::Constant(0, 1, 1);
      a.MoveCurve = engine::AnimationCurve::Constant(0, 1, 20);
      a.AlignType = HUDAlignType::align_center;
    }
    bench::EnterHudGame();

    HUDTitleRender& r = HUDTitleRender::Instance();
    const HudTitleAttribute name = bench::BenchRowAttribute(true);
    const HudTitleAttribute plain = bench::BenchRowAttribute(false);
    for (int i = 0; i < kTitles; ++i) {
      auto* go = engine::GameObject::Create("t");
      go->set_position(Home(i));
      HUDTitleInfo* t = r.GetTitle(r.RegisterTitle(go, 0, i == 0));
      t->BeginTitle();
      t->PushText("勇者" + std::to_string(i % 100), name);
      t->EndTitle();
      t->BeginTitle();
      t->PushText("[5#icon_a][5#icon_b]", plain);
      t->EndTitle();
      t->BeginTitle();
      t->SetBloodProgress(t->PushBlood(104, 14, "bar_bg", 100, 10, "bar", plain), 0.5f);
      t->EndTitle();
      quads_ += t->m_aSprite.size;
      anchors_.push_back(go);
    }
    HUDNumberRender& n = HUDNumberRender::Instance();
    for (int i = 0; i < kNumbers; ++i)
      n.AddHudNumber(anchors_[static_cast<size_t>(i)], 4, true, -12345, false, false, false);
    n.m_fDurationTime = 1e9f;  // alive for the whole run
    for (HUDNumberEntry* e : n.liveEntries()) quads_ += e->m_aSprite.size;
    for (int i = 0; i < 3; ++i) engine::Engine::Get().Frame();
  }
  ~RenderScene() {
    HUDTitleBase::s_pFont.reset();
    engine::Engine::Reset();
  }

  // Still long enough for housekeeping to have sent every title to the static batcher.
  void Settle() {
    engine::Time::SetFrameTime(0.5f);
    for (int i = 0; i < 12; ++i) engine::Engine::Get().Frame();
    engine::Time::SetFrameTime(1.0f / 60.0f);
  }
  // Every anchor steps a little (back and forth, so the titles keep their order by distance).
  void Frame(bool moveAnchors) {
    if (moveAnchors) {
      const float dx = (frame_++ & 1) ? 0.0f : 0.01f;
      for (size_t i = 0; i < anchors_.size(); ++i) {
        engine::Vector3 p = Home(static_cast<int>(i));
        anchors_[i]->set_position({p.x + dx, p.y, p.z});
      }
    }
    engine::Engine::Get().Frame();
  }
  int vertices() const { return quads_ * 4; }
  int uploads() const {
    int total = 0;
    auto add = [&](const HUDRender& g) {
      for (int32_t i = 0; i < g.allMeshes().size; ++i)
        if (const engine::Mesh* m = g.allMeshes().buffer[i]->mesh()) total += m->uploadCount();
    };
    HUDTitleRender& r = HUDTitleRender::Instance();
    add(r.m_StaticBatcher.m_MeshRender);
    add(r.m_DynamicBatcher.m_MeshRender);
    add(HUDNumberRender::Instance().meshRender());
    return total;
  }

 private:
  static engine::Vector3 Home(int i) { return {static_cast<float>(i % 50) - 25, 0, 10 + static_cast<float>(i / 50)}; }
  std::unique_ptr<engine::Font> font_;
  std::vector<engine::GameObject*> anchors_;
  int quads_ = 0;
  int64_t frame_ = 0;
};

void BM_HudRenderAnchorsMoving(benchmark::State& state) {
  RenderScene scene;
  bench::PairWithPlainLoop(state, scene.vertices(), [&] { scene.Frame(true); });
  state.SetItemsProcessed(state.iterations() * (kTitles + kNumbers));
}

void BM_HudRenderStill(benchmark::State& state) {
  RenderScene scene;
  scene.Settle();
  const int before = scene.uploads();
  bench::PairWithPlainLoop(state, scene.vertices(), [&] { scene.Frame(false); });
  const int uploads = scene.uploads() - before;
  state.counters["uploads_per_frame"] = static_cast<double>(uploads) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * (kTitles + kNumbers));
  if (uploads != 0) state.SkipWithError("a still frame uploaded a mesh");
}

BENCHMARK(BM_HudRenderAnchorsMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudRenderStill)->Unit(benchmark::kMillisecond);

}  // namespace
