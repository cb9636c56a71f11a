/*
 * Turns requests for a frame into a drawn image and hands that image out for capture. RequestFrame
 * and set_renderEveryFrame only set flags, which a render hook reads once per engine frame;
 * RenderNow skips the flags and draws at once. Both ways end in Draw, which fills the one image
 * kept in the shared state. The entry points that ask for frames or add overlays call Install
 * first, so the hook exists before it is needed.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

namespace engine {
namespace {
struct Overlay {
  Graphics::OverlayId id;
  int order;
  std::function<void(Rasterizer&)> draw;
  bool keep;
};
struct State {
  // Stays true across Reset, so the hook is not added a second time.
  bool installed = false;
  bool requested = false;
  bool everyFrame = false;
  // Reused from frame to frame; pointers from lastFrame() dangle after Reset.
  std::unique_ptr<FrameImage> frame;
  int lastFrameNumber = -1;
  int drawn = 0;
  std::vector<Overlay> overlays;
  Graphics::OverlayId nextOverlay = 1;
};
// The state is never deleted, so it stays usable while static objects are destroyed at exit.
State& S() {
  static auto* s = new State();
  return *s;
}

void RunBuffers(Rasterizer& r, const Camera& cam, CameraEvent evt) {
  // Mesh and material are tested again here because a handle recorded earlier may have lost its
  // object since.
  for (CommandBuffer* cb : cam.GetCommandBuffers(evt))
    for (const CommandBuffer::Draw& d : cb->draws())
      if (d.mesh && d.material) r.DrawMesh(*d.mesh, d.matrix, *d.material, cam);
}

// Collects the drawable renderers first and sorts them afterwards, since creation order alone does
// not give the drawing order.
void DrawScene(Rasterizer& r, const Camera& cam) {
  struct Item {
    int layer, order;
    size_t index;
    MeshRenderer* renderer;
    Mesh* mesh;
  };
  std::vector<Item> items;
  size_t index = 0;
  for (GameObject* go : Engine::Get().allObjects()) {
    if (!go->activeInHierarchy()) continue;
    for (MeshRenderer* mr : go->GetComponents<MeshRenderer>()) {
      if (!mr->enabled() || !mr->sharedMaterial()) continue;
      auto* mf = go->GetComponent<MeshFilter>();
      if (!mf || !mf->sharedMesh()) continue;
      items.push_back(
          {SortingLayer::GetLayerValueFromName(mr->sortingLayerName), mr->sortingOrder, index++, mr, mf->sharedMesh()});
    }
  }
  // The index makes every key distinct, which keeps creation order for ties although std::sort is
  // not stable. With (layer, order, index) of (0, 1, 0), (0, 0, 1) and (0, 0, 2), the drawing
  // order is index 1, 2, 0.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::tie(a.layer, a.order, a.index) < std::tie(b.layer, b.order, b.index);
  });
  for (const Item& it : items)
    r.DrawMesh(*it.mesh, it.renderer->gameObject()->localToWorldMatrix(), *it.renderer->sharedMaterial(), cam);
}

void Draw() {
  State& s = S();
  // Cleared before drawing, so a request made by an overlay during this frame survives and draws
  // the next one.
  s.requested = false;
  if (!s.frame) s.frame = std::make_unique<FrameImage>();
  FrameImage& img = *s.frame;
  // A screen of zero size still gets a 1 x 1 image.
  int w = std::max(1, Screen::width), h = std::max(1, Screen::height);
  if (img.width != w || img.height != h) img.Resize(w, h);
  Rasterizer r(img);
  Camera* cam = Camera::main();
  r.Clear(cam ? cam->backgroundColor : Color::black());
  if (cam) {
    RunBuffers(r, *cam, CameraEvent::BeforeScene);
    DrawScene(r, *cam);
    for (CameraEvent e : {CameraEvent::AfterScene, CameraEvent::BeforeImageEffects, CameraEvent::AfterImageEffects,
                          CameraEvent::AfterEverything})
      RunBuffers(r, *cam, e);
  }
  // Working on a copy means a pass added now first runs in the next frame, and one removed now
  // still runs in this one.
  auto overlays = s.overlays;  // a pass may add or remove passes
  std::stable_sort(overlays.begin(), overlays.end(),
                   [](const Overlay& a, const Overlay& b) { return a.order < b.order; });
  for (auto& o : overlays) {
    if (!o.draw) continue;
    // A pass that throws is logged and the passes after it still draw.
    try {
      o.draw(r);
    } catch (const std::exception& ex) {
      Debug::LogException(std::string("overlay pass: ") + ex.what());
    }
  }
  s.lastFrameNumber = Time::frameCount();
  ++s.drawn;
}

void Install() {
  State& s = S();
  if (s.installed) return;
  s.installed = true;
  Engine::Get().AddFrameHook(
      FramePhase::Render,
      [] {
        if (S().requested || S().everyFrame) Draw();
      },
      true);
  Engine::OnReset([] { Graphics::Reset(); });
}
}  // namespace

void Graphics::RequestFrame() {
  Install();
  S().requested = true;
}

void Graphics::set_renderEveryFrame(bool on) {
  Install();
  S().everyFrame = on;
}

bool Graphics::renderEveryFrame() { return S().everyFrame; }

void Graphics::RenderNow() {
  Install();
  Draw();
}

// The count is tested, not just the pointer: during the first Draw the image exists but is
// unfinished, and this still gives null.
const FrameImage* Graphics::lastFrame() { return S().drawn > 0 ? S().frame.get() : nullptr; }
int Graphics::lastFrameNumber() { return S().lastFrameNumber; }
int Graphics::framesDrawn() { return S().drawn; }

std::vector<uint8_t> Graphics::ReadScreenRGB24(int* width, int* height) {
  const FrameImage* f = lastFrame();
  if (width) *width = f ? f->width : 0;
  if (height) *height = f ? f->height : 0;
  return f ? f->ReadRGB24() : std::vector<uint8_t>{};
}

std::vector<uint8_t> Graphics::EncodeScreenPNG() {
  const FrameImage* f = lastFrame();
  return f ? f->EncodePNG() : std::vector<uint8_t>{};
}

bool Graphics::WriteScreenPNG(const std::string& path, std::string* error) {
  const FrameImage* f = lastFrame();
  if (!f) {
    if (error) *error = "no frame has been drawn";
    return false;
  }
  return f->WritePNG(path, error);
}

Graphics::OverlayId Graphics::AddOverlay(int order, std::function<void(Rasterizer&)> draw, bool keepOnReset) {
  Install();
  OverlayId id = S().nextOverlay++;
  S().overlays.push_back({id, order, std::move(draw), keepOnReset});
  return id;
}

// An unknown id removes nothing.
void Graphics::RemoveOverlay(OverlayId id) {
  std::erase_if(S().overlays, [id](const Overlay& o) { return o.id == id; });
}

void Graphics::Reset() {
  State& s = S();
  s.requested = false;
  s.everyFrame = false;
  s.frame.reset();
  s.lastFrameNumber = -1;
  s.drawn = 0;
  // Kept overlays hold their ids, and nextOverlay is not rewound, so new ids cannot clash with
  // them.
  std::erase_if(s.overlays, [](const Overlay& o) { return !o.keep; });
  SortingLayer::Reset();
}

}  // namespace engine
