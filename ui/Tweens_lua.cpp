// Script bindings of the tween base, the tween family, the panel pop sequences, the driver's tween
// handles and animation curves.
#include <memory>
#include <optional>

#include "engine/core/Invoke.h"
#include "engine/math/AnimationCurve.h"
#include "engine/tween/Tween.h"
#include "binder/Binder.h"
#include "ui/Tweens.h"
#include "ui/UIBindings.h"

namespace emberlyn {

namespace {

using engine::GameObject;

// from, to, value (and its alias) and the start/end copies shared by the value tweens.
template <class T, class V, class G, class S>
lua::ClassBuilder<T>& ValueMembers(lua::ClassBuilder<T>& c, const char* alias, G get, S set) {
  c.template Base<UITweener>()
      .Field("from", &T::from)
      .Field("to", &T::to)
      .Property("value", get, set)
      .Property(alias, get, set);
  return c;
}

template <class T>
lua::ClassBuilder<T>& CurrentValueCopies(lua::ClassBuilder<T>& c) {
  c.Function("SetCurrentValueToStart", [](T& t) { t.SetCurrentValueToStart(); })
      .Function("SetCurrentValueToEnd", [](T& t) { t.SetCurrentValueToEnd(); });
  return c;
}

}  // namespace

void RegisterTweenBindings(lua::Binder& b) {
  using engine::AnimationCurve;
  using engine::Color;
  using engine::Vector3;

  b.Class<AnimationCurve>("AnimationCurve")
      .Factory([]() { return std::make_shared<AnimationCurve>(); })
      .StaticFunction("Linear",
                      [](float t0, float v0, float t1, float v1) {
                        return std::make_shared<AnimationCurve>(AnimationCurve::Linear(t0, v0, t1, v1));
                      })
      .Function("Evaluate", &AnimationCurve::Evaluate)
      .Function("AddKey",
                [](AnimationCurve& c, float time, float value, std::optional<float> in, std::optional<float> out) {
                  c.AddKey({time, value, in.value_or(0), out.value_or(0)});
                })
      .Property("length", &AnimationCurve::length);

  // Handles of the tweening driver (what TweenUtils returns).
  b.Class<engine::Tween>("Tween")
      .Function("Kill", [](engine::Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Function("Complete", &engine::Tween::Complete)
      .Function("Pause", &engine::Tween::Pause)
      .Function("Play", &engine::Tween::Play)
      .Function("IsActive", &engine::Tween::IsActive)
      .Function("IsPlaying", &engine::Tween::IsPlaying);
  b.Class<engine::Sequence>("Sequence").Base<engine::Tween>();

  b.Class<UITweener>("UITweener")
      .Base<engine::Component>()
      .StaticProperty("current", [] { return UITweener::current; })
      .Field("method", &UITweener::method)
      .Field("style", &UITweener::style)
      .Property("animationCurve", [](UITweener& t) { return t.animationCurve; },
                [](UITweener& t, std::shared_ptr<AnimationCurve> c) { t.animationCurve = std::move(c); })
      .Field("ignoreTimeScale", &UITweener::ignoreTimeScale)
      .Field("delay", &UITweener::delay)
      .Field("duration", &UITweener::duration)
      .Field("steeperCurves", &UITweener::steeperCurves)
      .Field("tweenGroup", &UITweener::tweenGroup)
      .Field("useFixedUpdate", &UITweener::useFixedUpdate)
      .Field("OnTweenFinished", &UITweener::OnTweenFinished)
      .Property("eventReceiver", [](UITweener& t) { return t.eventReceiver.get(); },
                [](UITweener& t, GameObject* go) { t.eventReceiver = go; })
      .Field("callWhenFinished", &UITweener::callWhenFinished)
      .Property("amountPerDelta", [](UITweener& t) { return t.amountPerDelta(); })
      .Property("tweenFactor", &UITweener::tweenFactor, &UITweener::set_tweenFactor)
      .Property("direction", [](UITweener& t) { return t.direction(); })
      .Function("Play", [](UITweener& t, std::optional<bool> forward) { t.Play(forward.value_or(true)); })
      .Function("PlayForward", [](UITweener& t) { t.PlayForward(); })
      .Function("PlayReverse", [](UITweener& t) { t.PlayReverse(); })
      .Function("ResetToBeginning", &UITweener::ResetToBeginning)
      .Function("ResetToStart", &UITweener::ResetToStart)
      .Function("ResetToEnd", &UITweener::ResetToEnd)
      .Function("Toggle", &UITweener::Toggle)
      .Function("Sample", &UITweener::Sample)
      .Function("SetOnFinished", [](UITweener& t, EventDelegate::CallbackFn cb) { t.SetOnFinished(std::move(cb)); })
      .Function("AddOnFinished", [](UITweener& t, EventDelegate::CallbackFn cb) { t.AddOnFinished(std::move(cb)); })
      .Function("RemoveOnFinished",
                [](UITweener& t, EventDelegate::CallbackFn cb) { t.RemoveOnFinished(cb); })
      .Function("SetStartToCurrentValue", &UITweener::SetStartToCurrentValue)
      .Function("SetEndToCurrentValue", &UITweener::SetEndToCurrentValue);
  b.Enum<UITweener::Method>("UITweener.Method", {{"Linear", UITweener::Method::Linear},
                                                 {"EaseIn", UITweener::Method::EaseIn},
                                                 {"EaseOut", UITweener::Method::EaseOut},
                                                 {"EaseInOut", UITweener::Method::EaseInOut},
                                                 {"BounceIn", UITweener::Method::BounceIn},
                                                 {"BounceOut", UITweener::Method::BounceOut}});
  b.Enum<UITweener::Style>("UITweener.Style", {{"Once", UITweener::Style::Once},
                                               {"Loop", UITweener::Style::Loop},
                                               {"PingPong", UITweener::Style::PingPong}});
  b.Enum<UITweener::Direction>("Direction", {{"Reverse", UITweener::Direction::Reverse},
                                             {"Toggle", UITweener::Direction::Toggle},
                                             {"Forward", UITweener::Direction::Forward}});

  {
    auto c = b.Class<TweenPosition>("TweenPosition");
    ValueMembers<TweenPosition, Vector3>(c, "position", &TweenPosition::value, &TweenPosition::set_value);
    CurrentValueCopies(c);
    c.Field("worldSpace", &TweenPosition::worldSpace)
        .Field("ancoredPosition", &TweenPosition::ancoredPosition)
        .StaticFunction("Begin", [](GameObject* go, float duration, Vector3 pos, std::optional<bool> world) {
          return world ? TweenPosition::Begin(go, duration, pos, *world) : TweenPosition::Begin(go, duration, pos);
        });
  }
  {
    // Rotations reach the scripts as Euler angles in degrees.
    auto c = b.Class<TweenRotation>("TweenRotation");
    auto get = [](TweenRotation& t) { return t.value().eulerAngles(); };
    auto set = [](TweenRotation& t, Vector3 e) { t.set_value(engine::Quaternion::Euler(e)); };
    ValueMembers<TweenRotation, Vector3>(c, "rotation", get, set);
    CurrentValueCopies(c);
    c.Field("quaternionLerp", &TweenRotation::quaternionLerp)
        .StaticFunction("Begin", [](GameObject* go, float duration, Vector3 euler) {
          return TweenRotation::Begin(go, duration, engine::Quaternion::Euler(euler));
        });
  }
  {
    auto c = b.Class<TweenScale>("TweenScale");
    ValueMembers<TweenScale, Vector3>(c, "scale", &TweenScale::value, &TweenScale::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenScale::Begin);
  }
  {
    auto c = b.Class<TweenColor>("TweenColor");
    ValueMembers<TweenColor, Color>(c, "color", &TweenColor::value, &TweenColor::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenColor::Begin);
  }
  {
    auto c = b.Class<TweenAlpha>("TweenAlpha");
    ValueMembers<TweenAlpha, float>(c, "alpha", &TweenAlpha::value, &TweenAlpha::set_value);
    c.StaticFunction("Begin", [](GameObject* go, float duration, float alpha, std::optional<float> delay) {
      return TweenAlpha::Begin(go, duration, alpha, delay.value_or(0));
    });
  }
  {
    auto c = b.Class<TweenAlphaUGUI>("TweenAlphaUGUI");
    ValueMembers<TweenAlphaUGUI, float>(c, "alpha", &TweenAlphaUGUI::value, &TweenAlphaUGUI::set_value);
    c.Field("IncludeChildren", &TweenAlphaUGUI::IncludeChildren)
        .StaticFunction("Begin", [](GameObject* go, float duration, float alpha, std::optional<float> delay) {
          return TweenAlphaUGUI::Begin(go, duration, alpha, delay.value_or(0));
        });
  }
  {
    auto c = b.Class<TweenFOV>("TweenFOV");
    ValueMembers<TweenFOV, float>(c, "fov", &TweenFOV::value, &TweenFOV::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenFOV::Begin);
  }

  b.Class<TweenUtils>("TweenUtils")
      .StaticFunction("TweenOpen",
                      [](GameObject* t, std::optional<Callback<>> cb) -> std::shared_ptr<engine::Tween> {
                        Callback<> keep = cb.value_or(Callback<>());
                        return TweenUtils::TweenOpen(t, [keep] { engine::SafeInvoke(keep); });
                      })
      .StaticFunction("TweenClose", [](GameObject* t, std::optional<Callback<>> cb,
                                       std::optional<bool> tweenAlpha) -> std::shared_ptr<engine::Tween> {
        Callback<> keep = cb.value_or(Callback<>());
        return TweenUtils::TweenClose(t, [keep] { engine::SafeInvoke(keep); }, tweenAlpha.value_or(false));
      });
}

}  // namespace emberlyn
