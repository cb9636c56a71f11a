/*
 * Implements finished-callback records and the tween that runs them. Engine hooks and Play lead to
 * DoUpdate, which turns elapsed time into mFactor; Sample eases that factor, passes it through the
 * curve and hands it to the subclass. When a Once pass runs out, Finish delivers the end value,
 * disables the component, then reports to the records, OnTweenFinished and the receiver, in that
 * order. Callbacks may change the records, restart the tween or destroy it, so Finish runs a local
 * list that mTemp opens to removal and restart. The sign of mAmountPerDelta carries the play
 * direction.
 */
#include "ui/UITweener.h"

#include <cmath>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "engine/core/Invoke.h"
#include "engine/core/MessageRegistry.h"
#include "engine/core/Time.h"

namespace emberlyn {

namespace {

// Gives the dynamic type without its namespaces for log messages, so a::B becomes B. The raw
// typeid name stands in when demangling fails; the demangled buffer is malloc'ed and is freed here
// once copied.
std::string ClassName(const engine::Component* c) {
  if (!c) return "null";
  int status = 0;
  const char* raw = typeid(*c).name();
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : raw;
  std::free(d);
  auto pos = out.rfind("::");
  return pos == std::string::npos ? out : out.substr(pos + 2);
}

}  // namespace

// ---------------------------------------------------------------- EventDelegate

void EventDelegate::Clear() {
  mTarget = nullptr;
  mMethodName.clear();
  mCachedCallback = CallbackFn();
  mRawDelegate = false;
  mCached = false;
  mResolved = false;
  // Both member Set overloads start with Clear, so parameters have to be filled in after Set.
  // oneShot is left as it was.
  mParameters.clear();
}

void EventDelegate::Set(CallbackFn cb) {
  Clear();
  if (!cb) return;
  mCachedCallback = std::move(cb);
  mRawDelegate = true;
  mCached = true;
}

void EventDelegate::Set(engine::Component* target, std::string methodName) {
  Clear();
  mTarget = target;
  mMethodName = std::move(methodName);
}

bool EventDelegate::isValid() const {
  if (mRawDelegate) return static_cast<bool>(mCachedCallback);
  return static_cast<bool>(mTarget) && !mMethodName.empty();
}

bool EventDelegate::isEnabled() const {
  if (mRawDelegate) return true;
  engine::Component* t = mTarget.get();
  return t && t->enabled();
}

bool EventDelegate::Equals(const CallbackFn& cb) const {
  // An empty callback matches an invalid record, for example one whose target is gone, so Add and
  // Remove with an empty callback find the first such record.
  if (!cb) return !isValid();
  return mRawDelegate && mCachedCallback == cb;
}

bool EventDelegate::Equals(const EventDelegate& o) const {
  if (mRawDelegate || o.mRawDelegate) return mRawDelegate && o.mRawDelegate && mCachedCallback == o.mCachedCallback;
  return mTarget.get() == o.mTarget.get() && mMethodName == o.mMethodName;
}

bool EventDelegate::Execute() {
  if (mRawDelegate) {
    if (!mCachedCallback) return false;
    engine::SafeInvoke(mCachedCallback);
    return true;
  }
  engine::Component* t = mTarget.get();
  if (!t || mMethodName.empty()) return false;
  // The registry is asked once per binding, by method name alone. A missing name is therefore
  // logged on the first run and later runs just return false; Invoke below can still fail for this
  // component.
  if (!mCached) {
    mCached = true;
    mResolved = engine::MessageRegistry::Has(mMethodName);
    if (!mResolved) engine::Debug::LogError("Could not find method '" + mMethodName + "' on " + ClassName(t));
  }
  if (!mResolved) return false;
  if (mParameters.size() > 1) {
    std::string received;
    for (size_t i = 0; i < mParameters.size(); ++i) received += (i ? ", " : "") + std::string("string");
    engine::Debug::LogError("Error calling " + ClassName(t) + "." + mMethodName +
                            ": too many arguments\n  Expected: string\n  Received: " + received + "\n");
    return false;
  }
  const std::string arg = mParameters.empty() ? std::string() : mParameters[0].mValue;
  if (!engine::MessageRegistry::Invoke(t, mMethodName, arg)) {
    engine::Debug::LogError("Could not find method '" + mMethodName + "' on " + ClassName(t));
    return false;
  }
  return true;
}

std::shared_ptr<EventDelegate> EventDelegate::Set(List* list, CallbackFn cb) {
  if (!list) return nullptr;
  auto del = std::make_shared<EventDelegate>(std::move(cb));
  list->clear();
  list->push_back(del);
  return del;
}

void EventDelegate::Set(List* list, const std::shared_ptr<EventDelegate>& del) {
  if (!list) return;
  list->clear();
  if (del) list->push_back(del);
}

std::shared_ptr<EventDelegate> EventDelegate::Add(List* list, CallbackFn cb, bool oneShot) {
  if (!list) {
    engine::Debug::LogWarning("Attempting to add a callback to a list that's null");
    return nullptr;
  }
  // A duplicate keeps its place and its own oneShot; the flag passed in applies to a new record.
  for (auto& d : *list)
    if (d && d->Equals(cb)) return d;
  auto del = std::make_shared<EventDelegate>(std::move(cb));
  del->oneShot = oneShot;
  list->push_back(del);
  return del;
}

void EventDelegate::Add(List* list, const std::shared_ptr<EventDelegate>& del, bool oneShot) {
  if (!del) return;
  if (del->mRawDelegate || !del->mTarget || del->mMethodName.empty()) {
    Add(list, del->mCachedCallback, oneShot);
    return;
  }
  if (!list) {
    engine::Debug::LogWarning("Attempting to add a callback to a list that's null");
    return;
  }
  // Equals ignores parameters: the same target and method with another argument counts as already
  // present. Otherwise the list gets its own copy, which later changes to del do not reach.
  for (auto& d : *list)
    if (d && d->Equals(*del)) return;
  auto copy = std::make_shared<EventDelegate>(del->mTarget.get(), del->mMethodName);
  copy->mParameters = del->mParameters;
  copy->oneShot = oneShot;
  list->push_back(copy);
}

bool EventDelegate::Remove(List* list, const CallbackFn& cb) {
  if (!list) return false;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i] && (*list)[i]->Equals(cb)) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

bool EventDelegate::Remove(List* list, const std::shared_ptr<EventDelegate>& del) {
  if (!list || !del) return false;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i] && ((*list)[i] == del || (*list)[i]->Equals(*del))) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

void EventDelegate::Execute(List* list) {
  if (!list) return;
  for (size_t i = 0; i < list->size();) {
    // This shared pointer keeps the record alive while it runs, even if the callback erases it
    // from the list.
    std::shared_ptr<EventDelegate> del = (*list)[i];
    if (del) {
      try {
        del->Execute();
      } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
      } catch (...) {
        engine::Debug::LogError("exception in a finished callback");
      }
      // If A in the list A, B, C removes itself, B moves to index 0 and runs next without
      // advancing i; if the callback cleared the list, the loop ends here.
      if (i >= list->size()) break;
      if ((*list)[i] != del) continue;  // the callback changed the list: run what is here now
      if (del->oneShot) {
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
}

// ---------------------------------------------------------------- UITweener

UITweener* UITweener::current = nullptr;

std::shared_ptr<engine::AnimationCurve> UITweener::DefaultCurve() {
  return std::make_shared<engine::AnimationCurve>(std::vector<engine::Keyframe>{{0, 0, 0, 1}, {1, 1, 1, 0}});
}

float UITweener::Bounce(float v) {
  if (v < 0.363636f) return 7.5685f * v * v;
  if (v < 0.727272f) {
    float w = v - 0.545454f;
    return 7.5625f * w * w + 0.75f;
  }
  if (v < 0.90909f) {
    float w = v - 0.818181f;
    return 7.5625f * w * w + 0.9375f;
  }
  // The constant lifts the arc so that it ends at 1: at v = 1, w is 0.0454546, and 7.5625 * w * w
  // = 0.015625 plus 0.984375 makes 1.
  float w = v - 0.9545454f;
  return 7.5625f * w * w + 0.984375f;
}

float UITweener::Ease(Method method, bool steeper, float v) {
  constexpr float kHalfPi = 1.5707964f;
  constexpr float kTwoPi = 6.2831855f;
  v = engine::Mathf::Clamp01(v);
  switch (method) {
    case Method::Linear:
      return v;
    case Method::EaseIn:
      // At v = 0.5 this gives 1 - sin(pi/4) = 0.293; steeper squares it to 0.086.
      v = 1 - std::sin(kHalfPi * (1 - v));
      if (steeper) v *= v;
      return v;
    case Method::EaseOut:
      v = std::sin(kHalfPi * v);
      if (steeper) {
        v = 1 - v;
        v = 1 - v * v;
      }
      return v;
    case Method::EaseInOut:
      v = v - std::sin(kTwoPi * v) / kTwoPi;
      if (steeper) {
        // Steeper maps the value to [-1, 1], bends each half towards its end and maps back. For an
        // input of 0.25, the eased 0.091 becomes -0.818, then -0.967, and ends as 0.017.
        v = v * 2 - 1;
        float s = v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f);
        v = 1 - std::fabs(v);
        v = 1 - v * v;
        v = s * v;
        v = v * 0.5f + 0.5f;
      }
      return v;
    case Method::BounceIn:
      return Bounce(v);
    case Method::BounceOut:
      // Mirrors Bounce in time and value: the bounces come near v = 0 here, near v = 1 for
      // BounceIn.
      return 1 - Bounce(1 - v);
  }
  return v;
}

float UITweener::amountPerDelta() {
  // Duration 0 jumps; the sign (the direction) is kept so that a reversed jump ends at 0.
  if (duration == 0) return mAmountPerDelta < 0 ? -1000.0f : 1000.0f;
  // Recomputes the rate after duration was changed, taking the sign from the old rate: duration 2
  // played in reverse gives -0.5 per second.
  if (mDuration != duration) {
    mDuration = duration;
    mAmountPerDelta = std::fabs(1.0f / duration) * (mAmountPerDelta < 0 ? -1.0f : 1.0f);
  }
  return mAmountPerDelta;
}

void UITweener::Play(bool forward) {
  mAmountPerDelta = std::fabs(amountPerDelta());
  if (!forward) mAmountPerDelta = -mAmountPerDelta;
  // A running tween keeps its factor and start time, so a reversal turns around where it is; a
  // disabled one waits for its delay again.
  if (!enabled()) {
    set_enabled(true);
    mStarted = false;
  }
  // Steps at once rather than on the next frame. With duration 0 and no delay, a Once tween can
  // finish and run its callbacks before Play returns.
  DoUpdate(useFixedUpdate);
}

void UITweener::ResetToBeginning() {
  mStarted = false;
  mFactor = amountPerDelta() < 0 ? 1.0f : 0.0f;
  Sample(mFactor, false);
}

void UITweener::ResetToStart() {
  mStarted = false;
  mFactor = 0;
  Sample(0, false);
}

void UITweener::ResetToEnd() {
  mStarted = false;
  mFactor = 1;
  Sample(1, false);
}

void UITweener::Toggle() {
  // Past the start the direction flips, even in mid-run; at factor 0 the tween goes forward
  // whatever its last direction was.
  if (mFactor > 0)
    mAmountPerDelta = -amountPerDelta();
  else
    mAmountPerDelta = std::fabs(amountPerDelta());
  set_enabled(true);
}

void UITweener::Sample(float factor, bool isFinished) {
  float v = Ease(method, steeperCurves, factor);
  if (animationCurve) v = animationCurve->Evaluate(v);
  OnUpdate(v, isFinished);
}

void UITweener::RemoveOnFinished(const EventDelegate::CallbackFn& cb) {
  EventDelegate::Remove(&onFinished, cb);
  if (mTemp.list) EventDelegate::Remove(mTemp.list, cb);
}

void UITweener::RemoveOnFinished(const std::shared_ptr<EventDelegate>& del) {
  EventDelegate::Remove(&onFinished, del);
  if (mTemp.list) EventDelegate::Remove(mTemp.list, del);
}

void UITweener::Reset() {
  if (!mStarted) {
    SetStartToCurrentValue();
    SetEndToCurrentValue();
  }
}

void UITweener::Restart(float dur, float del) {
  mStarted = false;
  mFactor = 0;
  duration = mDuration = dur;
  delay = del;
  // The positive rate makes a reused tween run forward even if it last ran in reverse. The easing
  // method, time settings and OnTweenFinished are not reset here and carry over.
  mAmountPerDelta = dur > 0 ? std::fabs(1.0f / dur) : 1000.0f;
  style = Style::Once;
  animationCurve = DefaultCurve();
  eventReceiver = nullptr;
  callWhenFinished.clear();
  onFinished.clear();
  if (mTemp.list) mTemp.list->clear();
  set_enabled(true);
}

void UITweener::LogAddFailure(const char* kind, engine::GameObject* go) {
  std::string path;
  for (engine::GameObject* g = go; g; g = g->parent()) path = g->name() + (path.empty() ? "" : "\\" + path);
  engine::Debug::LogError(std::string("Unable to add ") + kind + " to " + path);
}

void UITweener::DoUpdate(bool fixedStep) {
  const bool unscaled = ignoreTimeScale && !useFixedUpdate;
  float delta;
  if (fixedStep)
    delta = engine::Time::fixedDeltaTime() * engine::Time::timeScale();
  else
    delta = unscaled ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
  const float now = unscaled ? engine::Time::unscaledTime() : engine::Time::time();
  if (!mStarted) {
    // The first step adds no time, so the frame that started the tween does not eat into its
    // duration.
    delta = 0;
    mStarted = true;
    mStartTime = now + delay;
  }
  if (now < mStartTime) return;

  const float apd = amountPerDelta();
  if (duration == 0 && style != Style::Once) {
    // A pass of no length: a loop or a ping-pong rests at the end of its direction instead of
    // jumping between the two ends every frame.
    mFactor = apd < 0 ? 0.0f : 1.0f;
    Sample(mFactor, false);
    return;
  }
  mFactor += duration == 0 ? (apd < 0 ? -1.0f : 1.0f) : apd * delta;

  if (style == Style::Loop) {
    if (mFactor > 1) mFactor -= std::floor(mFactor);
  } else if (style == Style::PingPong) {
    // Reflects the overshoot and turns around: 1.3 becomes 0.7 going down, and -0.2 becomes 0.2
    // going up.
    if (mFactor > 1) {
      mFactor = 1 - (mFactor - std::floor(mFactor));
      mAmountPerDelta = -mAmountPerDelta;
    } else if (mFactor < 0) {
      mFactor = -mFactor;
      mFactor -= std::floor(mFactor);
      mAmountPerDelta = -mAmountPerDelta;
    }
  }

  // Duration 0 needs its own test because a jump from 0 lands exactly on 1, which is not greater
  // than 1. A timed pass that hits 1 exactly is sampled and finishes on a later step.
  if (style == Style::Once && (duration == 0 || mFactor > 1 || mFactor < 0))
    Finish();
  else
    Sample(mFactor, false);
}

void UITweener::Finish() {
  engine::Handle<engine::Component> self(this);
  mFactor = engine::Mathf::Clamp01(mFactor);
  Sample(mFactor, true);
  // Disabling comes before the callbacks, so a callback that plays this tween again is not undone.
  // If that replay finishes while current is still this tween, the callbacks are not run a second
  // time.
  set_enabled(false);
  if (current == this) return;

  UITweener* before = current;
  current = this;

  // Moving the records out leaves onFinished empty, so records added by a callback wait for the
  // next finish. RemoveOnFinished and Restart also reach the local list, which keeps dropped
  // records from coming back below.
  EventDelegate::List temp;
  temp.swap(onFinished);
  mTemp.list = &temp;
  EventDelegate::Execute(&temp);
  // A callback may have destroyed the tween; from here on members can be touched only if the
  // handle still holds.
  if (!self) {
    current = before;
    return;
  }
  mTemp.list = nullptr;
  // Persistent records return through Add as new objects, behind those added meanwhile and without
  // duplicates. A pointer a caller kept still removes its record, because Remove also compares
  // with Equals.
  for (auto& d : temp)
    if (d && !d->oneShot) EventDelegate::Add(&onFinished, d, false);

  if (OnTweenFinished && !engine::InvokeOn(self, OnTweenFinished, this)) {
    current = before;
    return;
  }
  if (engine::GameObject* recv = eventReceiver.get(); recv && !callWhenFinished.empty())
    recv->SendMessage(callWhenFinished);
  current = before;
}

}  // namespace emberlyn
