#pragma once
// The tween family: one UITweener per animated property, blending `from` and `to` by the shaped
// factor into `value`; TweenButton replays its object's tweens on press; TweenUtils builds the panel
// open and close pop sequences on the tweening driver.
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/fx/Effects.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"
#include "ui/UITweener.h"

namespace emberlyn {

// A tween of one value: `from` and `to`, the animated property as `value`, and the copies between them.
template <class V>
class ValueTweener : public UITweener {
 public:
  V from, to;
  virtual V value() = 0;
  virtual void set_value(V v) = 0;
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  void SetCurrentValueToStart() { set_value(from); }
  void SetCurrentValueToEnd() { set_value(to); }

 protected:
  ValueTweener(V f, V t) : from(f), to(t) {}
};

class TweenPosition : public ValueTweener<engine::Vector3> {
 public:
  EMBERLYN_CLONEABLE(TweenPosition)
  static constexpr const char* kKindName = "TweenPosition";
  TweenPosition() : ValueTweener(engine::Vector3{}, engine::Vector3{}) {}
  bool worldSpace = false;
  bool ancoredPosition = false;

  engine::GameObject* cachedTransform() const { return gameObject(); }
  engine::Vector3 value() override;
  void set_value(engine::Vector3 v) override;
  static TweenPosition* Begin(engine::GameObject* go, float duration, engine::Vector3 pos);
  static TweenPosition* Begin(engine::GameObject* go, float duration, engine::Vector3 pos, bool worldSpace);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenRotation : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenRotation)
  static constexpr const char* kKindName = "TweenRotation";
  engine::Vector3 from, to;  // Euler angles, degrees
  bool quaternionLerp = false;

  engine::Quaternion value() const;
  void set_value(engine::Quaternion q);
  void SetStartToCurrentValue() override { from = value().eulerAngles(); }
  void SetEndToCurrentValue() override { to = value().eulerAngles(); }
  void SetCurrentValueToStart() { set_value(engine::Quaternion::Euler(from)); }
  void SetCurrentValueToEnd() { set_value(engine::Quaternion::Euler(to)); }
  static TweenRotation* Begin(engine::GameObject* go, float duration, engine::Quaternion rot);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenScale : public ValueTweener<engine::Vector3> {
 public:
  EMBERLYN_CLONEABLE(TweenScale)
  static constexpr const char* kKindName = "TweenScale";
  TweenScale() : ValueTweener(engine::Vector3{1, 1, 1}, engine::Vector3{1, 1, 1}) {}

  engine::Vector3 value() override;
  void set_value(engine::Vector3 v) override;
  static TweenScale* Begin(engine::GameObject* go, float duration, engine::Vector3 scale);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenColor : public ValueTweener<engine::Color> {
 public:
  EMBERLYN_CLONEABLE(TweenColor)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap&) override {
    mCached = false;
    mMat = nullptr;
    mLight = nullptr;
    mSr = nullptr;
    mGraphic = nullptr;
  }
  static constexpr const char* kKindName = "TweenColor";
  TweenColor() : ValueTweener(engine::Color::white(), engine::Color::white()) {}

  engine::Color value() override;
  void set_value(engine::Color c) override;
  static TweenColor* Begin(engine::GameObject* go, float duration, engine::Color color);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  void Cache();
  bool mCached = false;
  engine::Handle<engine::Material> mMat;
  engine::Handle<engine::Light> mLight;
  engine::Handle<engine::SpriteRenderer> mSr;
  engine::Handle<engine::Graphic> mGraphic;
};

class TweenAlpha : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenAlpha)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap&) override {
    mCached = false;
    mMat = nullptr;
    mSr = nullptr;
  }
  static constexpr const char* kKindName = "TweenAlpha";
  TweenAlpha() : ValueTweener(1, 1) {}

  float value() override;
  void set_value(float a) override;
  static TweenAlpha* Begin(engine::GameObject* go, float duration, float alpha, float delay = 0);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  void Cache();
  bool mCached = false;
  engine::Handle<engine::Material> mMat;
  engine::Handle<engine::SpriteRenderer> mSr;
};

class TweenAlphaUGUI : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenAlphaUGUI)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap&) override {
    mCached = false;
    _uguiElement = nullptr;
    _childrenGraphicElements.clear();
  }
  static constexpr const char* kKindName = "TweenAlphaUGUI";
  TweenAlphaUGUI() : ValueTweener(1, 1) {}
  bool IncludeChildren = false;

  float value() override;
  void set_value(float a) override;
  static TweenAlphaUGUI* Begin(engine::GameObject* go, float duration, float alpha, float delay = 0);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  void Cache();
  bool mCached = false;
  engine::Handle<engine::Graphic> _uguiElement;
  std::vector<engine::Handle<engine::Graphic>> _childrenGraphicElements;
};

class TweenFOV : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenFOV)
  static constexpr const char* kKindName = "TweenFOV";
  TweenFOV() : ValueTweener(45, 45) {}

  engine::Camera* cachedCamera() const { return GetComponent<engine::Camera>(); }
  float value() override;
  void set_value(float v) override;
  static TweenFOV* Begin(engine::GameObject* go, float duration, float to);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenFill : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenFill)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap&) override {
    mCached = false;
    mImage = nullptr;
  }
  static constexpr const char* kKindName = "TweenFill";
  TweenFill() : ValueTweener(1, 1) {}

  float value() override;
  void set_value(float v) override;
  static TweenFill* Begin(engine::GameObject* go, float duration, float fill);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  bool mCached = false;
  engine::Handle<engine::Image> mImage;
};

class TweenOrthoSize : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenOrthoSize)
  static constexpr const char* kKindName = "TweenOrthoSize";
  TweenOrthoSize() : ValueTweener(1, 1) {}

  float value() override;
  void set_value(float v) override;
  static TweenOrthoSize* Begin(engine::GameObject* go, float duration, float to);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenTransform : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenTransform)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& map) override {
    map.Remap(from);
    map.Remap(to);
    mCached = false;
  }
  static constexpr const char* kKindName = "TweenTransform";
  engine::Handle<engine::GameObject> from, to;
  bool parentWhenFinished = false;

  static TweenTransform* Begin(engine::GameObject* go, float duration, engine::GameObject* to);
  static TweenTransform* Begin(engine::GameObject* go, float duration, engine::GameObject* from,
                               engine::GameObject* to);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  bool mCached = false;
  engine::Vector3 mPos;
  engine::Quaternion mRot;
  engine::Vector3 mScale{1, 1, 1};
};

class TweenVolume : public ValueTweener<float> {
 public:
  EMBERLYN_CLONEABLE(TweenVolume)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap&) override { mSource = nullptr; }
  static constexpr const char* kKindName = "TweenVolume";
  TweenVolume() : ValueTweener(1, 1) {}

  // The audio source on the object; without one, the error line and the tween disables itself.
  engine::AudioSource* audioSource();
  float value() override;
  void set_value(float v) override;
  static TweenVolume* Begin(engine::GameObject* go, float duration, float targetVolume);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  engine::Handle<engine::AudioSource> mSource;
  bool mMissingLogged = false;
};

// Replays the tweens of its object from their start whenever the object is pressed.
class TweenButton : public engine::Component, public engine::IPointerDownHandler {
 public:
  EMBERLYN_CLONEABLE(TweenButton)
  void RemapReferences(const engine::CloneMap& map) override {
    for (auto& h : Tweens) map.Remap(h);
  }
  std::vector<engine::Handle<UITweener>> Tweens;

  void Awake() override;
  void OnEnable() override;
  void OnPointerDown(engine::PointerEventData& e) override { OnClickBtn(); }
  void OnClickBtn();
};

class TweenUtils {
 public:
  // Scale from 0 up to 1.1 (0.16 s) and back to 1 (0.08 s); the callback runs when set.
  static engine::SequencePtr TweenOpen(engine::GameObject* t, std::function<void()> callback);
  // Scale from 1 to 1.1 (0.08 s) and back to 1 (0.08 s). Null (and an error) without a transform.
  static engine::SequencePtr TweenClose(engine::GameObject* t, std::function<void()> callback, bool tweenAlpha = false);
};

}  // namespace emberlyn
