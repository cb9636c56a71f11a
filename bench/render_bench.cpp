// The software rasteriser: one 1280 x 720 frame of 10,000 HUD quads (an atlas sprite with its alpha
// companion, 24 x 12 pixels each, hung on anchors spread over the screen), drawn through the main
// camera's HUD command buffer, against two references drawing the same pixels by hand, all three
// in the same iterations, taking turns to go first, so machine noise hits them alike:
//   time_vs_bilinear: our time / a plain loop over each quad's pixels that clears the frame, fetches
//     sprite and alpha bilinearly (8-bit weights, clamped edges) and blends with straight alpha;
//   time_vs_fill: our time / the clear plus plain fills of every quad's rows.
// Both are time over time: lower is better, 1.0 = as fast as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
  std::vector<Rect> pixelRects;          // where each quad lands, for the references
  std::vector<Vector2> uvOrigin;         // each quad's lower-left texture coordinate
  std::vector<Color32> atlas, alpha;     // the two textures' pixels
  float du = 1 / 16.0f, dv = 1 / 32.0f;  // a quad's texture-coordinate extent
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
    scene.uvOrigin.push_back({u0, v0});
  }
  scene.atlas = px;
  scene.alpha = ax;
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

// The pixels a quad's rectangle covers (centres inside), clipped to the frame.
struct PixelSpan {
  int x0, x1, y0, y1;  // x1, y1 exclusive
};
PixelSpan SpanOf(const Rect& r) {
  return {std::max(0, static_cast<int>(std::ceil(r.xMin() - 0.5f))),
          std::min(kWidth, static_cast<int>(std::ceil(r.xMax() - 0.5f))),
          std::max(0, static_cast<int>(std::ceil(r.yMin() - 0.5f))),
          std::min(kHeight, static_cast<int>(std::ceil(r.yMax() - 0.5f)))};
}

// The same pixels written with fills: the clear, then each quad's rows.
void FillReference(std::vector<Color32>& img, const Scene& scene) {
  std::fill(img.begin(), img.end(), Color32{30, 36, 46, 255});
  for (const Rect& r : scene.pixelRects) {
    const PixelSpan s = SpanOf(r);
    for (int y = s.y0; y < s.y1; ++y)
      std::fill(img.begin() + static_cast<size_t>(y) * kWidth + s.x0,
                img.begin() + static_cast<size_t>(y) * kWidth + s.x1, Color32{200, 100, 50, 255});
  }
  benchmark::DoNotOptimize(img.data());
  benchmark::ClobberMemory();
}

// The hand-written reference: the clear, then for every pixel of every quad its texture coordinate,
// a bilinear fetch of the sprite's colour and of the alpha texture's red channel (8-bit weights,
// clamped edges, texel centres at (i + 0.5) / 256), and a straight-alpha blend in 8-bit steps.
void BilinearReference(std::vector<Color32>& img, const Scene& scene) {
  constexpr int kTex = 256;
  std::fill(img.begin(), img.end(), Color32{30, 36, 46, 255});
  const Color32* atlas = scene.atlas.data();
  const Color32* alpha = scene.alpha.data();
  for (size_t q = 0; q < scene.pixelRects.size(); ++q) {
    const Rect& r = scene.pixelRects[q];
    const PixelSpan s = SpanOf(r);
    const float su = scene.du / kQuadW, sv = scene.dv / kQuadH;
    for (int y = s.y0; y < s.y1; ++y) {
      const float v = scene.uvOrigin[q].y + (y + 0.5f - r.y) * sv;
      const float fy = std::clamp(v * kTex - 0.5f, -1.0f, static_cast<float>(kTex));
      const int ty = static_cast<int>(fy) - (fy < static_cast<int>(fy));  // floor
      const int wy = static_cast<int>((fy - ty) * 256 + 0.5f);
      const int ty0 = std::clamp(ty, 0, kTex - 1), ty1 = std::min(ty + 1, kTex - 1);
      Color32* row = img.data() + static_cast<size_t>(y) * kWidth;
      for (int x = s.x0; x < s.x1; ++x) {
        const float u = scene.uvOrigin[q].x + (x + 0.5f - r.x) * su;
        const float fx = std::clamp(u * kTex - 0.5f, -1.0f, static_cast<float>(kTex));
        const int tx = static_cast<int>(fx) - (fx < static_cast<int>(fx));
        const int wx = static_cast<int>((fx - tx) * 256 + 0.5f);
        const int tx0 = std::clamp(tx, 0, kTex - 1), tx1 = std::min(tx + 1, kTex - 1);
        const size_t i00 = static_cast<size_t>(ty0) * kTex + tx0, i10 = static_cast<size_t>(ty0) * kTex + tx1;
        const size_t i01 = static_cast<size_t>(ty1) * kTex + tx0, i11 = static_cast<size_t>(ty1) * kTex + tx1;
        auto lerp2 = [&](uint8_t a00, uint8_t a10, uint8_t a01, uint8_t a11) {
          const int bottom = (a00 * (256 - wx) + a10 * wx + 128) >> 8;
          const int top = (a01 * (256 - wx) + a11 * wx + 128) >> 8;
          return (bottom * (256 - wy) + top * wy + 128) >> 8;
        };
        const int cr = lerp2(atlas[i00].r, atlas[i10].r, atlas[i01].r, atlas[i11].r);
        const int cg = lerp2(atlas[i00].g, atlas[i10].g, atlas[i01].g, atlas[i11].g);
        const int cb = lerp2(atlas[i00].b, atlas[i10].b, atlas[i01].b, atlas[i11].b);
        const int a = lerp2(alpha[i00].r, alpha[i10].r, alpha[i01].r, alpha[i11].r);
        if (a == 0) continue;
        Color32& d = row[x];
        const int ia = 255 - a;
        auto mix = [&](int src, int dst) {
          const int t = src * a + dst * ia + 128;
          return static_cast<uint8_t>((t + (t >> 8)) >> 8);
        };
        d = Color32(mix(cr, d.r), mix(cg, d.g), mix(cb, d.b), mix(255, d.a));
      }
    }
  }
  benchmark::DoNotOptimize(img.data());
  benchmark::ClobberMemory();
}

void BM_HudFrame10kQuads(benchmark::State& state) {
  Debug::SetConsoleOutput(false);
  Engine::Reset();
  Scene scene = BuildHudScene();
  std::vector<Color32> fill(static_cast<size_t>(kWidth) * kHeight), bilinear(fill.size());
  using clock = std::chrono::steady_clock;
  double rasterSeconds = 0, fillSeconds = 0, bilinearSeconds = 0;
  auto raster = [&] {
    Graphics::RenderNow();
    benchmark::DoNotOptimize(Graphics::lastFrame()->pixels.data());
  };
  int64_t round = 0;
  for (auto _ : state) {
    // The three in turn, the first of one iteration the last of the next.
    const int first = static_cast<int>(round++ % 3);
    for (int k = 0; k < 3; ++k) {
      const int which = (first + k) % 3;
      const auto t0 = clock::now();
      if (which == 0)
        raster();
      else if (which == 1)
        BilinearReference(bilinear, scene);
      else
        FillReference(fill, scene);
      const double t = std::chrono::duration<double>(clock::now() - t0).count();
      (which == 0 ? rasterSeconds : which == 1 ? bilinearSeconds : fillSeconds) += t;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raster_ms"] = benchmark::Counter(rasterSeconds * 1e3 / n);
  state.counters["bilinear_ms"] = benchmark::Counter(bilinearSeconds * 1e3 / n);
  state.counters["fill_ms"] = benchmark::Counter(fillSeconds * 1e3 / n);
  state.counters["time_vs_bilinear"] = benchmark::Counter(bilinearSeconds > 0 ? rasterSeconds / bilinearSeconds : 0);
  state.counters["time_vs_fill"] = benchmark::Counter(fillSeconds > 0 ? rasterSeconds / fillSeconds : 0);
  state.SetItemsProcessed(state.iterations() * kQuads);
  Engine::Reset();
}
BENCHMARK(BM_HudFrame10kQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
