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
      .Doc("The value the tween starts from (direction Forward).")
      .Field("to", &T::to)
      .Doc("The value the tween ends at (direction Forward).")
      .Property("value", get, set)
      .Doc("The animated value as it is now; setting it applies it at once.")
      .Property(alias, get, set)
      .Doc("The same as `value`, by the name of what it animates.");
  return c;
}

template <class T>
lua::ClassBuilder<T>& CurrentValueCopies(lua::ClassBuilder<T>& c) {
  c.Function("SetCurrentValueToStart", [](T& t) { t.SetCurrentValueToStart(); })
      .Doc("Applies the `from` value now.")
      .Function("SetCurrentValueToEnd", [](T& t) { t.SetCurrentValueToEnd(); })
      .Doc("Applies the `to` value now.");
  return c;
}

}  // namespace

void RegisterTweenBindings(lua::Binder& b) {
  using engine::AnimationCurve;
  using engine::Color;
  using engine::Vector3;

  b.Class<AnimationCurve>("AnimationCurve")
      .About(
          "A curve of key frames (time, value and slopes) evaluated with smooth interpolation; tweens use one to shape "
          "their motion.")
      .Factory([]() { return std::make_shared<AnimationCurve>(); })
      .Doc("Makes an empty curve (it evaluates to 0).")
      .StaticFunction("Linear",
                      [](float t0, float v0, float t1, float v1) {
                        return std::make_shared<AnimationCurve>(AnimationCurve::Linear(t0, v0, t1, v1));
                      })
      .Doc("Makes a straight-line curve between the two points.", {"timeStart", "valueStart", "timeEnd", "valueEnd"})
      .Function("Evaluate", &AnimationCurve::Evaluate)
      .Doc("The curve's value at `time`; before the first key or after the last one it holds the end value.", {"time"})
      .Function("AddKey",
                [](AnimationCurve& c, float time, float value, std::optional<float> in, std::optional<float> out) {
                  c.AddKey({time, value, in.value_or(0), out.value_or(0)});
                })
      .Doc("Adds a key frame at `time` with `value` and the slopes before and after it (default 0).",
           {"time", "value", "inTangent", "outTangent"})
      .Property("length", &AnimationCurve::length)
      .Doc("The number of key frames.");

  // Handles of the tweening driver (what TweenUtils returns).
  b.Class<engine::Tween>("Tween")
      .About("A handle to a running animation of the tweening driver, as `TweenUtils` returns it.")
      .Function("Kill", [](engine::Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Doc(
          "Stops the animation; with `complete` true it first jumps to the end (default false: it stays where it is "
          "and the completion function does not run).",
          {"complete"})
      .Function("Complete", &engine::Tween::Complete)
      .Doc("Jumps the animation to its end and finishes it (its completion function runs).")
      .Function("Pause", &engine::Tween::Pause)
      .Doc("Pauses the animation where it is.")
      .Function("Play", &engine::Tween::Play)
      .Doc("Resumes a paused animation.")
      .Function("IsActive", &engine::Tween::IsActive)
      .Doc("True while the animation exists, that is until it finishes or is killed.")
      .Function("IsPlaying", &engine::Tween::IsPlaying)
      .Doc("True while the animation is active and not paused.");
  b.Class<engine::Sequence>("Sequence")
      .Base<engine::Tween>()
      .About(
          "Tweens played one after another, as `TweenUtils.TweenOpen` and `TweenClose` return them: a `Tween` with the "
          "same operations.");

  b.Class<UITweener>("UITweener")
      .About(
          "The base of the tween components (`TweenPosition`, `TweenScale`, `TweenAlphaUGUI`, ...): a tween moves a "
          "factor from 0 to 1 over `duration` seconds after `delay`, shapes it with `method` and `animationCurve`, and "
          "blends its `from` and `to` values by it. It plays once, in a loop or back and forth, and reports its end "
          "through the finished callbacks.")
      .Base<engine::Component>()
      .StaticProperty("current", [] { return UITweener::current; })
      .Doc("The tween whose finished callbacks are running right now, or nil outside them.")
      .Field("method", &UITweener::method)
      .Doc("The easing applied to the factor, a `UITweener.Method` value (default Linear).")
      .Field("style", &UITweener::style)
      .Doc("How the tween plays, a `UITweener.Style` value: once (default), in a loop, or back and forth.")
      .Property(
          "animationCurve", [](UITweener& t) { return t.animationCurve; },
          [](UITweener& t, std::shared_ptr<AnimationCurve> c) { t.animationCurve = std::move(c); })
      .Doc(
          "The curve applied to the eased factor (default a straight line from 0 to 1, which changes nothing); nil "
          "applies none.")
      .Field("ignoreTimeScale", &UITweener::ignoreTimeScale)
      .Doc("Whether the tween runs on real time, unaffected by the game's time scale (default true).")
      .Field("delay", &UITweener::delay)
      .Doc("Seconds to wait after starting before the tween moves (default 0).")
      .Field("duration", &UITweener::duration)
      .Doc("The length of one pass in seconds (default 1); 0 jumps straight to the end.")
      .Field("steeperCurves", &UITweener::steeperCurves)
      .Doc("Makes the ease-in and ease-out methods steeper.")
      .Field("tweenGroup", &UITweener::tweenGroup)
      .Doc("A group number for telling several tweens on one object apart; `Begin` only reuses tweens of group 0.")
      .Field("useFixedUpdate", &UITweener::useFixedUpdate)
      .Doc("Whether the tween advances in the fixed time step instead of every frame (default false).")
      .Field("OnTweenFinished", &UITweener::OnTweenFinished)
      .Doc("`fn(tween)`: called with the tween when it finishes, after the finished functions.")
      .Property(
          "eventReceiver", [](UITweener& t) { return t.eventReceiver.get(); },
          [](UITweener& t, GameObject* go) { t.eventReceiver = go; })
      .Doc("The object whose `callWhenFinished` method is called when the tween finishes; nil for none.")
      .Field("callWhenFinished", &UITweener::callWhenFinished)
      .Doc("The name of a method to call on `eventReceiver`'s components when the tween finishes; empty calls none.")
      .Property("amountPerDelta", [](UITweener& t) { return t.amountPerDelta(); })
      .Doc("How much the factor changes per second (1 / duration), negative while playing backward.")
      .Property("tweenFactor", &UITweener::tweenFactor, &UITweener::set_tweenFactor)
      .Doc("The current factor from 0 to 1 (set values are clamped).")
      .Property("direction", [](UITweener& t) { return t.direction(); })
      .Doc("The playing direction: 1 forward, -1 backward (see `Direction`).")
      .Function("Play", [](UITweener& t, std::optional<bool> forward) { t.Play(forward.value_or(true)); })
      .Doc("Plays the tween forward (true or nil) or backward (false) from where it stands, enabling it if it was off.",
           {"forward"})
      .Function("PlayForward", [](UITweener& t) { t.PlayForward(); })
      .Doc("Plays the tween toward its `to` value.")
      .Function("PlayReverse", [](UITweener& t) { t.PlayReverse(); })
      .Doc("Plays the tween back toward its `from` value.")
      .Function("ResetToBeginning", &UITweener::ResetToBeginning)
      .Doc(
          "Puts the tween back at the start of its current direction (`from` when playing forward, `to` when reversed) "
          "and applies that value; it starts again from there.")
      .Function("ResetToStart", &UITweener::ResetToStart)
      .Doc("Puts the tween at its start (factor 0) and applies the `from` value.")
      .Function("ResetToEnd", &UITweener::ResetToEnd)
      .Doc("Puts the tween at its end (factor 1) and applies the `to` value.")
      .Function("Toggle", &UITweener::Toggle)
      .Doc("Reverses the direction of the tween (or plays it forward when it stands at its start) and enables it.")
      .Function("Sample", &UITweener::Sample)
      .Doc(
          "Applies the value at `factor` (0 = `from`, 1 = `to`), shaped by the method and curve, without moving the "
          "tween's own clock.",
          {"factor", "isFinished"})
      .Function("SetOnFinished", [](UITweener& t, EventDelegate::CallbackFn cb) { t.SetOnFinished(std::move(cb)); })
      .Doc("Replaces all finished functions with `fn()`.", {"fn"})
      .Function("AddOnFinished", [](UITweener& t, EventDelegate::CallbackFn cb) { t.AddOnFinished(std::move(cb)); })
      .Doc(
          "Adds `fn()` to the functions called each time the tween finishes (a once-style tween reaching its end; it "
          "then turns itself off).",
          {"fn"})
      .Function("RemoveOnFinished", [](UITweener& t, EventDelegate::CallbackFn cb) { t.RemoveOnFinished(cb); })
      .Doc("Removes a finished function added before (the same function value).", {"fn"})
      .Function("SetStartToCurrentValue", &UITweener::SetStartToCurrentValue)
      .Doc("Copies the object's present value into `from`.")
      .Function("SetEndToCurrentValue", &UITweener::SetEndToCurrentValue)
      .Doc("Copies the object's present value into `to`.");
  b.Enum<UITweener::Method>("UITweener.Method", {{"Linear", UITweener::Method::Linear},
                                                 {"EaseIn", UITweener::Method::EaseIn},
                                                 {"EaseOut", UITweener::Method::EaseOut},
                                                 {"EaseInOut", UITweener::Method::EaseInOut},
                                                 {"BounceIn", UITweener::Method::BounceIn},
                                                 {"BounceOut", UITweener::Method::BounceOut}});
  b.About("UITweener.Method",
          "The easing of a tween: Linear moves evenly, EaseIn starts slowly, EaseOut ends slowly, EaseInOut does both, "
          "BounceIn and BounceOut bounce at the start or at the end.");
  b.Enum<UITweener::Style>(
      "UITweener.Style",
      {{"Once", UITweener::Style::Once}, {"Loop", UITweener::Style::Loop}, {"PingPong", UITweener::Style::PingPong}});
  b.About("UITweener.Style",
          "How a tween plays: Once runs one pass and finishes, Loop starts over from the beginning after each pass, "
          "PingPong goes back and forth without end.");
  b.Enum<UITweener::Direction>("Direction", {{"Reverse", UITweener::Direction::Reverse},
                                             {"Toggle", UITweener::Direction::Toggle},
                                             {"Forward", UITweener::Direction::Forward}});
  b.About("Direction",
          "The direction a tween plays: Forward (1) toward `to`, Reverse (-1) back toward `from`; Toggle (0) means the "
          "opposite of the current direction.");

  {
    auto c = b.Class<TweenPosition>("TweenPosition")
                 .About(
                     "A tween of the object's position: its local position by default, the world position with "
                     "`worldSpace`, or the canvas `anchoredPosition` with `ancoredPosition`.");
    ValueMembers<TweenPosition, Vector3>(c, "position", &TweenPosition::value, &TweenPosition::set_value);
    CurrentValueCopies(c);
    c.Field("worldSpace", &TweenPosition::worldSpace)
        .Doc("Whether `from`, `to` and `value` are world positions (default false: local).")
        .Field("ancoredPosition", &TweenPosition::ancoredPosition)
        .Doc(
            "Whether the tween moves the canvas rectangle's `anchoredPosition` (only x and y are used) instead of the "
            "local position.")
        .StaticFunction("Begin",
                        [](GameObject* go, float duration, Vector3 pos, std::optional<bool> world) {
                          return world ? TweenPosition::Begin(go, duration, pos, *world)
                                       : TweenPosition::Begin(go, duration, pos);
                        })
        .Doc(
            "Gets or adds the object's position tween and starts it from the present position to `position` over "
            "`duration` seconds; `worldSpace` true works in world space. Returns the tween, or nil for a nil object.",
            {"go", "duration", "position", "worldSpace"});
  }
  {
    // Rotations reach the scripts as Euler angles in degrees.
    auto c = b.Class<TweenRotation>("TweenRotation")
                 .About("A tween of the object's local rotation; angles are Euler angles in degrees.");
    auto get = [](TweenRotation& t) { return t.value().eulerAngles(); };
    auto set = [](TweenRotation& t, Vector3 e) { t.set_value(engine::Quaternion::Euler(e)); };
    ValueMembers<TweenRotation, Vector3>(c, "rotation", get, set);
    CurrentValueCopies(c);
    c.Field("quaternionLerp", &TweenRotation::quaternionLerp)
        .Doc(
            "Whether the rotation blends along the shortest turn between the two orientations instead of angle by "
            "angle (default false).")
        .StaticFunction("Begin",
                        [](GameObject* go, float duration, Vector3 euler) {
                          return TweenRotation::Begin(go, duration, engine::Quaternion::Euler(euler));
                        })
        .Doc(
            "Gets or adds the object's rotation tween and starts it from the present rotation to the Euler angles "
            "`rotation` over `duration` seconds. Returns the tween, or nil for a nil object.",
            {"go", "duration", "rotation"});
  }
  {
    auto c = b.Class<TweenScale>("TweenScale").About("A tween of the object's local scale.");
    ValueMembers<TweenScale, Vector3>(c, "scale", &TweenScale::value, &TweenScale::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenScale::Begin)
        .Doc(
            "Gets or adds the object's scale tween and starts it from the present scale to `scale` over `duration` "
            "seconds. Returns the tween, or nil for a nil object.",
            {"go", "duration", "scale"});
  }
  {
    auto c = b.Class<TweenColor>("TweenColor")
                 .About("A tween of the colour of the object's canvas graphic, sprite, renderer material or light.");
    ValueMembers<TweenColor, Color>(c, "color", &TweenColor::value, &TweenColor::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenColor::Begin)
        .Doc(
            "Gets or adds the object's colour tween and starts it from the present colour to `color` over `duration` "
            "seconds. Returns the tween, or nil for a nil object.",
            {"go", "duration", "color"});
  }
  {
    auto c = b.Class<TweenAlpha>("TweenAlpha")
                 .About(
                     "A tween of the opacity of the object's sprite or renderer material (for canvas texts and images "
                     "use `TweenAlphaUGUI`).");
    ValueMembers<TweenAlpha, float>(c, "alpha", &TweenAlpha::value, &TweenAlpha::set_value);
    c.StaticFunction("Begin",
                     [](GameObject* go, float duration, float alpha, std::optional<float> delay) {
                       return TweenAlpha::Begin(go, duration, alpha, delay.value_or(0));
                     })
        .Doc(
            "Gets or adds the object's alpha tween and starts it from the present alpha to `alpha` (0 to 1) over "
            "`duration` seconds, after `delay` seconds (default 0). Returns the tween, or nil for a nil object.",
            {"go", "duration", "alpha", "delay"});
  }
  {
    auto c = b.Class<TweenAlphaUGUI>("TweenAlphaUGUI")
                 .About(
                     "A tween of the opacity of a canvas graphic (a `Text` or an `Image`) on the object, or the first "
                     "one below it; with `IncludeChildren`, of every graphic below it too.");
    ValueMembers<TweenAlphaUGUI, float>(c, "alpha", &TweenAlphaUGUI::value, &TweenAlphaUGUI::set_value);
    c.Field("IncludeChildren", &TweenAlphaUGUI::IncludeChildren)
        .Doc("Whether every graphic under the object fades too (default false); set it before the tween first runs.")
        .StaticFunction("Begin",
                        [](GameObject* go, float duration, float alpha, std::optional<float> delay) {
                          return TweenAlphaUGUI::Begin(go, duration, alpha, delay.value_or(0));
                        })
        .Doc(
            "Gets or adds the object's canvas alpha tween and starts it from the present alpha to `alpha` (0 to 1) "
            "over `duration` seconds, after `delay` seconds (default 0). Returns the tween, or nil for a nil object.",
            {"go", "duration", "alpha", "delay"});
  }
  {
    auto c = b.Class<TweenFOV>("TweenFOV").About("A tween of the field of view of the camera on the object.");
    ValueMembers<TweenFOV, float>(c, "fov", &TweenFOV::value, &TweenFOV::set_value);
    CurrentValueCopies(c);
    c.StaticFunction("Begin", &TweenFOV::Begin)
        .Doc(
            "Gets or adds the object's field-of-view tween and starts it from the camera's present value to `fov` "
            "degrees over `duration` seconds. Returns the tween, or nil for a nil object.",
            {"go", "duration", "fov"});
  }

  b.Class<TweenUtils>("TweenUtils")
      .About("Ready-made panel pop animations for opening and closing windows.")
      .StaticFunction("TweenOpen",
                      [](GameObject* t, std::optional<Callback<>> cb) -> std::shared_ptr<engine::Tween> {
                        Callback<> keep = cb.value_or(Callback<>());
                        return TweenUtils::TweenOpen(t, [keep] { engine::SafeInvoke(keep); });
                      })
      .Doc(
          "Grows the object's scale from 0 to 1.1 in 0.16 seconds and settles it to 1 in 0.08 seconds, then calls "
          "`callback()` when given. Returns the `Tween`, or nil (and an error line) for a nil object.",
          {"target", "callback"})
      .StaticFunction("TweenClose",
                      [](GameObject* t, std::optional<Callback<>> cb,
                         std::optional<bool> tweenAlpha) -> std::shared_ptr<engine::Tween> {
                        Callback<> keep = cb.value_or(Callback<>());
                        return TweenUtils::TweenClose(
                            t, [keep] { engine::SafeInvoke(keep); }, tweenAlpha.value_or(false));
                      })
      .Doc(
          "Pops the object's scale from 1 up to 1.1 in 0.08 seconds and back to 1 in 0.08 seconds, then calls "
          "`callback()` when given; `tweenAlpha` has no effect. Returns the `Tween`, or nil (and an error line) for a "
          "nil object.",
          {"target", "callback", "tweenAlpha"});
}

}  // namespace emberlyn
