/*
 * Canvas meshes are assembled here and drawn to the screen. Once registered, the overlay calls
 * DrawAll, which takes the root canvases in order and walks each object tree, refreshing each
 * enabled graphic's geometry before its renderer's mesh is moved to screen space and rasterized. A
 * clip rectangle travels down the recursion and is narrowed by each enabled mask. One vertex
 * buffer is shared by all meshes of a pass.
 */
#include "engine/ui/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
  // Indices are offset by the vertices already present: with four there, the triangles are 4, 5, 6
  // and 6, 7, 4.
  int start = currentVertCount();
  for (int i = 0; i < 4; ++i) AddVert(quad[i]);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

// Shared vertices are repeated for each triangle that uses them, and indices outside the vertex
// list are skipped.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(indices_.size());
  for (int i : indices_)
    if (i >= 0 && i < currentVertCount()) stream.push_back(verts_[static_cast<size_t>(i)]);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  Clear();
  verts_ = stream;
  // One or two trailing vertices form no triangle: 7 vertices give 2 triangles.
  for (int i = 0; i + 2 < static_cast<int>(stream.size()); i += 3) AddTriangle(i, i + 1, i + 2);
}

Graphic* BaseMeshEffect::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }

void BaseMeshEffect::MarkDirty() const {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

Rect RectMask2D::screenRect() const {
  Rect w = RectTransform::Of(gameObject())->worldRect();
  Vector2 a = RectTransformUtility::WorldToScreen({w.x, w.y, 0});
  return {a.x, a.y, w.width, w.height};
}

namespace {

Rect Intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // The inner max keeps disjoint rectangles from getting a negative size: spans 0 to 10 and 20 to
  // 30 give x0 = 20, x1 = 10 and so a width of 0.
  return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

struct DrawState {
  Rasterizer& r;
  std::vector<ScreenVertex> verts;
};

void DrawMesh(DrawState& st, CanvasRenderer* cr, const Rect* clip) {
  const auto& v = cr->vertices();
  if (v.empty() || cr->indices().empty()) return;
  Matrix4x4 m = RectTransform::Of(cr->gameObject())->localToWorld();
  // Resizing the shared buffer reuses its capacity from mesh to mesh.
  st.verts.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    Vector3 w = m.MultiplyPoint3x4(v[i].position);
    st.verts[i] = {RectTransformUtility::WorldToScreen(w), v[i].uv0, v[i].color};
  }
  Material* mat = cr->material() ? cr->material() : CanvasDrawing::defaultMaterial();
  st.r.DrawScreenTriangles(st.verts, cr->indices(), mat, cr->texture(), clip);
}

void DrawGraphic(DrawState& st, Graphic* g, const Rect* clip) {
  g->UpdateGeometry();
  // Updating the geometry may destroy the graphic, so it is checked before its renderer is read.
  if (!Object::IsAlive(g)) return;
  DrawMesh(st, g->canvasRenderer(), clip);
}

void DrawTree(DrawState& st, GameObject* go, const Rect* clip) {
  // An inactive object hides its whole subtree.
  if (!go->activeSelf()) return;
  Rect own;
  if (auto* mask = go->GetComponent<RectMask2D>(); mask && mask->enabled()) {
    own = clip ? Intersect(*clip, mask->screenRect()) : mask->screenRect();
    // own lives in this call's frame, so the pointer stays valid for the object's graphics and all
    // its descendants, while siblings keep the caller's clip.
    clip = &own;
  }
  auto graphics = go->GetComponents<Graphic>();
  for (Graphic* g : graphics)
    if (g->enabled()) DrawGraphic(st, g, clip);
  // A canvas renderer without a graphic draws the mesh its owner gave it (charts, custom shapes).
  if (graphics.empty())
    if (auto* cr = go->GetComponent<CanvasRenderer>(); cr && cr->enabled()) DrawMesh(st, cr, clip);
  // The child list is copied because drawing may change it; children destroyed meanwhile are
  // skipped by the check.
  for (GameObject* ch : std::vector<GameObject*>(go->children()))
    if (Object::IsAlive(ch)) DrawTree(st, ch, clip);
}

bool g_registered = false;
Handle<Material> g_default;

}  // namespace

Material* CanvasDrawing::defaultMaterial() {
  // Created on first use, and again if the handle no longer refers to a live material.
  if (!g_default) g_default = Material::Create(Shader::Find("Emberlyn/UI"), "Default UI Material");
  return g_default.get();
}

void CanvasDrawing::EnsureRegistered() {
  if (g_registered) return;
  g_registered = true;
  // Drawn after the camera (scene and command buffers), before any later overlay.
  Graphics::AddOverlay(
      0, [](Rasterizer& r) { DrawAll(r); }, true);
}

void CanvasDrawing::DrawAll(Rasterizer& r) {
  DrawState st{r, {}};
  for (Canvas* c : Canvas::RootCanvasesInOrder()) {
    // World-space canvases are not part of this screen overlay.
    if (c->renderMode == RenderMode::WorldSpace) continue;
    if (auto* scaler = c->gameObject()->GetComponent<CanvasScaler>()) scaler->Apply();
    DrawTree(st, c->gameObject(), nullptr);
  }
}

}  // namespace engine
