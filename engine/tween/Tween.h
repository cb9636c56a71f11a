#pragma once
// The tweening driver: value tweens by getter and setter with easing, scale and move tweens of scene
// objects, sequences with callbacks and intervals. Every live tween is advanced once per frame by the
// driver (an engine frame hook in the early phase, before the per-frame hooks), with the scaled frame
// time unless it runs on unscaled time.
//
// A tween takes its start value from the getter when it first advances (after its delay), so a tween
// made now starts from wherever the value is then. Kill(false) stops it where it is; Kill(true) first
// jumps to the end and calls the completion callback. A tween bound to a target object (SetTarget)
// dies with it without calling anything. A tween appended to a sequence belongs to the sequence.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace engine {

class GameObject;
class RectTransform;

enum class Ease {
  Linear = 0,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,
  OutBack,
  InOutBack,
  OutBounce
};
// Eased fraction for t in [0, 1] (InBack / OutBack overshoot outside [0, 1] in between).
float EaseValue(Ease ease, float t);

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;

  Tween& SetEase(Ease e) {
    ease_ = e;
    return *this;
  }
  Tween& SetDelay(float seconds) {
    delay_ = seconds;
    return *this;
  }
  // Repeats: loops > 1 plays that many times; -1 forever. Yoyo plays every second loop backwards.
  Tween& SetLoops(int loops, bool yoyo = false) {
    loops_ = loops;
    yoyo_ = yoyo;
    return *this;
  }
  Tween& SetUnscaled(bool on = true) {
    unscaled_ = on;
    return *this;
  }
  Tween& SetTarget(Object* target);
  Tween& OnStart(std::function<void()> fn) {
    onStart_ = std::move(fn);
    return *this;
  }
  Tween& OnUpdate(std::function<void()> fn) {
    onUpdate_ = std::move(fn);
    return *this;
  }
  Tween& OnComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
  }
  Tween& OnKill(std::function<void()> fn) {
    onKill_ = std::move(fn);
    return *this;
  }

  // Stops the tween; with complete, it first jumps to its end value and calls OnComplete.
  void Kill(bool complete = false);
  // Jumps to the end (OnComplete runs) and ends.
  void Complete() { Kill(true); }
  void Pause() { paused_ = true; }
  void Play() { paused_ = false; }

  bool IsActive() const { return !killed_; }
  bool IsPlaying() const { return !killed_ && !paused_; }
  bool IsComplete() const { return completed_; }
  float duration() const { return duration_; }
  float elapsed() const { return elapsed_; }
  Ease ease() const { return ease_; }
  bool unscaled() const { return unscaled_; }

  // Advances by dt seconds; false once the tween has ended. The driver calls it; sequences call it
  // for their children.
  bool Advance(float dt);

 protected:
  explicit Tween(float duration) : duration_(duration < 0 ? 0 : duration) {}
  // Takes the start value.
  virtual void Begin() {}
  // Applies the eased fraction (0 = start, 1 = end).
  virtual void Apply(float eased) = 0;
  // Position in seconds within one loop (sequences place their children by it).
  virtual void ApplyTime(float loopTime);
  // Whether the tween still has a live target.
  bool TargetAlive() const { return !hasTarget_ || static_cast<bool>(target_); }

  friend class Sequence;
  friend class Tweens;
  float duration_;
  float delay_ = 0;
  float elapsed_ = 0;  // time played after the delay
  float waited_ = 0;
  int loops_ = 1;
  bool yoyo_ = false;
  bool unscaled_ = false;
  bool begun_ = false;
  bool paused_ = false;
  bool killed_ = false;
  bool completed_ = false;
  bool owned_ = false;  // part of a sequence
  bool hasTarget_ = false;
  Ease ease_ = Ease::OutQuad;
  Handle<Object> target_;
  std::function<void()> onStart_, onUpdate_, onComplete_, onKill_;

 private:
  void End(bool complete);
};

using TweenPtr = std::shared_ptr<Tween>;

// A tween of any value type with linear interpolation (float, Vector2, Vector3, Color).
template <class T>
class ValueTween : public Tween {
 public:
  ValueTween(std::function<T()> getter, std::function<void(T)> setter, T end, float duration)
      : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}
  // Starts from this value instead of the getter's.
  ValueTween& From(T start) {
    start_ = start;
    fixedStart_ = true;
    return *this;
  }
  T startValue() const { return start_; }
  T endValue() const { return end_; }

 protected:
  void Begin() override {
    if (!fixedStart_ && getter_) start_ = getter_();
  }
  void Apply(float e) override {
    if (setter_) setter_(start_ + (end_ - start_) * e);
  }

 private:
  std::function<T()> getter_;
  std::function<void(T)> setter_;
  T start_{};
  T end_;
  bool fixedStart_ = false;
};

// Children placed on a time line: appended one after the other, inserted at a time, callbacks and
// intervals. The sequence's own ease applies to its time line (Linear by default).
class Sequence : public Tween {
 public:
  Sequence() : Tween(0) { ease_ = Ease::Linear; }
  Sequence& Append(const TweenPtr& t);
  // Starts together with the last appended child.
  Sequence& Join(const TweenPtr& t);
  Sequence& Insert(float atTime, const TweenPtr& t);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);

 protected:
  void Apply(float eased) override { ApplyTime(eased * duration_); }
  void ApplyTime(float loopTime) override;

 private:
  struct Item {
    float at;
    TweenPtr tween;              // or
    std::function<void()> call;  // a callback at `at`
    bool called = false;
  };
  std::vector<Item> items_;
  float lastStart_ = 0;
  float lastTime_ = -1;
};

using SequencePtr = std::shared_ptr<Sequence>;

// Making and driving tweens.
class Tweens {
 public:
  template <class T>
  static std::shared_ptr<ValueTween<T>> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                           float duration) {
    auto t = std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end, duration);
    Add(t);
    return t;
  }
  // Local scale and local position of a scene object; anchored position of a layout rectangle.
  static std::shared_ptr<ValueTween<Vector3>> ScaleTo(GameObject* go, Vector3 end, float duration);
  static std::shared_ptr<ValueTween<Vector3>> MoveTo(GameObject* go, Vector3 localEnd, float duration);
  static std::shared_ptr<ValueTween<Vector2>> AnchorMoveTo(RectTransform* rt, Vector2 end, float duration);
  static SequencePtr MakeSequence();

  // Advances every live tween by one frame (the frame hook calls it with this frame's deltas).
  static void Update(float dt, float unscaledDt);
  // Kills every tween bound to target; returns how many.
  static int Kill(const Object* target, bool complete = false);
  static int KillAll(bool complete = false);
  static int activeCount();

 private:
  static void Add(const TweenPtr& t);
};

}  // namespace engine
