// Per-frame cost of the HUD titles: 2,000 titles of three rows (a name with a shadow, an icon
// row, a half-filled nine-slice bar) batched into meshes, when the camera moves (every anchor
// moves on screen, every mesh is rebuilt) and when nothing changed (nothing may be rebuilt or
// uploaded). Each is given as a ratio to a plain loop writing the same number of vertices into a
// flat array, run next to every frame (time_vs_plain_loop: our time over the loop's, lower is
// better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "bench/hud_bench_scene.h"
#include "bench/hud_plain_loop.h"

namespace {
using emberlyn::bench::PairWithPlainLoop;
using Clock = std::chrono::steady_clock;

using namespace emberlyn;

// HudScene builds all titles once, and its Frame then plays one late update: titles apply their
// movement, the group refills changed meshes, and the command buffer is recorded again only if the
// set of meshes changed. One benchmark shifts the camera before each Frame; the other leaves it
// still and compares upload counts from before and after the loop. Both build the scene before
// starting their clock, then run the plain loop for the same vertices and iterations to form the
// ratio.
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
      // Old commands are dropped before recording, otherwise the buffer would hold both the former
      // and the new set of draws.
      cb_.Clear();
      group_.RenderTo(&cb_);
    }
  }
  void MoveCamera(float x) { cam_->set_position({x, 0, 0}); }
  // A running total over the group's meshes, skipping those with no engine mesh yet; only the
  // difference between two readings tells what a stretch of frames uploaded.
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

// Depth sort and set-up of the title renderer at 1,000 and 10,000 titles, paired in one loop so
// both sizes see the same machine state. Set-up: register the titles, push a name into each and
// run the first frame (into the meshes). Reversal: every title's depth order turns round, and the
// worst of the frames until the renderer has sorted again is kept (the frames also move every title
// and refill the meshes); the sort alone is timed on a list in exactly the wrong order. time_vs_*
// is the 10,000 figure over the 1,000 one (10 is linear, 100 quadratic).
struct SortSetupFigures {
  double setup = 0, worstFrame = 0, sortOnly = 0, medianFrame = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

SortSetupFigures SortSetupRun(int n) {
  bench::FreshHudAtlas(256, 128);
  std::unique_ptr<engine::Font> font = engine::Font::FromFamily("WenQuanYi Micro Hei");
  auto* uiFont = engine::GameObject::Create("hud_font")->AddComponent<UIFont>();
  if (font) uiFont->set_dynamicFont(font.get());
  uiFont->set_dynamicFontSize(16);
  HUDTitleBase::s_pFont = uiFont;
  bench::EnterHudGame();
  HUDTitleRender& render = HUDTitleRender::Instance();
  HudTitleAttribute name;
  name.AlignType = HUDAlignType::align_center;
  name.clrLeftUp = name.clrLeftDown = name.clrRightUp = name.clrRightDown = engine::Color::white();
  std::vector<engine::GameObject*> objects;
  objects.reserve(static_cast<size_t>(n));
  // The titles stand in a band 10 .. 50 in front of the camera; nudge moves each a little sideways.
  auto place = [&](bool reversed, float nudge) {
    for (int i = 0; i < n; ++i) {
      const int k = reversed ? n - 1 - i : i;
      objects[static_cast<size_t>(i)]->set_position(
          {static_cast<float>(i % 40) - 20 + nudge, 0, 10 + 40.0f * static_cast<float>(k) / static_cast<float>(n)});
    }
  };
  SortSetupFigures f;
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) objects.push_back(engine::GameObject::Create("npc"));
  place(false, 0);
  for (int i = 0; i < n; ++i) {
    HUDTitleInfo* t = render.GetTitle(render.RegisterTitle(objects[static_cast<size_t>(i)], 2, false));
    t->BeginTitle();
    t->PushText("npc" + std::to_string(i % 100), name);
    t->EndTitle();
  }
  render.BaseUpdateLogic(0);
  f.setup = std::chrono::duration<double>(Clock::now() - start).count();
  // The titles keep moving (as walking actors do); a sort runs after 11 updates with movement, so
  // every frame until then counts.
  std::vector<double> frames;
  for (int frame = 0; frame < 12; ++frame) {
    place(true, 0.01f * static_cast<float>(frame + 1));
    start = Clock::now();
    render.BaseUpdateLogic(0);
    frames.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    f.worstFrame = std::max(f.worstFrame, frames.back());
  }
  f.medianFrame = Median(frames);  // a frame that moves every title, without the sort
  // The sort on its own, over a list in exactly the wrong order.
  HUDTitleBatcher& batcher = render.m_DynamicBatcher;
  for (int32_t i = 0; i < batcher.m_ValidTitles.size; ++i)
    batcher.m_ValidTitles.buffer[i]->m_fDistToCamera = static_cast<float>(i);
  start = Clock::now();
  batcher.CompareTitleByDist();
  f.sortOnly = std::chrono::duration<double>(Clock::now() - start).count();
  batcher.m_bRebuildMesh = false;
  HUDTitleRender::ReleaseInstance();
  HUDMesh::OnLeaveGame();
  HUDTitleBase::s_pFont.reset();
  CAtlasMng::ResetForTests();
  engine::Engine::Reset();
  return f;
}

void BM_HudTitleSortAndSetup(benchmark::State& state) {
  // Medians over the iterations: a worst frame is one sample, so one stall would swing a mean.
  std::vector<double> setup1, setup10, worst1, worst10, sort1, sort10, move1, move10;
  for (auto _ : state) {
    const SortSetupFigures a = SortSetupRun(1000);
    const SortSetupFigures b = SortSetupRun(10000);
    setup1.push_back(a.setup);
    setup10.push_back(b.setup);
    worst1.push_back(a.worstFrame);
    worst10.push_back(b.worstFrame);
    sort1.push_back(a.sortOnly);
    sort10.push_back(b.sortOnly);
    move1.push_back(a.medianFrame);
    move10.push_back(b.medianFrame);
  }
  auto ratio = [](double big, double small) { return small > 0 ? big / small : 0; };
  state.counters["setup_ms_1000"] = Median(setup1) * 1e3;
  state.counters["setup_ms_10000"] = Median(setup10) * 1e3;
  state.counters["reversal_worst_ms_1000"] = Median(worst1) * 1e3;
  state.counters["reversal_worst_ms_10000"] = Median(worst10) * 1e3;
  state.counters["sort_only_ms_1000"] = Median(sort1) * 1e3;
  state.counters["sort_only_ms_10000"] = Median(sort10) * 1e3;
  state.counters["time_vs_1000_setup"] = ratio(Median(setup10), Median(setup1));
  state.counters["time_vs_1000_reversal"] = ratio(Median(worst10), Median(worst1));
  state.counters["time_vs_1000_sort_only"] = ratio(Median(sort10), Median(sort1));
  state.counters["moving_frame_ms_1000"] = Median(move1) * 1e3;
  state.counters["moving_frame_ms_10000"] = Median(move10) * 1e3;
  state.counters["time_vs_1000_moving_frame"] = ratio(Median(move10), Median(move1));
}

BENCHMARK(BM_HudTitlesCameraMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudTitlesNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HudTitleSortAndSetup)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
