#pragma once
// Components that turn engine callbacks of their object into calls of callbacks the scripts set:
// life-cycle hooks, collision and trigger contacts, animation events and animator states, and a
// phone shake. A callback field holds its subscribers in order; an empty one is skipped. Every view
// clears its callbacks when destroyed, so nothing reaches a script after its object is gone.
#include <string>

#include "app/Multicast.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/math/Types.h"
#include "engine/physics/Physics.h"

namespace emberlyn {

class SceneDelegateView : public engine::Component {
 public:
  using Action = Multicast<>;
  Action OnCreateAction;
  Action OnStartAction;
  Action OnEnableAction;
  Action OnDisableAction;
  Action OnDestroyAction;

  static SceneDelegateView* Get(engine::GameObject* go);
  void Awake() override { OnCreateAction.Invoke(); }
  void Start() override { OnStartAction.Invoke(); }
  void OnEnable() override { OnEnableAction.Invoke(); }
  void OnDisable() override { OnDisableAction.Invoke(); }
  // The destroy step: OnDestroyAction, then every callback cleared. Scripts may run it themselves.
  void OnDestroy() override;
};

class SceneColliderView : public engine::Component {
 public:
  using Action = Multicast<const engine::Collision&>;
  Action OnEnterAction;
  Action OnExitAction;

  static SceneColliderView* Get(engine::GameObject* go);
  void OnCollisionEnter(const engine::Collision& c) override { OnEnterAction.Invoke(c); }
  void OnCollisionExit(const engine::Collision& c) override { OnExitAction.Invoke(c); }
  void OnDestroy() override;
};

class SceneColliderStayView : public engine::Component {
 public:
  Multicast<const engine::Collision&> OnStayAction;

  static SceneColliderStayView* Get(engine::GameObject* go);
  void OnCollisionStay(const engine::Collision& c) override { OnStayAction.Invoke(c); }
  void OnDestroy() override { OnStayAction.Clear(); }
};

class SceneTriggerView : public engine::Component {
 public:
  using Action = Multicast<engine::Collider*>;
  Action OnEnterAction;
  Action OnExitAction;

  static SceneTriggerView* Get(engine::GameObject* go);
  void OnTriggerEnter(engine::Collider* other) override { OnEnterAction.Invoke(other); }
  void OnTriggerExit(engine::Collider* other) override { OnExitAction.Invoke(other); }
  void OnDestroy() override;
};

class SceneTriggerStayView : public engine::Component {
 public:
  Multicast<engine::Collider*> OnStayAction;

  static SceneTriggerStayView* Get(engine::GameObject* go);
  void OnTriggerStay(engine::Collider* other) override { OnStayAction.Invoke(other); }
  void OnDestroy() override { OnStayAction.Clear(); }
};

// Animation events named in the animation data call these methods by name with a text.
class AnimaEventView : public engine::Component {
 public:
  using Action = Multicast<const std::string&>;
  Action OnAnimaStartAction;
  Action OnAnimaEndAction;
  Action OnEnterAnimaAction;
  Action OnExitAnimaAction;
  Action OnAnimaTriggerAction;

  static AnimaEventView* Get(engine::GameObject* go);
  // Registers the by-name methods (once; the engine calls only what is registered).
  static void RegisterMessages();
  void OnAnimaStart(const std::string& param) { OnAnimaStartAction.Invoke(param); }
  void OnAnimaTrigger(const std::string& param) { OnAnimaTriggerAction.Invoke(param); }
  void OnAnimaEnd(const std::string& param) { OnAnimaEndAction.Invoke(param); }
  void OnEnterAnima(const std::string& param) { OnEnterAnimaAction.Invoke(param); }
  void OnExitAnima(const std::string& param) { OnExitAnimaAction.Invoke(param); }
  void OnDestroy() override;
};

// Attached to animator states in the animator data: tells the animator's object when its state is
// entered and left ("OnEnterAnima" / "OnExitAnima" with StateName).
class AnimaStateListener : public engine::StateBehaviour {
 public:
  std::string StateName;
  void OnStateEnter(engine::Animator& animator, const std::string& state) override;
  void OnStateExit(engine::Animator& animator, const std::string& state) override;
};

// Shake detection from the device's acceleration: a rise of the x acceleration above the threshold
// between two frames is one shake, which ends the listener.
class PhoneShake : public engine::Component {
 public:
  engine::RoutineHandle _curRoutine;
  Multicast<> OnShaked;
  Multicast<engine::Vector3> OnShakeVec;

  static PhoneShake* Get(engine::GameObject* go);
  void StartListenShake(float param);
  void StopListenShake();
  bool listening() const { return _curRoutine.valid() && !_curRoutine.IsDone(); }
  void OnDestroy() override;

 private:
  engine::Routine ListenShake(float param, bool startNextFrame);
  bool firing_ = false;
};

}  // namespace emberlyn
