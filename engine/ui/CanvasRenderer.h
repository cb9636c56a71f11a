#pragma once
// Canvas meshes: the vertex helper graphics fill, mesh effects that change what was filled (run in
// component order on the graphic's object), the canvas renderer that holds a graphic's mesh, and
// rectangle masks that clip everything below them.
#include <vector>

#include "engine/core/Component.h"
#include "engine/assets/Texture2D.h"
#include "engine/math/Types.h"
#include "engine/render/Material.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

// Vertices and triangles of one graphic, in its rectangle's frame.
class VertexHelper {
 public:
  void Clear() {
    verts_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(verts_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(const UIVertex& v) { verts_.push_back(v); }
  void AddVert(Vector3 position, Color32 color, Vector2 uv0) { verts_.push_back({position, color, uv0}); }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  // Four corners in order (TL, TR, BR, BL or any winding going round): two triangles.
  void AddUIVertexQuad(const UIVertex quad[4]);
  UIVertex PopulateUIVertex(int i) const { return verts_[static_cast<size_t>(i)]; }
  void SetUIVertex(const UIVertex& v, int i) { verts_[static_cast<size_t>(i)] = v; }
  // The triangles as a list of vertices, three per triangle.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  // Replaces the contents with a triangle list.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
  const std::vector<UIVertex>& vertices() const { return verts_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> verts_;
  std::vector<int> indices_;
};

// Changes a graphic's mesh after it was filled (outline, shadow, gradient...).
class IMeshModifier {
 public:
  virtual ~IMeshModifier() = default;
  virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// Holds the mesh a graphic draws with, its material and texture.
class CanvasRenderer : public Component {
 public:
  EMBERLYN_CLONEABLE(CanvasRenderer)
  void SetMesh(const VertexHelper& vh) {
    verts_ = vh.vertices();
    indices_ = vh.indices();
  }
  void SetMaterial(Material* m, Texture2D* t) {
    material_ = m;
    texture_ = t;
  }
  void Clear() {
    verts_.clear();
    indices_.clear();
    material_ = nullptr;
    texture_ = nullptr;
  }
  const std::vector<UIVertex>& vertices() const { return verts_; }
  const std::vector<int>& indices() const { return indices_; }
  Material* material() const { return material_.get(); }
  Texture2D* texture() const { return texture_.get(); }
  int vertexCount() const { return static_cast<int>(verts_.size()); }

 private:
  std::vector<UIVertex> verts_;
  std::vector<int> indices_;
  Handle<Material> material_;
  Handle<Texture2D> texture_;
};

// Clips the graphics below it (its own included) to its rectangle; nested masks intersect.
class RectMask2D : public Component {
 public:
  EMBERLYN_CLONEABLE(RectMask2D)
  // The rectangle on the screen, in pixels.
  Rect screenRect() const;
};

// Draws every active overlay canvas into the frame (lowest sortingOrder first), each canvas's
// graphics in draw order (depth first, children after their parent); registered as the engine's
// canvas overlay pass the first time a canvas wakes up.
struct CanvasDrawing {
  static void EnsureRegistered();
  static void DrawAll(class Rasterizer& r);
  // The material graphics draw with when they name none ("Emberlyn/UI").
  static Material* defaultMaterial();
};

}  // namespace engine
