#pragma once
// Small components and functions that adjust how effects and objects are drawn. The one-shot
// adjusters act in the frame after their Set flag is switched on, then switch it off again.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/fx/Effects.h"
#include "engine/math/Types.h"
#include "engine/render/MeshRenderer.h"
#include "engine/assets/Asset.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace emberlyn {

// Keeps the renderers below it drawn in the canvas's layer, at the canvas's order plus the order each
// had when this component was created.
class ParticalOrderInLayer : public engine::Component {
 public:
  engine::Handle<engine::Canvas> parentCanvas;
  int parentOrder = 0;
  std::vector<engine::Handle<engine::Renderer>> renders;
  std::vector<std::pair<engine::Handle<engine::Renderer>, int>> RenderSortingOrderDic;

  void Awake() override;
  void OnEnable() override { RefreshSortingOrder(); }
  void Update() override;
  void RefreshSortingOrder();
};

class ParticleDelay : public engine::Component {
 public:
  float ChangeDelayTime = 0;
  bool Set = false;
  void Update() override;
};

class RendererSetHelper : public engine::Component {
 public:
  engine::LightProbeUsage LightProbeUsage = engine::LightProbeUsage::BlendProbes;
  engine::ReflectionProbeUsage ReflectionProbeUsage = engine::ReflectionProbeUsage::BlendProbes;
  bool Set = false;
  void Update() override;
};

class ParticleScaler : public engine::Component {
 public:
  float particleScale = 1;
  bool alsoScaleObject = true;
  engine::Vector3 scaleVector;
  float prevScale = 0;
  std::vector<engine::Handle<engine::ParticleSystem>> targets;

  void Awake() override { prevScale = particleScale; }
  void ScaleShurikenSystems(float scaleFactor);
  void ScaleTrailRenderers(float scaleFactor);
  void ScaleLegacySystems(float) {}
  void SetScale(float) {}
};

// Replaces font and style of every active text below it, in the next frame after Set goes on.
class FontSetHelper : public engine::Component {
 public:
  decltype(engine::Text::font) ReplaceFont{};
  engine::FontStyle Style = engine::FontStyle::Normal;
  bool Set = false;
  void Update() override;
};

class GameObjCreater {
 public:
  // A copy of `asset` (a template, or a live object tree) under `trans`, keeping the asset's local
  // placement relative to the new parent; null when the asset is no scene object.
  static engine::GameObject* CreateGameObjWithParent(const engine::AssetPtr& asset, engine::GameObject* trans);
  static engine::GameObject* CreateGameObjWithParent(const engine::GameObject* asset, engine::GameObject* trans);
  // The layer named `layer` on o and everything below it (o first, then each child, depth first).
  // An unknown name changes nothing and is logged as a warning.
  static void SetLayerRecursive(engine::GameObject* o, const std::string& layer);
  static void SetLayerInternal(engine::GameObject* o, int layer);
};

class VectorUtils {
 public:
  static float TransDistance(engine::GameObject* a, engine::GameObject* b);
  // Turns `from` to face (look.x, from.y, look.z): about the vertical axis only.
  static void LookAtNoZ(engine::GameObject* from, engine::GameObject* look);
};

}  // namespace emberlyn
