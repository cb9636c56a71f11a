/*
 * Adjusts renderers, particle systems and texts below an object, and provides helpers for copying,
 * layering, measuring and turning objects. The sorting component records each renderer's own order
 * in Awake, then writes canvas order plus that record whenever it is enabled or sees the canvas
 * order change. The one-shot adjusters poll a Set flag in Update and clear it, so one switch-on
 * gives one pass.
 */
#include "views/EffectUtils.h"

#include <cmath>

#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"

namespace emberlyn {

namespace {
// The canvas's sorting layer (an index into the sorting layers) as a renderer names it.
std::string LayerName(int id) {
  const auto& layers = engine::SortingLayer::layers();
  // An id outside the list, negative or too large, falls back to "Default" instead of indexing out
  // of range.
  return id >= 0 && static_cast<size_t>(id) < layers.size() ? layers[static_cast<size_t>(id)] : std::string("Default");
}

engine::Quaternion WorldRotation(const engine::GameObject* g) {
  engine::Quaternion q = engine::Quaternion::identity();
  // Each ancestor multiplies from the left, so a child under a parent yields parent * child. A
  // null start gives the identity, which suits a root object.
  for (; g; g = g->parent()) q = g->localRotation * q;
  return q;
}
}  // namespace

void ParticalOrderInLayer::Awake() {
  RenderSortingOrderDic.clear();
  renders.clear();
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
    renders.emplace_back(r);
    // The order is stored before RefreshSortingOrder overwrites it. Recording it again after a
    // refresh would count the canvas twice: an order of 2 under canvas order 10 becomes 12, and
    // would next become 22.
    RenderSortingOrderDic.emplace_back(r, r->sortingOrder);
  }
}

void ParticalOrderInLayer::RefreshSortingOrder() {
  // The canvas is looked up afresh, so a new parent counts from the next refresh. Without a canvas
  // the renderers keep their orders.
  parentCanvas = gameObject()->GetComponentInParent<engine::Canvas>();
  if (!parentCanvas) return;
  parentOrder = parentCanvas->sortingOrder;
  if (RenderSortingOrderDic.empty()) return;
  const std::string layer = LayerName(parentCanvas->sortingLayerID);
  for (auto& [r, offset] : RenderSortingOrderDic) {
    if (!r) continue;  // destroyed since
    r->sortingOrder = parentOrder + offset;
    r->sortingLayerName = layer;
  }
}

void ParticalOrderInLayer::Update() {
  if (parentCanvas && parentCanvas->sortingOrder != parentOrder) RefreshSortingOrder();
}

void ParticleDelay::Update() {
  if (!Set) return;
  // The change is added to the current delay, so each switch-on accumulates: 0.5 with a change of
  // 0.2 gives 0.7, then 0.9.
  for (engine::ParticleSystem* p : gameObject()->GetComponentsInChildren<engine::ParticleSystem>())
    if (p->isActiveAndEnabled()) p->startDelay += ChangeDelayTime;
  Set = false;
}

void RendererSetHelper::Update() {
  if (!Set) return;
  engine::Debug::Log("设置成功");
  Set = false;
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    r->lightProbeUsage = LightProbeUsage;
    r->reflectionProbeUsage = ReflectionProbeUsage;
  }
}

void ParticleScaler::ScaleShurikenSystems(float) {
  if (!targets.empty()) return;
  for (engine::ParticleSystem* p : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true))
    targets.emplace_back(p);
}

void ParticleScaler::ScaleTrailRenderers(float scaleFactor) {
  for (engine::TrailRenderer* t : gameObject()->GetComponentsInChildren<engine::TrailRenderer>(true)) {
    // Multiplies the current widths, so calls compound: a factor of 2 applied twice gives four
    // times the width.
    t->startWidth *= scaleFactor;
    t->endWidth *= scaleFactor;
  }
}

void FontSetHelper::Update() {
  if (!Set) return;
  Set = false;
  for (engine::Text* t : gameObject()->GetComponentsInChildren<engine::Text>()) {
    if (!t->isActiveAndEnabled()) continue;
    t->font = ReplaceFont;
    t->fontStyle = Style;
    t->SetAllDirty();
  }
}

engine::GameObject* GameObjCreater::CreateGameObjWithParent(const engine::AssetPtr& asset, engine::GameObject* trans) {
  // The cast gives null both for an empty pointer and for an asset of another kind, so one test
  // covers both.
  auto* tpl = dynamic_cast<const engine::Template*>(asset.get());
  return tpl ? tpl->Instantiate(trans) : nullptr;
}

engine::GameObject* GameObjCreater::CreateGameObjWithParent(const engine::GameObject* asset,
                                                            engine::GameObject* trans) {
  return asset ? engine::GameObject::Instantiate(asset, trans) : nullptr;
}

void GameObjCreater::SetLayerRecursive(engine::GameObject* o, const std::string& layer) {
  if (!o) return;
  const int n = engine::LayerMask::NameToLayer(layer);
  if (n < 0) {
    // -1 is no layer: leave the objects as they are.
    engine::Debug::LogWarning("SetLayerRecursive: unknown layer " + layer);
    return;
  }
  SetLayerInternal(o, n);
}

void GameObjCreater::SetLayerInternal(engine::GameObject* o, int layer) {
  // Needs a non-null object and a resolved layer number; SetLayerRecursive checks both once before
  // the recursion starts.
  o->layer = layer;
  for (engine::GameObject* c : o->children()) SetLayerInternal(c, layer);
}

float VectorUtils::TransDistance(engine::GameObject* a, engine::GameObject* b) {
  if (!a || !b) return 0;
  const engine::Vector3 p = a->position(), q = b->position();
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void VectorUtils::LookAtNoZ(engine::GameObject* from, engine::GameObject* look) {
  if (!from || !look) return;
  const engine::Vector3 p = from->position(), t = look->position();
  const float dx = t.x - p.x, dz = t.z - p.z;
  if (dx == 0 && dz == 0) return;  // straight above or below: no horizontal direction to face
  // With x as the first argument the angle is measured from the +z axis: a target straight along
  // +x gives 90 degrees.
  const float yaw = std::atan2(dx, dz) * 57.29577951308232f;
  const engine::Quaternion world = engine::Quaternion::Euler(0, yaw, 0);
  engine::Quaternion parent = WorldRotation(from->parent());
  const engine::Quaternion inv(-parent.x, -parent.y, -parent.z, parent.w);
  // The parent's inverse cancels its rotation, so parent * local equals the wanted world rotation:
  // under a parent turned by 30 degrees, a world yaw of 90 needs a local yaw of 60. The conjugate
  // serves as the inverse because rotation quaternions have unit length.
  from->localRotation = inv * world;
}

}  // namespace emberlyn
