#pragma once
// Shapes and text effects the canvas toolkit does not offer: a radar chart (AttrStarImage), a
// weighted polygon with its own hit test (PolygonImage), a vertical two-colour text gradient
// (TextGradientColor), vertical text columns (VerticalText), an invisible hit area (EmptyRaycast) and
// flat range meshes for the world (RangeDrawHelper).
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/Graphic.h"

namespace emberlyn {

class AttrStarImage : public engine::Component {
 public:
  static constexpr float Circle = 360;
  // Most spokes a chart takes (each one is a marker object and two triangles).
  static constexpr int kMaxSpokes = 64;
  std::vector<int> Attributes;
  engine::Handle<engine::Material> Material;
  engine::Handle<engine::Image> NodeImage;
  float MaxValue = 100;
  engine::Vector3 StartDirection{0, 1, 0};

  void Awake() override;
  void OnDisable() override { Hide(); }

  // n spokes of value 0 (at most kMaxSpokes); marker copies of NodeImage up to n ("Node1", ...).
  void SetMax(int max);
  void SetValue(int index, int value);
  void UpdateDisplay();
  void Hide();
  // Demonstration (nothing starts it): five spokes rising by 1 every 0.1 s up to MaxValue.
  engine::Routine Test();

  // Point of spoke j for its present value (what UpdateDisplay puts at vertex j + 1).
  engine::Vector3 SpokePoint(int j) const;
  const std::vector<engine::Handle<engine::Image>>& nodes() const { return _nodeList; }
  const engine::VertexHelper& mesh() const { return _mesh; }

 private:
  engine::VertexHelper _mesh;
  engine::Handle<engine::CanvasRenderer> _canvasRenderer;
  std::vector<engine::Handle<engine::Image>> _nodeList;
};

class PolygonImageEdge : public engine::Component {
 public:
  EMBERLYN_CLONEABLE(PolygonImageEdge)
  const std::vector<float>* Weights() const { return hasWeights_ ? &m_Weights : nullptr; }
  // An absent list (null) is ignored.
  void set_Weights(const std::vector<float>* w) {
    if (!w) return;
    m_Weights = *w;
    hasWeights_ = true;
  }
  int EdgeCount() const { return hasWeights_ ? static_cast<int>(m_Weights.size()) : 0; }
  std::vector<float>& weights() { return m_Weights; }

 private:
  std::vector<float> m_Weights;
  bool hasWeights_ = true;
};

class PolygonImage : public engine::Graphic {
 public:
  engine::Handle<PolygonImageEdge> edgeWeights;

  engine::Texture2D* texture() const { return m_Texture.get(); }
  void set_texture(engine::Texture2D* t);
  engine::Texture2D* mainTextureForDraw() const override;
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  bool Raycast(engine::Vector2 screenPoint) const override;
  // Whether a point in the rectangle's frame (pivot at the origin) lies in the polygon.
  bool ContainsLocal(engine::Vector2 local) const;
  // Each existing weight takes the number parsed from the text at its index; false when a text is
  // missing or is not a number (the weights before it are set).
  bool SetEdgeWeights(const std::vector<std::string>& data);
  static bool IsInTriangle(engine::Vector2 v1, engine::Vector2 v2, engine::Vector2 v3, engine::Vector2 p);

 private:
  engine::Handle<engine::Texture2D> m_Texture;
};

// Every character quad: top vertices take topColor, bottom ones bottomColor, alpha included.
class TextGradientColor : public engine::Component, public engine::IMeshModifier {
 public:
  EMBERLYN_CLONEABLE(TextGradientColor)
  engine::Color32 topColor{255, 255, 255, 255};
  engine::Color32 bottomColor{0, 0, 0, 255};
  void ModifyMesh(engine::VertexHelper& vh) override;

 private:
  std::vector<engine::UIVertex> mVertexList;
};

// Sets the text's lines as columns, right to left, characters top to bottom.
class VerticalText : public engine::Component, public engine::IMeshModifier {
 public:
  EMBERLYN_CLONEABLE(VerticalText)
  float spacing = 1;
  float lineSpacing = 1, textSpacing = 1, xOffset = 0, yOffset = 0;
  void ModifyMesh(engine::VertexHelper& vh) override;
};

// Draws nothing; takes pointer hits over its rectangle.
class EmptyRaycast : public engine::Graphic {
 public:
  EMBERLYN_CLONEABLE(EmptyRaycast)
  void OnPopulateMesh(engine::VertexHelper& vh) override { vh.Clear(); }
};

class RangeDrawHelper {
 public:
  static constexpr const char* kMeshName = "RangeDrawMesh";
  // A fan mesh of the points on meshObj (a mesh filter and renderer are added when missing); the
  // mesh it replaces, when this helper made it, is destroyed.
  static engine::GameObject* CreateMesh(const std::vector<engine::Vector3>& vertices, engine::GameObject* meshObj);
  static engine::GameObject* DrawSectorSolid(engine::GameObject* t, engine::Vector3 center, float angle, float radius,
                                             engine::GameObject* meshObj);
  static engine::GameObject* DrawCircleSolid(engine::GameObject* t, engine::Vector3 center, float radius,
                                             engine::GameObject* meshObj);
  static engine::GameObject* DrawRectangleSolid(engine::GameObject* t, engine::Vector3 bottomMiddle, float length,
                                                float width, engine::GameObject* meshObj);
  // Forward of t turned about the vertical axis by degrees (positive towards right).
  static engine::Vector3 Turned(engine::GameObject* t, float degrees);
};

}  // namespace emberlyn
