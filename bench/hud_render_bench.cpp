// Per-frame cost of the whole HUD late update through the title and number renderers: 2,000
// titles (an icon row over a nine-slice bar) and 500 live floating numbers, with the camera
// moving (every title and number refills) and still (nothing may be uploaded: uploads must be 0).
// Given as ratios to the plain vertex-write loop over the same vertices (speed_vs_plain_loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "atlas/CAtlasMng.h"
#include "bench/hud_bench_scene.h"
#include "bench/hud_plain_loop.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/AnimationCurve.h"
#include "engine/render/Camera.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"

namespace {

using namespace emberlyn;
using Clock = std::chrono::steady_clock;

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
    CAtlasMng* mng = bench::FreshHudAtlas(512, 128);
    auto sprite = [&](const std::string& name, engine::Rect outer, engine::Rect inner) {
      bench::AddBenchSprite(mng, name, outer, inner);
    };
    sprite("icon", {0, 0, 20, 20}, {});
    sprite("bar", {0, 40, 40, 10}, {6, 43, 28, 4});
    sprite("bar_bg", {0, 60, 44, 14}, {});
    // Digits sit side by side from x = 100 in steps of 16: digit 9 starts at 244 and ends at 260,
    // where the minus sign begins.
    for (int d = 0; d < 10; ++d) sprite("n_" + std::to_string(d), {100.0f + d * 16, 0, 16, 20}, {});
    sprite("n_-", {260, 0, 16, 20}, {});
    mng->MakeSpriteAtlasID();
    mng->m_bInitCfg = true;

    HudSetting& s = HudSetting::Instance();
    for (int kind = 0; kind < kHudNumberKinds; ++kind) {
      auto ns = std::make_shared<HUDNumberSetting>();
      ns->NumberPrefix = "n_";
      s.NumberSettingMap[kind] = ns;
      HudAnimAttibute& a = s.NumberAttibute[static_cast<size_t>(kind)];
      // Flat curves keep alpha, scale and movement the same at every age, so a number gives no
      // reason for a refill while the camera is still.
      a.AlphaCurve = engine::AnimationCurve::Constant(0, 1, 1);
      a.ScaleCurve = engine::AnimationCurve::Constant(0, 1, 1);
      a.MoveCurve = engine::AnimationCurve::Constant(0, 1, 20);
      a.AlignType = HUDAlignType::align_center;
    }
    cam_ = bench::EnterHudGame();

    HUDTitleRender& r = HUDTitleRender::Instance();
    HudTitleAttribute centre;
    centre.AlignType = HUDAlignType::align_center;
    for (int i = 0; i < kTitles; ++i) {
      auto* go = engine::GameObject::Create("t");
      go->set_position({static_cast<float>(i % 50) - 25, 0, 10 + static_cast<float>(i / 50)});
      // RegisterTitle returns an id, which GetTitle turns into the title to fill. The last
      // argument is true for the first title only.
      HUDTitleInfo* t = r.GetTitle(r.RegisterTitle(go, 0, i == 0));
      t->BeginTitle();
      t->PushBlood(44, 14, "bar_bg", 40, 10, "bar", centre);
      t->EndTitle();
      t->BeginTitle();
      t->PushIcon("icon", centre);
      t->EndTitle();
      quads_ += t->m_aSprite.size;
      // The first 500 title objects also serve as anchors for the numbers. kNumbers must not
      // exceed kTitles, or the later anchors would stay null.
      if (i < kNumbers) anchors_[i] = go;
    }
    HUDNumberRender& n = HUDNumberRender::Instance();
    for (int i = 0; i < kNumbers; ++i) n.AddHudNumber(anchors_[i], 4, true, -12345, false, false, false);
    n.m_fDurationTime = 1e9f;  // alive for the whole run
    for (HUDNumberEntry* e : n.liveEntries()) quads_ += e->m_aSprite.size;
    // Warm-up frames outside the timed loops, so the first mesh fills are not measured.
    for (int i = 0; i < 3; ++i) engine::Engine::Get().Frame();
  }
  // The atlas manager, asset loader and settings are not reset here; FreshHudAtlas does that when
  // the next scene is built.
  ~RenderScene() { engine::Engine::Reset(); }

  // Still long enough for housekeeping to have sent every title to the static batcher.
  void Settle() {
    // Twelve frames of 0.5 s pass 6 s of engine time quickly; the normal step of 1/60 s is put
    // back before anything is timed.
    engine::Time::SetFrameTime(0.5f);
    for (int i = 0; i < 12; ++i) engine::Engine::Get().Frame();
    engine::Time::SetFrameTime(1.0f / 60.0f);
  }
  void Frame(bool moveCamera) {
    // x_ grows by 0.001 per call, so the position differs on every frame; 1,000 frames move the
    // camera about one unit.
    if (moveCamera) cam_->set_position({x_ += 0.001f, 0, 0});
    engine::Engine::Get().Frame();
  }
  int vertices() const { return quads_ * 4; }
  // Sums both title batchers, because a title may be in either, and the number renderer. The
  // counts accumulate, so callers subtract an earlier reading.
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
  engine::Camera* cam_ = nullptr;
  engine::GameObject* anchors_[kNumbers] = {};
  int quads_ = 0;
  float x_ = 0;
};

// Must be called after the timed loop, when the iteration count is final. One iteration counts as
// 2,500 items, titles and numbers together.
void Report(benchmark::State& state, const RenderScene& scene, double hud) {
  const double plain = bench::PlainLoopSeconds(scene.vertices(), state.iterations());
  state.counters["vertices"] = scene.vertices();
  state.counters["speed_vs_plain_loop"] = hud > 0 ? plain / hud : 0;
  state.SetItemsProcessed(state.iterations() * (kTitles + kNumbers));
}

void BM_HudRenderCameraMoving(benchmark::State& state) {
  RenderScene scene;
  const auto start = Clock::now();
  for (auto _ : state) scene.Frame(true);
  // The elapsed time is worked out as an argument, before Report starts, so the plain loop inside
  // it is not included.
  Report(state, scene, std::chrono::duration<double>(Clock::now() - start).count());
}

void BM_HudRenderCameraStill(benchmark::State& state) {
  RenderScene scene;
  scene.Settle();
  // Read after Settle, whose frames may upload meshes as titles change batcher.
  const int before = scene.uploads();
  const auto start = Clock::now();
  for (auto _ : state) scene.Frame(false);
  const double hud = std::chrono::duration<double>(Clock::now() - start).count();
  const int uploads = scene.uploads() - before;
  Report(state, scene, hud);
  state.counters["uploads_per_frame"] = static_cast<double>(uploads) / static_cast<double>(state.iterations());
  // Tests the total, not the rate, so even one upload in a long run fails the benchmark.
  if (uploads != 0) state.SkipWithError("a still frame uploaded a mesh");
}

BENCHMARK(BM_HudRenderCameraMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudRenderCameraStill)->Unit(benchmark::kMillisecond);

}  // namespace
