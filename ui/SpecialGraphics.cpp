/*
 * Computes the geometry of several UI graphics and ground shapes in code instead of taking it from
 * art. The star graphic keeps one integer per spoke and turns them into a triangle fan plus marker
 * positions when its display is updated. The polygon image derives its corners from a list of
 * weights through one helper, and both drawing and hit testing go through it. The two text effects
 * rewrite vertices the text has already generated, one changing colours and the other positions.
 * The range helpers collect outline points around an object's facing and pass them to one shared
 * mesh builder.
 */
#include "ui/SpecialGraphics.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>

#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/RectTransform.h"

namespace emberlyn {

using engine::Color32;
using engine::GameObject;
using engine::UIVertex;
using engine::Vector2;
using engine::Vector3;

// ---------------------------------------------------------------- AttrStarImage

void AttrStarImage::Awake() {
  _canvasRenderer = gameObject()->GetOrAddComponent<engine::CanvasRenderer>();
  engine::RectTransform::Of(gameObject());
  if (NodeImage) _nodeList.emplace_back(NodeImage.get());
}

// Sets every value back to 0, even when the count stays the same. Markers are only ever added
// here: going from 6 spokes to 4 keeps six, and UpdateDisplay switches the last two off.
void AttrStarImage::SetMax(int max) {
  max = std::clamp(max, 0, kMaxSpokes);
  Attributes.assign(static_cast<size_t>(max), 0);
  engine::Image* tpl = NodeImage.get();
  if (!tpl) return;
  if (_nodeList.empty()) _nodeList.emplace_back(tpl);  // the marker was set after creation
  // The template is element 0 of the list, so the first copy is named Node1.
  while (static_cast<int>(_nodeList.size()) < max) {
    GameObject* copy = GameObject::Instantiate(tpl->gameObject(), gameObject());
    copy->set_name("Node" + std::to_string(_nodeList.size()));
    _nodeList.emplace_back(copy->GetComponent<engine::Image>());
  }
}

// An index outside the current spokes is ignored, so SetMax must come first. The new value shows
// only after UpdateDisplay.
void AttrStarImage::SetValue(int index, int value) {
  if (index >= 0 && index < static_cast<int>(Attributes.size())) Attributes[static_cast<size_t>(index)] = value;
}

Vector3 AttrStarImage::SpokePoint(int j) const {
  const int n = static_cast<int>(Attributes.size());
  if (j < 0 || j >= n) return {};
  // Spoke j is StartDirection turned clockwise by j * Circle / n degrees. With StartDirection (0,
  // 1), Circle 360 and n = 4, spoke 1 has a = 90 degrees and dir = (1, 0), pointing right.
  const float a = static_cast<float>(j) * Circle / static_cast<float>(n) * 0.017453292f;
  const float sx = StartDirection.x, sy = StartDirection.y;
  Vector3 dir{std::cos(a) * sx + std::sin(a) * sy, std::cos(a) * sy - std::sin(a) * sx, 0};
  // A maximum of 0 (or less) puts every point at the centre instead of dividing by it.
  const float ratio = MaxValue > 0 ? static_cast<float>(Attributes[static_cast<size_t>(j)]) / MaxValue : 0.0f;
  const float radius = engine::RectTransform::Of(gameObject())->sizeDelta().x;
  return dir * (ratio * radius);
}

void AttrStarImage::UpdateDisplay() {
  const int n = static_cast<int>(Attributes.size());
  for (size_t i = 0; i < _nodeList.size(); ++i)
    if (engine::Image* img = _nodeList[i].get()) img->gameObject()->SetActive(static_cast<int>(i) < n);
  _mesh.Clear();
  _mesh.AddVert(Vector3{0, 0, 0}, Color32{255, 255, 255, 255}, Vector2{0, 0});
  for (int j = 0; j < n; ++j) {
    Vector3 p = SpokePoint(j);
    _mesh.AddVert(p, Color32{255, 255, 255, 255}, Vector2{0, 0});
    // A spoke without its marker (fewer markers than spokes) only draws.
    if (static_cast<size_t>(j) < _nodeList.size())
      if (engine::Image* img = _nodeList[static_cast<size_t>(j)].get()) img->gameObject()->localPosition = p;
  }
  // Vertex 0 is the centre and spoke j is vertex j + 1. The last triangle wraps to vertex 1: with
  // n = 5, j = 4 gives (0, 5, 1), which closes the star.
  for (int j = 0; j < n; ++j) _mesh.AddTriangle(0, j + 1, j + 1 < n ? j + 2 : 1);
  if (auto* cr = _canvasRenderer.get()) {
    cr->SetMesh(_mesh);
    cr->SetMaterial(Material.get(), nullptr);
  }
}

engine::Routine AttrStarImage::Test() {
  SetMax(5);
  // Grows all five spokes together, one unit per step. With MaxValue 3 the values run 1, 2, 3,
  // since the test looks at v - 1.
  for (int v = 1; MaxValue > static_cast<float>(v - 1); ++v) {
    for (int i = 0; i < 5; ++i) SetValue(i, v);
    UpdateDisplay();
    co_await engine::WaitForSeconds{0.1f};
  }
}

// The values are kept, so a later UpdateDisplay brings the shape back.
void AttrStarImage::Hide() {
  _mesh.Clear();
  if (auto* cr = _canvasRenderer.get()) cr->SetMesh(_mesh);
}

// ---------------------------------------------------------------- PolygonImage

void PolygonImage::set_texture(engine::Texture2D* t) {
  if (m_Texture.get() == t) return;
  m_Texture = t;
  SetVerticesDirty();
  SetMaterialDirty();
}

// The image's own texture wins over the one of its material.
engine::Texture2D* PolygonImage::mainTextureForDraw() const {
  if (m_Texture) return m_Texture.get();
  if (material && material->mainTexture()) return material->mainTexture();
  return nullptr;  // white
}

namespace {

struct Spokes {
  int n = 0;
  float r = 0, delta = 0;
  // Points into the edge component's own vector, so a Spokes value is for use within one call and
  // must not be stored.
  const std::vector<float>* w = nullptr;
  Vector2 Point(int i, float weight) const {
    // The added 90 degrees put corner 0 at the top; later corners go counter-clockwise. With four
    // corners, corner 1 is at 180 degrees, on the left.
    float th = (static_cast<float>(i) * delta + 90) * engine::Mathf::Deg2Rad;
    return {r * weight * std::cos(th), r * weight * std::sin(th)};
  }
  // Only the weight index wraps; the angle may run past a full turn. With n = 5 and i = 4 it takes
  // weight 0 at 5 * 72 + 90 = 450 degrees, the same direction as corner 0.
  Vector2 B(int i) const { return Point(i + 1, (*w)[static_cast<size_t>((i + 1) % n)]); }
  Vector2 C(int i) const { return Point(i, (*w)[static_cast<size_t>(i)]); }
};

Spokes SpokesOf(const PolygonImage& p) {
  Spokes s;
  const PolygonImageEdge* e = p.edgeWeights.get();
  s.w = e ? e->Weights() : nullptr;
  s.n = s.w ? static_cast<int>(s.w->size()) : 0;
  engine::Rect rect = p.rectTransform()->rect();
  // Half the shorter side, so a weight of 1 stays within the rectangle's size: 200 by 100 gives a
  // radius of 50.
  s.r = std::min(rect.width, rect.height) / 2;
  s.delta = s.n > 0 ? 360.0f / static_cast<float>(s.n) : 0;
  return s;
}

}  // namespace

void PolygonImage::OnPopulateMesh(engine::VertexHelper& vh) {
  Spokes s = SpokesOf(*this);
  // Two corners or fewer enclose no area, so the base graphic's mesh is drawn instead.
  if (s.n <= 2) {
    Graphic::OnPopulateMesh(vh);
    return;
  }
  vh.Clear();
  const Color32 c = static_cast<Color32>(color);
  // Triangles share no vertices, because a corner has texture coordinate (0, 1) in one triangle
  // and (1, 0) in its neighbour. Triangle i therefore owns vertices 3i to 3i + 2.
  for (int i = 0; i < s.n; ++i) {
    Vector2 b = s.B(i), cc = s.C(i);
    vh.AddVert(Vector3{0, 0, 0}, c, Vector2{0, 0});
    vh.AddVert(Vector3{b.x, b.y, 0}, c, Vector2{0, 1});
    vh.AddVert(Vector3{cc.x, cc.y, 0}, c, Vector2{1, 0});
    vh.AddTriangle(3 * i, 3 * i + 1, 3 * i + 2);
  }
}

bool PolygonImage::IsInTriangle(Vector2 v1, Vector2 v2, Vector2 v3, Vector2 p) {
  Vector2 e0 = v3 - v1, e1 = v2 - v1, e2 = p - v1;
  float d00 = Vector2::Dot(e0, e0), d01 = Vector2::Dot(e0, e1), d02 = Vector2::Dot(e0, e2);
  float d11 = Vector2::Dot(e1, e1), d12 = Vector2::Dot(e1, e2);
  float den = d00 * d11 - d01 * d01;
  if (den == 0) return false;  // zero area
  // Solves p = v1 + u * (v3 - v1) + v * (v2 - v1). For v1 (0, 0), v2 (0, 1), v3 (1, 0), the point
  // (0.6, 0.6) has u and v in range, but their sum 1.2 puts it outside.
  float inv = 1 / den;
  float u = (d11 * d02 - d01 * d12) * inv;
  float v = (d00 * d12 - d01 * d02) * inv;
  constexpr float eps = 1e-5f;  // points on an edge count despite rounding
  return u >= -eps && u <= 1 + eps && v >= -eps && v <= 1 + eps && u + v <= 1 + eps;
}

bool PolygonImage::ContainsLocal(Vector2 local) const {
  Spokes s = SpokesOf(*this);
  if (!s.w) return false;
  for (int i = 0; i < s.n; ++i)
    if (IsInTriangle({0, 0}, s.B(i), s.C(i), local)) return true;
  return false;
}

bool PolygonImage::Raycast(Vector2 screenPoint) const {
  if (!raycastTarget || !isActiveAndEnabled()) return false;
  Vector2 local;
  if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform(), screenPoint, &local))
    return false;
  return ContainsLocal(local);
}

bool PolygonImage::SetEdgeWeights(const std::vector<std::string>& data) {
  // No data, or no weights to fill, counts as success and changes nothing.
  if (data.empty()) return true;
  PolygonImageEdge* e = edgeWeights.get();
  if (!e || !e->Weights()) return true;
  auto& w = e->weights();
  for (size_t i = 0; i < w.size(); ++i) {
    if (i >= data.size()) return false;
    const char* s = data[i].c_str();
    char* end = nullptr;
    float v = std::strtof(s, &end);
    // Only text that doesn't start with a number fails; strtof reads "0.5x" as 0.5.
    if (end == s) return false;
    w[i] = v;
  }
  SetVerticesDirty();
  return true;
}

// ---------------------------------------------------------------- TextGradientColor

void TextGradientColor::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  vh.GetUIVertexStream(mVertexList);
  // The stream holds six vertices per character, two triangles over four corners. Vertices 0, 1
  // and 5 lie on the upper edge and 2, 3 and 4 on the lower, so shared corners must get equal
  // colours.
  for (size_t i = 0; i + 5 < mVertexList.size(); i += 6) {
    mVertexList[i].color = mVertexList[i + 1].color = mVertexList[i + 5].color = topColor;
    mVertexList[i + 2].color = mVertexList[i + 3].color = mVertexList[i + 4].color = bottomColor;
  }
  vh.AddUIVertexTriangleStream(mVertexList);
}

// ---------------------------------------------------------------- VerticalText

void VerticalText::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  auto* text = GetComponent<engine::Text>();
  if (!text) return;
  const int f = text->fontSize;
  const Vector2 size = engine::RectTransform::Of(gameObject())->sizeDelta();
  lineSpacing = text->lineSpacing * static_cast<float>(f);
  textSpacing = spacing * static_cast<float>(f);
  // Centre of the first character, half a font size in from the right and top edges. Size 100 by
  // 200 with font size 20 gives (40, 90); each line then becomes a column further left.
  xOffset = size.x / 2 - static_cast<float>(f / 2);
  yOffset = size.y / 2 - static_cast<float>(f / 2);

  const auto& lines = text->cachedTextGenerator().lines();
  const int visible = vh.currentVertCount() / 4;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int start = lines[i].startCharIdx;
    // Up to the line's closing character; the last line up to the last visible character, itself
    // included.
    const int end = i + 1 < lines.size() ? lines[i + 1].startCharIdx - 1 : visible;
    for (int k = start; k < end && k < visible; ++k) {
      const int row = k - start;
      // Corners 0 and 2 are diagonal, so their mean is the glyph's centre. All four corners move
      // by the same vector, which keeps the glyph upright and its size unchanged.
      UIVertex v0 = vh.PopulateUIVertex(4 * k), v2 = vh.PopulateUIVertex(4 * k + 2);
      Vector3 centre = (v0.position + v2.position) * 0.5f;
      Vector3 target{xOffset - static_cast<float>(i) * lineSpacing, yOffset - static_cast<float>(row) * textSpacing, 0};
      Vector3 move = target - centre;
      for (int q = 0; q < 4; ++q) {
        UIVertex v = vh.PopulateUIVertex(4 * k + q);
        v.position += move;
        vh.SetUIVertex(v, 4 * k + q);
      }
    }
  }
}

// ---------------------------------------------------------------- RangeDrawHelper

Vector3 RangeDrawHelper::Turned(GameObject* t, float degrees) {
  engine::Quaternion rot = engine::Quaternion::identity();
  // Walks up to the root, putting each parent's rotation on the left, which yields the world
  // rotation. The extra turn is then about the world's up axis, not the object's own.
  for (GameObject* g = t; g; g = g->parent()) rot = g->localRotation * rot;
  Vector3 forward = rot * Vector3::forward();
  return engine::Quaternion::AngleAxis(degrees, Vector3::up()) * forward;
}

GameObject* RangeDrawHelper::CreateMesh(const std::vector<Vector3>& vertices, GameObject* meshObj) {
  // Checked before the mesh is created, so a null target leaves no unused mesh behind.
  if (!meshObj) return nullptr;
  engine::Mesh* mesh = engine::Mesh::Create(kMeshName);
  mesh->SetVertices(vertices);
  std::vector<int> tris;
  // Fans out from point 0, so callers must pass the points in order around the outline: four
  // points give (0, 1, 2) and (0, 2, 3).
  for (int j = 0; j + 2 < static_cast<int>(vertices.size()); ++j) tris.insert(tris.end(), {0, j + 1, j + 2});
  mesh->SetTriangles(tris);
  auto* filter = meshObj->GetOrAddComponent<engine::MeshFilter>();
  meshObj->GetOrAddComponent<engine::MeshRenderer>();
  engine::Mesh* old = filter->sharedMesh();
  filter->set_sharedMesh(mesh);
  // Destroys only a mesh bearing the helper's name, after the filter has let go of it; a
  // differently named mesh is left alone.
  if (old && old != mesh && old->name() == kMeshName) engine::Object::Destroy(old);
  return meshObj;
}

GameObject* RangeDrawHelper::DrawSectorSolid(GameObject* t, Vector3 center, float angle, float radius,
                                             GameObject* meshObj) {
  std::vector<Vector3> pts{center};
  // Runs from -angle / 2 to +angle / 2 in 100 steps: an angle of 90 covers -45 to 45 degrees
  // around the facing.
  for (int i = 0; i <= 100; ++i)
    pts.push_back(center + Turned(t, -angle / 2 + static_cast<float>(i) * angle / 100) * radius);
  return CreateMesh(pts, meshObj);
}

GameObject* RangeDrawHelper::DrawCircleSolid(GameObject* t, Vector3 center, float radius, GameObject* meshObj) {
  std::vector<Vector3> pts;
  // No centre point is needed, since a circle is convex and can fan from its own rim. Point 100,
  // at 360 degrees, meets point 0 again and closes it.
  for (int i = 0; i <= 100; ++i) pts.push_back(center + Turned(t, static_cast<float>(i) * 3.6f) * radius);
  return CreateMesh(pts, meshObj);
}

GameObject* RangeDrawHelper::DrawRectangleSolid(GameObject* t, Vector3 bottomMiddle, float length, float width,
                                                GameObject* meshObj) {
  const float h = width / 2;
  Vector3 fwd = Turned(t, 0), right = Turned(t, 90);
  // Near left, far left, far right, near right: going around the edge keeps the two fan triangles
  // from overlapping.
  std::vector<Vector3> pts{bottomMiddle - right * h, bottomMiddle - right * h + fwd * length,
                           bottomMiddle + right * h + fwd * length, bottomMiddle + right * h};
  return CreateMesh(pts, meshObj);
}

}  // namespace emberlyn
