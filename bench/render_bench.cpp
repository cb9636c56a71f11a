// The software rasteriser: one 1280 x 720 frame of 10,000 HUD quads (an atlas sprite with its alpha
// companion, 24 x 12 pixels each, hung on anchors spread over the screen), drawn through the main
// camera's HUD command buffer. speed_vs_memset is its time over the time of writing the same pixels
// (the frame clear plus every quad's rows) with plain fills, both measured in the same iterations,
// alternating, so machine noise hits both alike. 1.0 would be fill speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"

namespace {
using namespace engine;

constexpr int kWidth = 1280, kHeight = 720, kQuads = 10000, kQuadW = 24, kQuadH = 12;

struct Scene {
  std::vector<Rect> pixelRects;  // where each quad lands, for the reference fill
};

Scene BuildHudScene() {
  Screen::width = kWidth;
  Screen::height = kHeight;
  auto* camGo = GameObject::Create("Main Camera");
  camGo->tag = Camera::kMainCameraTag;
  Camera* cam = camGo->AddComponent<Camera>();
  cam->fieldOfView = 90;  // at depth 10: x -17.8..17.8, y -10..10

  auto* atlas = Texture2D::Create(256, 256, "atlas");
  auto* alpha = Texture2D::Create(256, 256, "atlas_alpha");
  std::mt19937 rng(7);
  std::vector<Color32> px(256 * 256), ax(256 * 256);
  for (auto& p : px) p = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
  for (auto& a : ax) a = {static_cast<uint8_t>(rng() % 256), 0, 0, 255};
  atlas->SetPixels32(px);
  alpha->SetPixels32(ax);
  auto* mat = Material::Create(Shader::Find("Unlit/HUDSprite"));
  mat->set_mainTexture(atlas);
  mat->SetTexture("_MainAlpha", alpha);
  mat->EnableKeyword("MAIN_ALPHA_ON");
  mat->SetFloat("_ReverseY", 1);

  Scene scene;
  std::vector<Vector3> pos;
  std::vector<Vector2> uv, uv2;
  std::vector<Color32> col;
  std::vector<int> tri;
  std::uniform_real_distribution<float> ux(-17.0f, 17.0f), uy(-9.5f, 9.5f);
  std::uniform_int_distribution<int> cell(0, 15);
  for (int q = 0; q < kQuads; ++q) {
    Vector3 anchor{ux(rng), uy(rng), 10};
    Vector3 sp = cam->WorldToScreenPoint(anchor);
    float u0 = cell(rng) / 16.0f, v0 = cell(rng) / 16.0f, du = 1 / 16.0f, dv = 1 / 32.0f;
    int o = static_cast<int>(pos.size());
    for (int k = 0; k < 4; ++k) pos.push_back(anchor);
    uv.insert(uv.end(), {{u0 + du, v0}, {u0 + du, v0 + dv}, {u0, v0 + dv}, {u0, v0}});
    uv2.insert(uv2.end(), {{kQuadW, 0}, {kQuadW, kQuadH}, {0, kQuadH}, {0, 0}});
    col.insert(col.end(), 4, Color32{255, 255, 255, 255});
    tri.insert(tri.end(), {o, o + 1, o + 2, o + 2, o + 3, o});
    scene.pixelRects.push_back(Rect(sp.x, sp.y, kQuadW, kQuadH));
  }
  auto* mesh = Mesh::Create("hud_mesh");
  mesh->SetVertices(pos);
  mesh->SetUVs(0, uv);
  mesh->SetUVs(1, uv2);
  mesh->SetColors(col);
  mesh->SetTriangles(tri);
  auto* cb = CommandBuffer::Create("hud");
  cb->DrawMesh(mesh, Matrix4x4::identity(), mat);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
  return scene;
}

// The same pixels written with fills: the clear, then each quad's rows.
void FillReference(std::vector<Color32>& img, const Scene& scene) {
  std::fill(img.begin(), img.end(), Color32{30, 36, 46, 255});
  for (const Rect& r : scene.pixelRects) {
    int x0 = std::max(0, static_cast<int>(std::ceil(r.xMin() - 0.5f)));
    int x1 = std::min(kWidth, static_cast<int>(std::ceil(r.xMax() - 0.5f)));
    int y0 = std::max(0, static_cast<int>(std::ceil(r.yMin() - 0.5f)));
    int y1 = std::min(kHeight, static_cast<int>(std::ceil(r.yMax() - 0.5f)));
    for (int y = y0; y < y1; ++y)
      std::fill(img.begin() + static_cast<size_t>(y) * kWidth + x0, img.begin() + static_cast<size_t>(y) * kWidth + x1,
                Color32{200, 100, 50, 255});
  }
  benchmark::DoNotOptimize(img.data());
  benchmark::ClobberMemory();
}

void BM_HudFrame10kQuads(benchmark::State& state) {
  Debug::SetConsoleOutput(false);
  Engine::Reset();
  Scene scene = BuildHudScene();
  std::vector<Color32> reference(static_cast<size_t>(kWidth) * kHeight);
  using clock = std::chrono::steady_clock;
  double rasterSeconds = 0, fillSeconds = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    Graphics::RenderNow();
    benchmark::DoNotOptimize(Graphics::lastFrame()->pixels.data());
    auto t1 = clock::now();
    FillReference(reference, scene);
    auto t2 = clock::now();
    rasterSeconds += std::chrono::duration<double>(t1 - t0).count();
    fillSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["raster_ms"] = benchmark::Counter(rasterSeconds * 1e3 / state.iterations());
  state.counters["memset_ms"] = benchmark::Counter(fillSeconds * 1e3 / state.iterations());
  state.counters["speed_vs_memset"] = benchmark::Counter(fillSeconds > 0 ? rasterSeconds / fillSeconds : 0);
  state.SetItemsProcessed(state.iterations() * kQuads);
  Engine::Reset();
}
BENCHMARK(BM_HudFrame10kQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
