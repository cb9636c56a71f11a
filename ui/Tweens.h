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

class TweenPosition : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenPosition)
  static constexpr const char* kKindName = "TweenPosition";
  engine::Vector3 from, to;
  bool worldSpace = false;
  bool ancoredPosition = false;

  engine::GameObject* cachedTransform() const { return gameObject(); }
  engine::Vector3 value() const;
  void set_value(engine::Vector3 v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  void SetCurrentValueToStart() { set_value(from); }
  void SetCurrentValueToEnd() { set_value(to); }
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

class TweenScale : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenScale)
  static constexpr const char* kKindName = "TweenScale";
  engine::Vector3 from{1, 1, 1}, to{1, 1, 1};

  engine::Vector3 value() const;
  void set_value(engine::Vector3 v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  void SetCurrentValueToStart() { set_value(from); }
  void SetCurrentValueToEnd() { set_value(to); }
  static TweenScale* Begin(engine::GameObject* go, float duration, engine::Vector3 scale);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenColor : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenColor)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& ) override {
    mCached = false;
    mMat = nullptr;
    mLight = nullptr;
    mSr = nullptr;
    mGraphic = nullptr;
  }
  static constexpr const char* kKindName = "TweenColor";
  engine::Color from = engine::Color::white(), to = engine::Color::white();

  engine::Color value();
  void set_value(engine::Color c);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  void SetCurrentValueToStart() { set_value(from); }
  void SetCurrentValueToEnd() { set_value(to); }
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

class TweenAlpha : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenAlpha)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& ) override {
    mCached = false;
    mMat = nullptr;
    mSr = nullptr;
  }
  static constexpr const char* kKindName = "TweenAlpha";
  float from = 1, to = 1;

  float value();
  void set_value(float a);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  static TweenAlpha* Begin(engine::GameObject* go, float duration, float alpha, float delay = 0);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  void Cache();
  bool mCached = false;
  engine::Handle<engine::Material> mMat;
  engine::Handle<engine::SpriteRenderer> mSr;
};

class TweenAlphaUGUI : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenAlphaUGUI)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& ) override {
    mCached = false;
    _uguiElement = nullptr;
    _childrenGraphicElements.clear();
  }
  static constexpr const char* kKindName = "TweenAlphaUGUI";
  float from = 1, to = 1;
  bool IncludeChildren = false;

  float value();
  void set_value(float a);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  static TweenAlphaUGUI* Begin(engine::GameObject* go, float duration, float alpha, float delay = 0);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  void Cache();
  bool mCached = false;
  engine::Handle<engine::Graphic> _uguiElement;
  std::vector<engine::Handle<engine::Graphic>> _childrenGraphicElements;
};

class TweenFOV : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenFOV)
  static constexpr const char* kKindName = "TweenFOV";
  float from = 45, to = 45;

  engine::Camera* cachedCamera() const { return GetComponent<engine::Camera>(); }
  float value() const;
  void set_value(float v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  void SetCurrentValueToStart() { set_value(from); }
  void SetCurrentValueToEnd() { set_value(to); }
  static TweenFOV* Begin(engine::GameObject* go, float duration, float to);

 protected:
  void OnUpdate(float f, bool isFinished) override;
};

class TweenFill : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenFill)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& ) override {
    mCached = false;
    mImage = nullptr;
  }
  static constexpr const char* kKindName = "TweenFill";
  float from = 1, to = 1;

  float value();
  void set_value(float v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
  static TweenFill* Begin(engine::GameObject* go, float duration, float fill);

 protected:
  void OnUpdate(float f, bool isFinished) override;

 private:
  bool mCached = false;
  engine::Handle<engine::Image> mImage;
};

class TweenOrthoSize : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenOrthoSize)
  static constexpr const char* kKindName = "TweenOrthoSize";
  float from = 1, to = 1;

  float value() const;
  void set_value(float v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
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

class TweenVolume : public UITweener {
 public:
  EMBERLYN_CLONEABLE(TweenVolume)
  // A copy looks its targets up again on its own object.
  void RemapReferences(const engine::CloneMap& ) override {
    mSource = nullptr;
  }
  static constexpr const char* kKindName = "TweenVolume";
  float from = 1, to = 1;

  // The audio source on the object; without one, the error line and the tween disables itself.
  engine::AudioSource* audioSource();
  float value();
  void set_value(float v);
  void SetStartToCurrentValue() override { from = value(); }
  void SetEndToCurrentValue() override { to = value(); }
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
  static engine::SequencePtr TweenClose(engine::GameObject* t, std::function<void()> callback,
                                        bool tweenAlpha = false);
};

}  // namespace emberlyn
