// Canvas list widgets and text: the per-frame cost of a scrolling ScrollList and ScrollRectTable
// with 1,000 and with 100,000 items (the pairs should cost about the same: the work follows the
// views in sight, not the item count), and the text generation of 1,000 labels next to a plain
// UTF-8 decode of the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/font/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/TextGenerator.h"
#include "ui/ScrollList.h"
#include "ui/ScrollRectTable.h"

namespace {

using namespace engine;

// A 300 x 300 vertical scroll view under a canvas; returns the content.
GameObject* MakeView(GameObject** scrollOut) {
  Debug::SetConsoleOutput(false);
  Engine::Reset();
  Screen::width = 800;
  Screen::height = 600;
  GameObject* canvas = GameObject::Create("Canvas");
  RectTransform::Of(canvas)->Stretch();
  canvas->AddComponent<Canvas>();
  GameObject* scroll = GameObject::Create("Scroll", canvas);
  RectTransform::Of(scroll)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 300}, {0, 0});
  GameObject* port = GameObject::Create("Viewport", scroll);
  RectTransform::Of(port)->Set({0, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0});
  GameObject* content = GameObject::Create("Content", port);
  RectTransform::Of(content)->Set({0, 1}, {0, 1}, {0, 1}, {300, 300}, {0, 0});
  auto* sr = scroll->AddComponent<ScrollRect>();
  sr->content = RectTransform::Of(content);
  sr->viewport = RectTransform::Of(port);
  sr->horizontal = false;
  // Movement limits and inertia are switched off because the benchmarks write the content position
  // themselves on every frame.
  sr->movementType = ScrollRect::MovementType::Unrestricted;
  sr->inertia = false;
  *scrollOut = scroll;
  return content;
}

GameObject* MakeTemplate(GameObject* parent, Vector2 size) {
  GameObject* t = GameObject::Create("Item", parent);
  RectTransform::Of(t)->set_sizeDelta(size);
  GameObject::Create("Label", t)->AddComponent<Text>();
  // The template stays inactive, and both callers parent it beside the scroll view rather than
  // inside the content.
  t->SetActive(false);
  return t;
}

// Scrolls back and forth over the first 30,000 pixels, 37 a frame: the same path for every count,
// and within the content of the smallest list (1,000 items: 334 rows of 100 pixels in the
// three-column list, 1,000 rows in the table), so every count does the same work.
constexpr float kWaveSpan = 30000;
struct Wave {
  float travelled = 0;
  float dir = 1;
  float Step() {
    travelled += 37;
    if (travelled > kWaveSpan) {
      travelled = 0;
      dir = -dir;
    }
    return 37 * dir;
  }
};

void BM_ScrollListScrolling(benchmark::State& state) {
  GameObject* scroll = nullptr;
  GameObject* content = MakeView(&scroll);
  auto* list = scroll->AddComponent<emberlyn::ScrollList>();
  int renders = 0;
  list->onItemRender = [&](int, RectTransform*) { ++renders; };
  list->SetChildCount(static_cast<int>(state.range(0)), false);
  list->SetMaxPerLine(3);
  list->SetItem(MakeTemplate(scroll->parent(), {100, 100}));
  auto& eng = Engine::Get();
  eng.Frame();
  auto* rt = RectTransform::Of(content);
  Wave wave;
  for (auto _ : state) {
    Vector2 p = rt->anchoredPosition();
    rt->set_anchoredPosition({p.x, std::max(0.0f, p.y + wave.Step())});
    eng.Frame();
  }
  state.counters["renders/frame"] =
      benchmark::Counter(static_cast<double>(renders) / static_cast<double>(state.iterations()));
  Engine::Reset();
}
BENCHMARK(BM_ScrollListScrolling)->Arg(1000)->Arg(100000);

void BM_ScrollRectTableScrolling(benchmark::State& state) {
  GameObject* scroll = nullptr;
  GameObject* content = MakeView(&scroll);
  auto* table = content->AddComponent<emberlyn::ScrollRectTable<int>>();
  table->m_Item = MakeTemplate(scroll->parent(), {300, 100});
  int renders = 0;
  table->onRender = [&](int, RectTransform*, const int*) { ++renders; };
  table->SetData(static_cast<int>(state.range(0)));
  auto& eng = Engine::Get();
  eng.Frame();
  Wave wave;
  for (auto _ : state) {
    Vector3 p = content->localPosition;
    RectTransform::Of(content)->set_localPosition({p.x, p.y + wave.Step(), 0});
    eng.Frame();
  }
  state.counters["renders/frame"] =
      benchmark::Counter(static_cast<double>(renders) / static_cast<double>(state.iterations()));
  Engine::Reset();
}
BENCHMARK(BM_ScrollRectTableScrolling)->Arg(1000)->Arg(100000);

// Mixes Latin, Chinese and combined texts. The leading number makes each label different, so no
// text repeats within a pass: index 0 gives "1 Iron Sword", index 7 gives "8 " and the second
// name.
std::vector<std::string> Labels() {
  const char* names[] = {"Iron Sword", "治疗药水", "Ring of the Deep", "烈焰之弓", "Leather Boots +3", "宝石 Gem"};
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) out.push_back(std::to_string(i + 1) + " " + names[i % 6]);
  return out;
}

void BM_TextGeneration1000Labels(benchmark::State& state) {
  Debug::SetConsoleOutput(false);
  Engine::Reset();
  Font* font = FontByName("");
  if (!font) {
    // Without a font the run is marked as failed and left before the loop starts, so no timing is
    // reported for it.
    state.SkipWithError("no default UI font installed");
    return;
  }
  auto labels = Labels();
  TextGenerationSettings s;
  s.font = font;
  s.fontSize = 20;
  s.generationExtents = {200, 40};
  // One generator serves all labels, so the vertex count has to be read after each Populate and
  // before the next one.
  TextGenerator g;
  size_t verts = 0;
  for (auto _ : state) {
    for (auto& l : labels) {
      g.Populate(l, s);
      verts += g.verts().size();
    }
    benchmark::DoNotOptimize(verts);
  }
  // One item is one label. The decode benchmark counts the same way, so the two items-per-second
  // figures can be compared directly.
  state.SetItemsProcessed(state.iterations() * 1000);
  Engine::Reset();
}
BENCHMARK(BM_TextGeneration1000Labels);

// The floor the generator is measured against: only decoding the same texts.
void BM_Utf8Decode1000Labels(benchmark::State& state) {
  auto labels = Labels();
  size_t chars = 0;
  for (auto _ : state) {
    // Adding up the decoded sizes gives the loop a result that DoNotOptimize can hold on to.
    for (auto& l : labels) chars += DecodeUtf8(l).size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Utf8Decode1000Labels);

}  // namespace
