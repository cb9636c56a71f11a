/*
 * Tweens are advanced here from one shared list, which a frame hook, installed when the first
 * tween is added, walks once per frame. Advance uses up the delay, takes the start value, turns
 * played time into a position within the current loop and hands it to ApplyTime, which eases and
 * applies it. A sequence overrides ApplyTime to place its children on its own time line, so the
 * driver skips owned tweens. Callbacks may kill or add tweens at almost every step, hence the
 * copies of the list and the repeated checks of killed_.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float EaseValue(Ease ease, float t) {
  // Input outside [0, 1] is clamped, so a late frame cannot run past the curve's end.
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    // Four parabola pieces, each shifted in t and raised to meet the next. At t = 1 the last one
    // gives 7.5625 * (1 - 2.625 / 2.75)^2 + 0.984375 = 0.015625 + 0.984375 = 1.
    case Ease::OutBounce: {
      constexpr float n = 7.5625f, d = 2.75f;
      if (t < 1 / d) return n * t * t;
      if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
      }
      if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
      }
      t -= 2.625f / d;
      return n * t * t + 0.984375f;
    }
  }
  return t;
}

Tween& Tween::SetTarget(Object* target) {
  target_ = target;
  // Kept apart from the handle so that TargetAlive can tell a target that has died from one that
  // was never set; passing null unbinds the tween.
  hasTarget_ = target != nullptr;
  return *this;
}

// A zero duration counts as fraction 1, which also avoids dividing by zero.
void Tween::ApplyTime(float loopTime) { Apply(EaseValue(ease_, duration_ > 0 ? loopTime / duration_ : 1.0f)); }

bool Tween::Advance(float dt) {
  if (killed_) return false;
  if (!TargetAlive()) {
    killed_ = true;  // dies with its target, silently
    return false;
  }
  if (paused_) return true;
  if (waited_ < delay_) {
    waited_ += dt;
    if (waited_ < delay_) return true;
    // The part of the frame left after the delay is played at once: with a delay of 0.5, 0.4
    // waited and dt 0.2, the tween starts with 0.1.
    dt = waited_ - delay_;
    waited_ = delay_;
  }
  auto self = shared_from_this();  // callbacks may drop the caller's reference
  if (!begun_) {
    begun_ = true;
    Begin();
    SafeInvoke(onStart_);
    // onStart_ may have killed the tween; going on would still write a value.
    if (killed_) return false;
  }
  elapsed_ += dt;
  const float total =
      loops_ < 0 ? std::numeric_limits<float>::infinity() : duration_ * static_cast<float>(std::max(loops_, 1));
  // Endless tweens have an infinite total, so only a zero duration brings them here.
  if (duration_ <= 0 || elapsed_ >= total) {
    int loops = std::max(loops_, 1);
    // An even number of yoyo loops finishes on a backward pass, so the final position is the
    // start: 2 loops end at 0, 3 at duration_.
    ApplyTime(yoyo_ && loops % 2 == 0 ? 0.0f : duration_);
    SafeInvoke(onUpdate_);
    // If onUpdate_ killed the tween, End has already run and must not call onKill_ twice.
    if (!killed_) End(true);
    return false;
  }
  // With duration 2 and 2.5 elapsed, loopIndex is 1 and loopTime 0.5; under yoyo that odd loop
  // runs backwards, giving 1.5.
  float loopIndex = std::floor(elapsed_ / duration_);
  float loopTime = elapsed_ - loopIndex * duration_;
  if (yoyo_ && static_cast<long long>(loopIndex) % 2 == 1) loopTime = duration_ - loopTime;
  ApplyTime(loopTime);
  SafeInvoke(onUpdate_);
  return !killed_;
}

// Completing a tween that has not begun still runs Begin first, because the setter's value is
// computed from the start value. If the target is dead, nothing is applied and the tween ends as
// not complete. Endless loops count as one when the final position is chosen.
void Tween::Kill(bool complete) {
  if (killed_) return;
  auto self = shared_from_this();
  if (complete && TargetAlive()) {
    if (!begun_) {
      begun_ = true;
      Begin();
      SafeInvoke(onStart_);
      if (killed_) return;
    }
    int loops = std::max(loops_, 1);
    ApplyTime(yoyo_ && loops % 2 == 0 ? 0.0f : duration_);
    End(true);
  } else {
    End(false);
  }
}

void Tween::End(bool complete) {
  // Set before the callbacks, so a Kill made from inside them returns at once instead of ending
  // the tween again.
  killed_ = true;
  completed_ = complete;
  if (complete) SafeInvoke(onComplete_);
  SafeInvoke(onKill_);
}

// ---------------------------------------------------------------- Sequence

Sequence& Sequence::Insert(float atTime, const TweenPtr& t) {
  // Null and the sequence itself are ignored; holding itself would recurse without end in
  // ApplyTime.
  if (!t || t.get() == this) return *this;
  // From here on the driver no longer advances the child and drops it from the live list at its
  // next update; items_ keeps it alive.
  t->owned_ = true;
  atTime = std::max(0.0f, atTime);
  items_.push_back({atTime, t, {}});
  // A child at 2 with delay 0.5 and duration 1 stretches the sequence to at least 3.5.
  duration_ = std::max(duration_, atTime + t->delay_ + t->duration_);
  return *this;
}

Sequence& Sequence::Append(const TweenPtr& t) {
  // Saved before Insert lengthens the sequence, so Join can reuse it: after appending 1 s and then
  // 2 s, a joined child starts at 1. Intervals and callbacks leave it alone.
  lastStart_ = duration_;
  return Insert(duration_, t);
}

Sequence& Sequence::Join(const TweenPtr& t) { return Insert(lastStart_, t); }

Sequence& Sequence::AppendInterval(float seconds) {
  duration_ += std::max(0.0f, seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) { return InsertCallback(duration_, std::move(fn)); }

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  items_.push_back({std::max(0.0f, atTime), nullptr, std::move(fn)});
  duration_ = std::max(duration_, atTime);
  return *this;
}

void Sequence::ApplyTime(float time) {
  auto self = shared_from_this();
  // lastTime_ starts at -1, so the first pass is not taken for a rewind. begun_ stays set, so
  // children keep the start values from their first play.
  if (time < lastTime_) {
    // A new loop (or a yoyo turn): the children play again.
    for (auto& it : items_) {
      it.called = false;
      if (it.tween) it.tween->completed_ = false;
    }
  }
  lastTime_ = time;
  // Items are visited in the order added; a callback item is a copy so it may change the sequence.
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    // A callback of an earlier item may have killed the sequence; the remaining items are then
    // left untouched.
    if (killed_ && !completed_) return;
    if (!it.tween) {
      if (!it.called && time >= it.at) {
        it.called = true;
        SafeInvoke(it.call);
      }
      continue;
    }
    TweenPtr t = it.tween;
    if (!t || t->killed_ || !t->TargetAlive()) continue;
    float start = it.at + t->delay_;
    if (time < start) continue;
    if (!t->begun_) {
      t->begun_ = true;
      t->Begin();
      SafeInvoke(t->onStart_);
    }
    // Children are positioned directly rather than through Advance. The clamp makes a child finish
    // on its exact end even when a frame jumps past it: start 1, duration 0.5 and time 2 give 0.5.
    float local = std::min(time - start, t->duration_);
    t->elapsed_ = local;
    t->ApplyTime(local);
    SafeInvoke(t->onUpdate_);
    // completed_ makes onComplete_ run once per pass, though the end value is applied again on
    // later frames.
    if (local >= t->duration_ && !t->completed_) {
      t->completed_ = true;
      SafeInvoke(t->onComplete_);
    }
  }
}

// ---------------------------------------------------------------- driver

namespace {
struct Driver {
  std::vector<TweenPtr> live;
  bool hooked = false;
};
Driver& D() {
  static Driver d;
  return d;
}
}  // namespace

void Tweens::Add(const TweenPtr& t) {
  Driver& d = D();
  if (!d.hooked) {
    d.hooked = true;
    Engine::Get().AddFrameHook(
        FramePhase::EarlyUpdate, [] { Update(Time::deltaTime(), Time::unscaledDeltaTime()); }, true);
    Engine::OnReset(Engine::ResetOrder::Engine, "Tween", [] { D().live.clear(); });
  }
  d.live.push_back(t);
}

void Tweens::Update(float dt, float unscaledDt) {
  Driver& d = D();
  // The copy also keeps the loop valid and each tween alive while callbacks change the live list.
  auto snapshot = d.live;  // tweens made by callbacks start next frame
  for (auto& t : snapshot)
    if (!t->owned_) t->Advance(t->unscaled_ ? unscaledDt : dt);
  std::erase_if(d.live, [](const TweenPtr& t) { return t->killed_ || t->owned_; });
}

// Killed tweens stay in the live list until the next Update erases them, so the count relies on
// IsActive to skip those already ended.
int Tweens::Kill(const Object* target, bool complete) {
  int n = 0;
  auto snapshot = D().live;
  for (auto& t : snapshot)
    if (t->hasTarget_ && t->target_.get() == target && t->IsActive()) {
      t->Kill(complete);
      ++n;
    }
  return n;
}

int Tweens::KillAll(bool complete) {
  int n = 0;
  auto snapshot = D().live;
  for (auto& t : snapshot)
    if (t->IsActive() && !t->owned_) {
      t->Kill(complete);
      ++n;
    }
  std::erase_if(D().live, [](const TweenPtr& t) { return t->killed_; });
  return n;
}

// Paused tweens are counted; children of sequences are not.
int Tweens::activeCount() {
  int n = 0;
  for (auto& t : D().live)
    if (t->IsActive() && !t->owned_) ++n;
  return n;
}

SequencePtr Tweens::MakeSequence() {
  auto s = std::make_shared<Sequence>();
  Add(s);
  return s;
}

namespace {
// A tween of one Vector3 member of a scene object, bound to the object.
template <Vector3 GameObject::*Member>
std::shared_ptr<ValueTween<Vector3>> ObjectTween(GameObject* go, Vector3 end, float duration) {
  // The closures hold a handle instead of a raw pointer, so they can test whether the object still
  // exists before touching it.
  Handle<GameObject> h(go);
  auto t = Tweens::To<Vector3>([h] { return h ? h.get()->*Member : Vector3{}; },
                               [h](Vector3 v) {
                                 if (h) h.get()->*Member = v;
                               },
                               end, duration);
  // Binding the target lets Advance end the tween when the object dies and lets Tweens::Kill find
  // it.
  t->SetTarget(go);
  return t;
}
}  // namespace

std::shared_ptr<ValueTween<Vector3>> Tweens::ScaleTo(GameObject* go, Vector3 end, float duration) {
  return ObjectTween<&GameObject::localScale>(go, end, duration);
}

std::shared_ptr<ValueTween<Vector3>> Tweens::MoveTo(GameObject* go, Vector3 end, float duration) {
  return ObjectTween<&GameObject::localPosition>(go, end, duration);
}

std::shared_ptr<ValueTween<Vector2>> Tweens::AnchorMoveTo(RectTransform* rt, Vector2 end, float duration) {
  Handle<RectTransform> h(rt);
  auto t = To<Vector2>([h] { return h ? h->anchoredPosition() : Vector2{}; },
                       [h](Vector2 v) {
                         if (h) h->set_anchoredPosition(v);
                       },
                       end, duration);
  t->SetTarget(rt);
  return t;
}

}  // namespace engine
