/*
 * Implements components that carry scene data and registers the factories that let templates add
 * components by type name. ParamSet ties two vectors together by index through a linear search,
 * and the rectangle components compute their minimum corner and debug outline from the object's
 * current world position. Each registered factory receives the object and its ComponentData, adds
 * the component, and copies in the fields it reads. The string names are the link to the scene
 * data, so they have to match the data exactly, including odd spellings.
 */
#include "views/DataComponents.h"

#include "views/GizmosUtils.h"
#include "engine/core/GameObject.h"
#include "ui/UIBindingHelpers.h"
#include "engine/core/Gizmos.h"
#include "engine/assets/Template.h"
#include "views/EffectUtils.h"
#include "views/SceneViews.h"

namespace emberlyn {

// These getters add the component when the object has none, so merely asking for one can change
// the object. An added component starts with the defaults of its class.
ParamSet* ParamSet::Get(engine::GameObject* go) { return uibind::GetOrAdd<ParamSet>(go); }
CustomTag* CustomTag::Get(engine::GameObject* go) { return uibind::GetOrAdd<CustomTag>(go); }
FlyPointData* FlyPointData::Get(engine::GameObject* go) { return uibind::GetOrAdd<FlyPointData>(go); }
PhysicsObject* PhysicsObject::Get(engine::GameObject* go) { return uibind::GetOrAdd<PhysicsObject>(go); }
PhysicsScene* PhysicsScene::Get(engine::GameObject* go) { return uibind::GetOrAdd<PhysicsScene>(go); }

// Linear scan that stops at the first match: with Keys {a, b, a}, "a" gives 0 and the last entry
// is never reached. A missing key gives -1, so callers test the sign before casting the result to
// size_t.
int ParamSet::IndexOf(const std::string& key) const {
  for (size_t i = 0; i < Keys.size(); ++i)
    if (Keys[i] == key) return static_cast<int>(i);
  return -1;
}

void ParamSet::Add(const std::string& key, const std::string& value) {
  // Scene data may hold fewer values than keys: pad first, so keys and values stay parallel.
  int i = IndexOf(key);
  if (i < 0) {
    // With Keys {a, b, c} and Values {1}, adding d pads Values to three entries, and the new pair
    // then lands at index 3 in both. Without the padding the new value would land at index 1 and
    // be read as the value of b.
    if (Values.size() < Keys.size()) Values.resize(Keys.size());
    Keys.push_back(key);
    Values.push_back(value);
    return;
  }
  // The key can exist while its value slot does not: for index 1 and empty Values, this grows
  // Values to two entries so that the write below stays in range.
  if (Values.size() <= static_cast<size_t>(i)) Values.resize(static_cast<size_t>(i) + 1);
  Values[static_cast<size_t>(i)] = value;
}

// A key without a value slot counts as absent: Keys {a, b} with Values {1} gives false for b. Once
// Add has padded Values, b has an empty text and counts as present.
bool ParamSet::ContainKey(const std::string& key) const {
  int i = IndexOf(key);
  return i >= 0 && static_cast<size_t>(i) < Values.size();
}

// Returns a copy. An empty result can mean a missing key, a missing slot or a stored empty text;
// ContainKey tells the last case from the others.
std::string ParamSet::Get(const std::string& key) const {
  int i = IndexOf(key);
  return i >= 0 && static_cast<size_t>(i) < Values.size() ? Values[static_cast<size_t>(i)] : std::string();
}

// Computed on each call, so the result follows a moving object: at world x 10 with width 4 it is
// 8. In the Ymin methods Y means the plane's second axis, which is world z.
float PhysicsObject::Xmin() const { return gameObject()->position().x - RectWidth / 2; }
float PhysicsObject::Ymin() const { return gameObject()->position().z - RectHeight / 2; }
float PhysicsScene::Xmin() const { return gameObject()->position().x - RectWidth / 2; }
float PhysicsScene::Ymin() const { return gameObject()->position().z - RectHeight / 2; }

// The gizmo colour is shared state that DrawRect reads, so it is set before the drawing call. The
// outline lies at height 0 whatever the object's own y.
void PhysicsObject::OnDrawGizmos() {
  engine::Gizmos::color = engine::Color(0, 0, 1, 1);
  const engine::Vector3 p = gameObject()->position();
  GizmosUtils::DrawRect(p.x, p.z, RectWidth, RectHeight, 0);
}

void PhysicsScene::OnDrawGizmos() {
  engine::Gizmos::color = engine::Color(1, 0, 0, 1);
  const engine::Vector3 p = gameObject()->position();
  GizmosUtils::DrawRect(p.x, p.z, RectWidth, RectHeight, 0);
}

void RegisterViewTemplateComponents() {
  using engine::ComponentData;
  using engine::GameObject;
  using engine::TemplateComponents;
  // The factories that ignore their ComponentData add a component with class defaults; callbacks
  // cannot come from the data and are assigned afterwards.
  TemplateComponents::Register("SceneDelegateView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<SceneDelegateView>(); });
  TemplateComponents::Register("SceneColliderView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<SceneColliderView>(); });
  TemplateComponents::Register("SceneColliderStayView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<SceneColliderStayView>(); });
  TemplateComponents::Register("SceneTriggerView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<SceneTriggerView>(); });
  TemplateComponents::Register("SceneTriggerStayView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<SceneTriggerStayView>(); });
  TemplateComponents::Register("AnimaEventView",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<AnimaEventView>(); });
  TemplateComponents::Register("PhoneShake",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<PhoneShake>(); });
  TemplateComponents::Register("ParamSet", [](GameObject& go, const ComponentData& d) {
    auto* p = go.AddComponent<ParamSet>();
    // Both lists are taken as they come, with no check that their lengths agree; the ParamSet
    // methods cope with missing values.
    p->Keys = d.GetStrings("Keys");
    p->Values = d.GetStrings("Values");
  });
  TemplateComponents::Register("CustomTag", [](GameObject& go, const ComponentData& d) {
    go.AddComponent<CustomTag>()->Tag = d.GetString("Tag");
  });
  TemplateComponents::Register("FlyPointData", [](GameObject& go, const ComponentData& d) {
    go.AddComponent<FlyPointData>()->AnimaSequence = d.GetStrings("AnimaSequence");
  });
  TemplateComponents::Register("EffectTime", [](GameObject& go, const ComponentData& d) {
    go.AddComponent<EffectTime>()->Duation = static_cast<float>(d.GetFloat("Duation"));
  });
  TemplateComponents::Register("PhysicsObject", [](GameObject& go, const ComponentData& d) {
    auto* p = go.AddComponent<PhysicsObject>();
    p->RectWidth = static_cast<float>(d.GetFloat("RectWidth"));
    p->RectHeight = static_cast<float>(d.GetFloat("RectHeight"));
    p->Static = d.GetBool("Static");
    p->Obstacle = d.GetBool("Obstacle");
    p->PathBlock = d.GetBool("PathBlock");
  });
  TemplateComponents::Register("ParticalOrderInLayer",
                               [](GameObject& go, const ComponentData&) { go.AddComponent<ParticalOrderInLayer>(); });
  TemplateComponents::Register("ParticleDelay", [](GameObject& go, const ComponentData& d) {
    auto* p = go.AddComponent<ParticleDelay>();
    p->ChangeDelayTime = static_cast<float>(d.GetFloat("ChangeDelayTime"));
    // A Set flag that is true in the data makes the adjustment run at the component's next Update,
    // without a script.
    p->Set = d.GetBool("Set");
  });
  TemplateComponents::Register("RendererSetHelper", [](GameObject& go, const ComponentData& d) {
    auto* r = go.AddComponent<RendererSetHelper>();
    r->LightProbeUsage = static_cast<engine::LightProbeUsage>(d.GetInt("LightProbeUsage", 1));
    r->ReflectionProbeUsage = static_cast<engine::ReflectionProbeUsage>(d.GetInt("ReflectionProbeUsage", 1));
    r->Set = d.GetBool("Set");
  });
  TemplateComponents::Register("FontSetHelper", [](GameObject& go, const ComponentData& d) {
    auto* f = go.AddComponent<FontSetHelper>();
    f->Style = static_cast<engine::FontStyle>(d.GetInt("Style"));
    f->Set = d.GetBool("Set");
  });
  TemplateComponents::Register("ParticleScaler", [](GameObject& go, const ComponentData& d) {
    auto* p = go.AddComponent<ParticleScaler>();
    p->particleScale = static_cast<float>(d.GetFloat("particleScale", 1));
    p->alsoScaleObject = d.GetBool("alsoScaleObject", true);
    // On an active object Awake runs while the component is being added, when particleScale is
    // still the default 1. Taking prevScale again here makes it match the value from the data.
    p->prevScale = p->particleScale;
  });
  TemplateComponents::Register("PhysicsScene", [](GameObject& go, const ComponentData& d) {
    auto* p = go.AddComponent<PhysicsScene>();
    p->RectWidth = static_cast<float>(d.GetFloat("RectWidth"));
    p->RectHeight = static_cast<float>(d.GetFloat("RectHeight"));
  });
}

}  // namespace emberlyn
