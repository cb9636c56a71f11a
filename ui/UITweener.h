#pragma once
// Tween components: UITweener advances a factor from 0 to 1 over `duration` after `delay`, shapes it
// with an easing method and an animation curve and hands it to the subclass's OnUpdate. It plays
// once, in a loop or back and forth, and reports its end through finished-callback records,
// OnTweenFinished and a by-name message to a receiver object.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/AnimationCurve.h"

namespace emberlyn {

// A finished-callback record: a direct callback (what the scripts add), or a method of a scene
// component known by name (scene data; resolved through engine::MessageRegistry).
class EventDelegate {
 public:
  using CallbackFn = Callback<>;
  // Parameter of a name-bound record: a fixed text value (the registry passes one text argument).
  struct Parameter {
    std::string mValue;
  };

  EventDelegate() = default;
  explicit EventDelegate(CallbackFn cb) { Set(std::move(cb)); }
  EventDelegate(engine::Component* target, std::string methodName) { Set(target, std::move(methodName)); }

  void Set(CallbackFn cb);
  void Set(engine::Component* target, std::string methodName);
  void Clear();

  bool isValid() const;
  bool isEnabled() const;
  // Runs the record; false when there is nothing to call.
  bool Execute();

  bool Equals(const CallbackFn& cb) const;
  bool Equals(const EventDelegate& o) const;

  engine::Component* target() const { return mTarget.get(); }
  const std::string& methodName() const { return mMethodName; }
  bool rawDelegate() const { return mRawDelegate; }
  const CallbackFn& callback() const { return mCachedCallback; }

  std::vector<Parameter> mParameters;
  bool oneShot = false;

  using List = std::vector<std::shared_ptr<EventDelegate>>;
  // List operations (null list: the warning below and nothing added).
  static std::shared_ptr<EventDelegate> Set(List* list, CallbackFn cb);
  static void Set(List* list, const std::shared_ptr<EventDelegate>& del);
  static std::shared_ptr<EventDelegate> Add(List* list, CallbackFn cb, bool oneShot = false);
  static void Add(List* list, const std::shared_ptr<EventDelegate>& del, bool oneShot = false);
  static bool Remove(List* list, const CallbackFn& cb);
  static bool Remove(List* list, const std::shared_ptr<EventDelegate>& del);
  // Runs every record in order; one-shot records are removed after they ran; a record may change
  // the list while it runs.
  static void Execute(List* list);

 private:
  engine::Handle<engine::Component> mTarget;
  std::string mMethodName;
  CallbackFn mCachedCallback;
  bool mRawDelegate = false;
  bool mCached = false;
  bool mResolved = false;  // the named method exists
};

class UITweener : public engine::Component {
 public:
  enum class Method { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, BounceIn = 4, BounceOut = 5 };
  enum class Style { Once = 0, Loop = 1, PingPong = 2 };
  enum class Direction { Reverse = -1, Toggle = 0, Forward = 1 };

  // The tween whose finish handling is running.
  static UITweener* current;

  Method method = Method::Linear;
  Style style = Style::Once;
  std::shared_ptr<engine::AnimationCurve> animationCurve = DefaultCurve();  // null: identity
  bool ignoreTimeScale = true;
  float delay = 0;
  float duration = 1;
  bool steeperCurves = false;
  int tweenGroup = 0;
  bool useFixedUpdate = false;
  EventDelegate::List onFinished;
  Callback<UITweener*> OnTweenFinished;
  engine::Handle<engine::GameObject> eventReceiver;
  std::string callWhenFinished;

  static std::shared_ptr<engine::AnimationCurve> DefaultCurve();
  // The shaping of Sample before the curve: easing by method (factor clamped to [0, 1]).
  static float Ease(Method method, bool steeper, float v);
  static float Bounce(float v);

  float amountPerDelta();
  float tweenFactor() const { return mFactor; }
  void set_tweenFactor(float v) { mFactor = engine::Mathf::Clamp01(v); }
  Direction direction() { return amountPerDelta() < 0 ? Direction::Reverse : Direction::Forward; }

  virtual void Play(bool forward);
  void Play() { Play(true); }
  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void ResetToBeginning();
  void ResetToStart();
  void ResetToEnd();
  void Toggle();
  void Sample(float factor, bool isFinished);

  void SetOnFinished(EventDelegate::CallbackFn cb) { EventDelegate::Set(&onFinished, std::move(cb)); }
  void SetOnFinished(const std::shared_ptr<EventDelegate>& del) { EventDelegate::Set(&onFinished, del); }
  void AddOnFinished(EventDelegate::CallbackFn cb) { EventDelegate::Add(&onFinished, std::move(cb)); }
  void AddOnFinished(const std::shared_ptr<EventDelegate>& del) { EventDelegate::Add(&onFinished, del); }
  void RemoveOnFinished(const EventDelegate::CallbackFn& cb);
  void RemoveOnFinished(const std::shared_ptr<EventDelegate>& del);

  virtual void SetStartToCurrentValue() {}
  virtual void SetEndToCurrentValue() {}
  // Editor reset hook: takes the present value as start and end when not started.
  void Reset();

  // Gets or adds a tween of kind T (group 0) on go and restarts it; null when it could not be added.
  template <class T>
  static T* Begin(engine::GameObject* go, float duration, float delay = 0) {
    static_assert(std::is_base_of_v<UITweener, T>);
    if (!go) return nullptr;
    T* comp = go->GetComponent<T>();
    if (comp && comp->tweenGroup != 0) {
      comp = nullptr;
      for (T* t : go->GetComponents<T>())
        if (t->tweenGroup == 0) {
          comp = t;
          break;
        }
    }
    if (!comp) comp = go->AddComponent<T>();
    if (!comp) {
      LogAddFailure(T::kKindName, go);
      return nullptr;
    }
    comp->Restart(duration, delay);
    return comp;
  }

  // Engine hooks.
  void Start() override { DoUpdate(false); }
  void Update() override {
    if (!useFixedUpdate) DoUpdate(false);
  }
  void FixedUpdate() override {
    if (useFixedUpdate) DoUpdate(true);
  }
  void OnDisable() override { mStarted = false; }

  // A copy (a copied tree) keeps the settings and records, not the finish in progress.
  UITweener(const UITweener& o) = default;
  UITweener() = default;

  // Internal state (scripts do not see it; tests read it).
  bool started() const { return mStarted; }
  float startTime() const { return mStartTime; }

 protected:
  virtual void OnUpdate(float factor, bool isFinished) = 0;
  void Restart(float duration, float delay);
  static void LogAddFailure(const char* kind, engine::GameObject* go);

 private:
  void DoUpdate(bool fixedStep);
  void Finish();

  bool mStarted = false;
  float mStartTime = 0;
  float mDuration = 0;
  float mAmountPerDelta = 1000;
  float mFactor = 0;
  struct TempList {
    EventDelegate::List* list = nullptr;
    TempList() = default;
    TempList(const TempList&) {}  // copies do not share a finish in progress
    TempList& operator=(const TempList&) { return *this; }
  } mTemp;
};

}  // namespace emberlyn
