#include "ui/Tweens.h"

#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace emberlyn {

using engine::Color;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using engine::Mathf::Clamp01;

namespace {

// Shared tail of every Begin: start and end values, then a jump to the end for a duration of 0.
template <class T, class Setup>
T* BeginWith(GameObject* go, float duration, float delay, Setup setup) {
  // Null from UITweener::Begin is passed on to the caller before setup can touch it.
  T* comp = UITweener::Begin<T>(go, duration, delay);
  if (!comp) return nullptr;
  setup(*comp);
  // Has to follow setup, because the end value sampled here is the one setup has just stored.
  // Negative durations are treated like 0.
  if (duration <= 0) {
    comp->Sample(1, true);
    comp->set_enabled(false);
  }
  return comp;
}

// The factor is not clamped, so a curve that overshoots carries through: from 0 to 10 at factor
// 1.1 gives 0 * -0.1 + 10 * 1.1 = 11.
float Blend(float a, float b, float f) { return a * (1 - f) + b * f; }
Vector3 Blend(Vector3 a, Vector3 b, float f) { return a * (1 - f) + b * f; }

}  // namespace

// ---------------------------------------------------------------- TweenPosition

Vector3 TweenPosition::value() {
  GameObject* go = gameObject();
  // worldSpace wins over ancoredPosition, and ancoredPosition without a RectTransform falls back
  // to the local position. set_value picks in the same order, so a value read here can be written
  // back in the same space.
  if (worldSpace) return go->position();
  if (ancoredPosition)
    if (auto* rt = go->GetComponent<engine::RectTransform>()) return Vector3(rt->anchoredPosition());
  return go->localPosition;
}

void TweenPosition::set_value(Vector3 v) {
  GameObject* go = gameObject();
  if (worldSpace) {
    go->set_position(v);
  } else if (ancoredPosition && go->GetComponent<engine::RectTransform>()) {
    // Only x and y reach the anchored position; the blended z is dropped.
    go->GetComponent<engine::RectTransform>()->set_anchoredPosition({v.x, v.y});
  } else {
    go->localPosition = v;
  }
}

void TweenPosition::OnUpdate(float f, bool) { set_value(Blend(from, to, f)); }

TweenPosition* TweenPosition::Begin(GameObject* go, float duration, Vector3 pos) {
  return BeginWith<TweenPosition>(go, duration, 0, [&](TweenPosition& t) {
    // The space flags stay as the component has them, so pos must be given in whichever space they
    // select.
    t.from = t.value();
    t.to = pos;
  });
}

TweenPosition* TweenPosition::Begin(GameObject* go, float duration, Vector3 pos, bool worldSpace) {
  return BeginWith<TweenPosition>(go, duration, 0, [&](TweenPosition& t) {
    // The flag must be set before value() is called, since value() reads in the space it selects.
    // Otherwise from and to would be measured in different spaces.
    t.worldSpace = worldSpace;
    t.from = t.value();
    t.to = pos;
  });
}

// ---------------------------------------------------------------- TweenRotation

Quaternion TweenRotation::value() const { return gameObject()->localRotation; }
void TweenRotation::set_value(Quaternion q) { gameObject()->localRotation = q; }

void TweenRotation::OnUpdate(float f, bool) {
  // Slerp works on the two end orientations, where 0 and 360 degrees are the same. Blending the
  // angles keeps whole turns: from 0 to 360 passes 180 at factor 0.5.
  if (quaternionLerp) {
    set_value(Quaternion::Slerp(Quaternion::Euler(from), Quaternion::Euler(to), f));
  } else {
    // Unlike the Blend-based position and scale tweens, the angle blend cannot overshoot: factor
    // 1.1 is held at 1.
    float c = Clamp01(f);
    set_value(Quaternion::Euler(Blend(from, to, c)));
  }
}

TweenRotation* TweenRotation::Begin(GameObject* go, float duration, Quaternion rot) {
  return BeginWith<TweenRotation>(go, duration, 0, [&](TweenRotation& t) {
    // Both ends are stored as angle triples. Several triples can describe one orientation, so the
    // angle blend runs between the ones eulerAngles returns, which need not be the shortest way
    // round.
    t.from = t.value().eulerAngles();
    t.to = rot.eulerAngles();
  });
}

// ---------------------------------------------------------------- TweenScale

Vector3 TweenScale::value() { return gameObject()->localScale; }
void TweenScale::set_value(Vector3 v) { gameObject()->localScale = v; }
void TweenScale::OnUpdate(float f, bool) { set_value(Blend(from, to, f)); }

TweenScale* TweenScale::Begin(GameObject* go, float duration, Vector3 scale) {
  return BeginWith<TweenScale>(go, duration, 0, [&](TweenScale& t) {
    t.from = t.value();
    t.to = scale;
  });
}

// ---------------------------------------------------------------- TweenColor

void TweenColor::Cache() {
  // Set before the lookups, so an object with no matching component is not searched again on every
  // update.
  mCached = true;
  mGraphic = GetComponent<engine::Graphic>();
  mSr = GetComponent<engine::SpriteRenderer>();
  // A sprite renderer rules out the material and the light, and the light is looked for only when
  // there is no renderer at all. The graphic is looked up regardless.
  if (!mSr) {
    if (auto* r = GetComponent<engine::Renderer>())
      mMat = r->sharedMaterial();
    else
      mLight = GetComponent<engine::Light>();
  }
}

Color TweenColor::value() {
  if (!mCached) Cache();
  if (auto* m = mMat.get()) return m->color();
  if (auto* s = mSr.get()) return s->color;
  if (auto* l = mLight.get()) return l->color;
  if (auto* g = mGraphic.get()) return g->color;
  // With no target the colour reads as black, and set_value then does nothing.
  return Color::black();
}

void TweenColor::set_value(Color c) {
  if (!mCached) Cache();
  if (auto* g = mGraphic.get()) {
    g->color = c;
    g->SetVerticesDirty();
  } else if (auto* m = mMat.get()) {
    m->set_color(c);
  } else if (auto* s = mSr.get()) {
    s->color = c;
  } else if (auto* l = mLight.get()) {
    l->color = c;
    // A nearly black light is switched off and comes back once it brightens: 0.003 in each channel
    // sums to 0.009 and disables it, 0.004 sums to 0.012 and enables it. Alpha plays no part.
    l->set_enabled(c.r + c.g + c.b > 0.01f);
  }
}

void TweenColor::OnUpdate(float f, bool) { set_value(Color::Lerp(from, to, f)); }

TweenColor* TweenColor::Begin(GameObject* go, float duration, Color color) {
  return BeginWith<TweenColor>(go, duration, 0, [&](TweenColor& t) {
    t.from = t.value();
    t.to = color;
  });
}

// ---------------------------------------------------------------- TweenAlpha

void TweenAlpha::Cache() {
  mCached = true;
  mSr = GetComponent<engine::SpriteRenderer>();
  // The material is used only when there is no sprite renderer. Graphics are not looked for here;
  // TweenAlphaUGUI covers those.
  if (!mSr)
    if (auto* r = GetComponent<engine::Renderer>()) mMat = r->sharedMaterial();
}

float TweenAlpha::value() {
  if (!mCached) Cache();
  if (auto* s = mSr.get()) return s->color.a;
  if (auto* m = mMat.get()) return m->color().a;
  return 1;
}

void TweenAlpha::set_value(float a) {
  if (!mCached) Cache();
  if (auto* s = mSr.get()) {
    s->color.a = a;
  } else if (auto* m = mMat.get()) {
    // The material's colour goes through accessors, so alpha is changed on a copy and the whole
    // colour written back, leaving red, green and blue as they were.
    Color c = m->color();
    c.a = a;
    m->set_color(c);
  }
}

void TweenAlpha::OnUpdate(float f, bool) { set_value(engine::Mathf::Lerp(from, to, f)); }

TweenAlpha* TweenAlpha::Begin(GameObject* go, float duration, float alpha, float delay) {
  return BeginWith<TweenAlpha>(go, duration, delay, [&](TweenAlpha& t) {
    t.from = t.value();
    t.to = alpha;
  });
}

// ---------------------------------------------------------------- TweenAlphaUGUI

void TweenAlphaUGUI::Cache() {
  mCached = true;
  _uguiElement = GetComponent<engine::Graphic>();
  if (!_uguiElement) _uguiElement = gameObject()->GetComponentInChildren<engine::Graphic>();
  if (IncludeChildren)
    for (auto* g : gameObject()->GetComponentsInChildren<engine::Graphic>(true))
      _childrenGraphicElements.emplace_back(g);
}

float TweenAlphaUGUI::value() {
  if (!mCached) Cache();
  auto* g = _uguiElement.get();
  // The start alpha comes from this one graphic, even when the children are tweened too.
  return g ? g->color.a : 1.0f;
}

void TweenAlphaUGUI::set_value(float a) {
  if (!mCached) Cache();
  auto write = [a](engine::Graphic* g) {
    if (!g) return;
    g->color.a = a;
    g->SetVerticesDirty();
  };
  write(_uguiElement.get());
  // Children all receive the same alpha, so differences between them are lost. Handles whose
  // graphic is gone come back null and are skipped by write.
  for (auto& h : _childrenGraphicElements) write(h.get());
}

void TweenAlphaUGUI::OnUpdate(float f, bool) { set_value(engine::Mathf::Lerp(from, to, f)); }

TweenAlphaUGUI* TweenAlphaUGUI::Begin(GameObject* go, float duration, float alpha, float delay) {
  return BeginWith<TweenAlphaUGUI>(go, duration, delay, [&](TweenAlphaUGUI& t) {
    t.from = t.value();
    t.to = alpha;
  });
}

// ---------------------------------------------------------------- TweenFOV

float TweenFOV::value() {
  // The camera is looked up on each call, so a missing one reads as 0 and makes set_value do
  // nothing.
  auto* c = cachedCamera();
  return c ? c->fieldOfView : 0.0f;
}
void TweenFOV::set_value(float v) {
  if (auto* c = cachedCamera()) c->fieldOfView = v;
}
void TweenFOV::OnUpdate(float f, bool) { set_value(Blend(from, to, f)); }

TweenFOV* TweenFOV::Begin(GameObject* go, float duration, float to) {
  return BeginWith<TweenFOV>(go, duration, 0, [&](TweenFOV& t) {
    t.from = t.value();
    t.to = to;
  });
}

// ---------------------------------------------------------------- TweenFill

float TweenFill::value() {
  if (!mCached) {
    // Marked as done even when no image is found, which keeps the lookup to a single try.
    mCached = true;
    mImage = GetComponent<engine::Image>();
  }
  auto* i = mImage.get();
  return i ? i->fillAmount() : 0.0f;
}

void TweenFill::set_value(float v) {
  // Called for its lookup alone; the returned amount is not needed.
  if (!mCached) value();
  if (auto* i = mImage.get()) i->set_fillAmount(v);
}

void TweenFill::OnUpdate(float f, bool) { set_value(engine::Mathf::Lerp(from, to, f)); }

TweenFill* TweenFill::Begin(GameObject* go, float duration, float fill) {
  return BeginWith<TweenFill>(go, duration, 0, [&](TweenFill& t) {
    t.from = t.value();
    t.to = fill;
  });
}

// ---------------------------------------------------------------- TweenOrthoSize

float TweenOrthoSize::value() {
  auto* c = GetComponent<engine::Camera>();
  return c ? c->orthographicSize : 0.0f;
}
void TweenOrthoSize::set_value(float v) {
  if (auto* c = GetComponent<engine::Camera>()) c->orthographicSize = v;
}
void TweenOrthoSize::OnUpdate(float f, bool) { set_value(Blend(from, to, f)); }

TweenOrthoSize* TweenOrthoSize::Begin(GameObject* go, float duration, float to) {
  return BeginWith<TweenOrthoSize>(go, duration, 0, [&](TweenOrthoSize& t) {
    t.from = t.value();
    t.to = to;
  });
}

// ---------------------------------------------------------------- TweenTransform

namespace {

// Climbs from g to the root, putting each parent's rotation on the left. About one shared axis, a
// local 30 under a parent at 90 gives 120. A null g yields identity, which lets callers pass the
// parent of a root object.
Quaternion WorldRotation(const GameObject* g) {
  Quaternion q = Quaternion::identity();
  for (; g; g = g->parent()) q = g->localRotation * q;
  return q;
}

}  // namespace

void TweenTransform::OnUpdate(float f, bool isFinished) {
  GameObject* target = to.get();
  if (!target) return;  // no end pose (never set, or destroyed)
  GameObject* self = gameObject();
  // The object's own pose is taken at the first update that has a target, not in Begin. It is kept
  // even when a source is set, and serves as the start whenever that source is missing.
  if (!mCached) {
    mCached = true;
    mPos = self->position();
    mRot = WorldRotation(self);
    mScale = self->localScale;
  }
  Vector3 p0 = mPos, s0 = mScale;
  Quaternion r0 = mRot;
  // Source and target are read afresh on each update, so the path follows them if they move.
  if (GameObject* src = from.get()) {
    p0 = src->position();
    s0 = src->localScale;
    r0 = WorldRotation(src);
  }
  self->set_position(Blend(p0, target->position(), f));
  self->localScale = Blend(s0, target->localScale, f);
  Quaternion world = Quaternion::Slerp(r0, WorldRotation(target), f);
  Quaternion parent = WorldRotation(self->parent());
  // For a unit quaternion the conjugate is the inverse, so this solves world = parent * local for
  // local. With the world at 120 and the parent at 90 about one axis, local becomes 30.
  self->localRotation = Quaternion{-parent.x, -parent.y, -parent.z, parent.w} * world;
  // Reparenting waits for the final update and comes after the pose is written, since the local
  // rotation above was worked out against the old parent.
  if (parentWhenFinished && isFinished) self->SetParent(target);
}

TweenTransform* TweenTransform::Begin(GameObject* go, float duration, GameObject* to) {
  return Begin(go, duration, nullptr, to);
}

TweenTransform* TweenTransform::Begin(GameObject* go, float duration, GameObject* from, GameObject* to) {
  return BeginWith<TweenTransform>(go, duration, 0, [&](TweenTransform& t) {
    t.from = from;
    t.to = to;
    t.mCached = false;  // a restarted tween starts from where the object is now
  });
}

// ---------------------------------------------------------------- TweenVolume

engine::AudioSource* TweenVolume::audioSource() {
  // The lookup is repeated while no source is held, so one added later is still found. The flag
  // limits the error to one per component.
  if (!mSource) {
    mSource = GetComponent<engine::AudioSource>();
    if (!mSource) {
      if (!mMissingLogged) engine::Debug::LogError("TweenVolume needs an AudioSource to work with");
      mMissingLogged = true;
      set_enabled(false);
    }
  }
  return mSource.get();
}

float TweenVolume::value() {
  auto* s = audioSource();
  return s ? s->volume : 0.0f;
}

void TweenVolume::set_value(float v) {
  if (auto* s = audioSource()) {
    s->volume = v;
    // At a volume of 0.01 or less the source is switched off, and a louder value switches it on
    // again.
    s->set_enabled(v > 0.01f);
  }
}

void TweenVolume::OnUpdate(float f, bool) {
  if (!mSource && !GetComponent<engine::AudioSource>()) {
    if (enabled()) audioSource();  // logs once and stops the tween
    return;
  }
  set_value(Blend(from, to, f));
}

TweenVolume* TweenVolume::Begin(GameObject* go, float duration, float targetVolume) {
  TweenVolume* t = UITweener::Begin<TweenVolume>(go, duration, 0);
  if (!t) return nullptr;
  t->from = t->value();
  t->to = targetVolume;
  // value() above has already filled mSource if a source exists. It is enabled before Play because
  // an earlier fade may have left it off.
  if (targetVolume > 0)
    if (auto* s = t->mSource.get()) {
      s->set_enabled(true);
      s->Play();
    }
  return t;
}

// ---------------------------------------------------------------- TweenButton

void TweenButton::Awake() {
  // One live handle is enough to keep a list that was filled in beforehand. If there is none, dead
  // entries are cleared and the object's own tweens are collected.
  bool any = false;
  for (auto& h : Tweens) any = any || static_cast<bool>(h);
  if (!any) {
    Tweens.clear();
    for (auto* t : gameObject()->GetComponents<UITweener>()) Tweens.emplace_back(t);
  }
}

void TweenButton::OnEnable() {
  for (auto& h : Tweens)
    if (UITweener* t = h.get()) {
      // Puts each tween at its start and leaves it idle until a press.
      t->ResetToStart();
      t->set_enabled(false);
    }
}

void TweenButton::OnClickBtn() {
  auto tweens = Tweens;  // a replay may change the list
  for (auto& h : tweens)
    if (UITweener* t = h.get()) {
      t->ResetToStart();
      t->PlayForward();
    }
}

// ---------------------------------------------------------------- TweenUtils

namespace {

// Callers set the starting scale first; this grows to 1.1 and settles at 1. The callback hangs on
// the second step, so it fires once the settling is done.
engine::SequencePtr PopSequence(GameObject* t, float up, float down, std::function<void()> callback) {
  auto seq = engine::Tweens::MakeSequence();
  seq->SetTarget(t);
  seq->Append(engine::Tweens::ScaleTo(t, {1.1f, 1.1f, 1.1f}, up));
  auto settle = engine::Tweens::ScaleTo(t, {1, 1, 1}, down);
  settle->OnComplete([callback = std::move(callback)] { engine::SafeInvoke(callback); });
  seq->Append(settle);
  return seq;
}

}  // namespace

engine::SequencePtr TweenUtils::TweenOpen(GameObject* t, std::function<void()> callback) {
  if (!t) {
    engine::Debug::LogError("[CommonUtils] TweenOpen 参数 transform 不能为空！");
    return nullptr;
  }
  t->localScale = {0, 0, 0};
  return PopSequence(t, 0.16f, 0.08f, std::move(callback));
}

engine::SequencePtr TweenUtils::TweenClose(GameObject* t, std::function<void()> callback, bool) {
  if (!t) {
    engine::Debug::LogError("[CommonUtils] TweenClose 参数 transform 不能为空！");
    return nullptr;
  }
  // Starts from full size whatever the scale was, for 0.16 s in all. The sequence also ends at
  // full size, so anything that should follow a close belongs in the callback.
  t->localScale = {1, 1, 1};
  return PopSequence(t, 0.08f, 0.08f, std::move(callback));
}

}  // namespace emberlyn
