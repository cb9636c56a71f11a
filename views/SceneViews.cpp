/*
 * Holds the parts of the views that need more than forwarding a callback: destroy steps,
 * registration of animation messages, the animator state relay and the shake listener. Animator
 * states send a message by name to their object, which AnimaEventView passes on to its
 * subscribers. PhoneShake runs a routine that samples the acceleration once per frame until a
 * shake ends it, with _curRoutine and firing_ coordinating restarts from callbacks.
 */
#include "views/SceneViews.h"

#include "engine/core/GameObject.h"
#include "ui/UIBindingHelpers.h"
#include "engine/core/MessageRegistry.h"
#include "engine/core/Object.h"
#include "engine/app/Application.h"

namespace emberlyn {

SceneDelegateView* SceneDelegateView::Get(engine::GameObject* go) { return uibind::GetOrAdd<SceneDelegateView>(go); }
SceneColliderView* SceneColliderView::Get(engine::GameObject* go) { return uibind::GetOrAdd<SceneColliderView>(go); }
SceneColliderStayView* SceneColliderStayView::Get(engine::GameObject* go) {
  return uibind::GetOrAdd<SceneColliderStayView>(go);
}
SceneTriggerView* SceneTriggerView::Get(engine::GameObject* go) { return uibind::GetOrAdd<SceneTriggerView>(go); }
SceneTriggerStayView* SceneTriggerStayView::Get(engine::GameObject* go) {
  return uibind::GetOrAdd<SceneTriggerStayView>(go);
}
AnimaEventView* AnimaEventView::Get(engine::GameObject* go) { return uibind::GetOrAdd<AnimaEventView>(go); }
PhoneShake* PhoneShake::Get(engine::GameObject* go) { return uibind::GetOrAdd<PhoneShake>(go); }

void SceneDelegateView::OnDestroy() {
  // Taken out first: a subscriber that runs the destroy step again finds nothing left to call.
  Action onDestroy = std::move(OnDestroyAction);
  OnDestroyAction.Clear();
  onDestroy.Invoke();
  OnCreateAction.Clear();
  OnStartAction.Clear();
  OnEnableAction.Clear();
  OnDisableAction.Clear();
  // Cleared a second time because a subscriber may have put a new callback here while the destroy
  // call was running.
  OnDestroyAction.Clear();
}

void SceneColliderView::OnDestroy() {
  OnEnterAction.Clear();
  OnExitAction.Clear();
}

void SceneTriggerView::OnDestroy() {
  OnEnterAction.Clear();
  OnExitAction.Clear();
}

void AnimaEventView::RegisterMessages() {
  using engine::MessageRegistry;
  // The first name stands for the whole group, since the five are registered together.
  if (MessageRegistry::Has("OnAnimaStart")) return;
  MessageRegistry::Register<AnimaEventView>("OnAnimaStart", &AnimaEventView::OnAnimaStart);
  MessageRegistry::Register<AnimaEventView>("OnAnimaTrigger", &AnimaEventView::OnAnimaTrigger);
  MessageRegistry::Register<AnimaEventView>("OnAnimaEnd", &AnimaEventView::OnAnimaEnd);
  MessageRegistry::Register<AnimaEventView>("OnEnterAnima", &AnimaEventView::OnEnterAnima);
  MessageRegistry::Register<AnimaEventView>("OnExitAnima", &AnimaEventView::OnExitAnima);
}

void AnimaEventView::OnDestroy() {
  OnAnimaStartAction.Clear();
  OnAnimaEndAction.Clear();
  OnEnterAnimaAction.Clear();
  OnExitAnimaAction.Clear();
  OnAnimaTriggerAction.Clear();
}

void AnimaStateListener::OnStateEnter(engine::Animator& animator, const std::string&) {
  // Sends the StateName set in the animator data; the engine's own state argument is ignored.
  if (auto* go = animator.gameObject()) go->SendMessage("OnEnterAnima", StateName);
}

void AnimaStateListener::OnStateExit(engine::Animator& animator, const std::string&) {
  if (auto* go = animator.gameObject()) go->SendMessage("OnExitAnima", StateName);
}

void PhoneShake::StartListenShake(float param) {
  // Stops the old listener first, so that at most one runs per component.
  StopListenShake();
  engine::RoutineHandle h = StartRoutine(ListenShake(param, firing_));
  // A listener that fired at once has already cleared the field, or its callback started another.
  if (h.valid() && !h.IsDone()) _curRoutine = h;
}

void PhoneShake::StopListenShake() {
  if (_curRoutine.valid()) StopRoutine(_curRoutine);
  _curRoutine = {};
}

void PhoneShake::OnDestroy() {
  OnShaked.Clear();
  OnShakeVec.Clear();
}

engine::Routine PhoneShake::ListenShake(float param, bool startNextFrame) {
  float lastDis = 0;
  // A callback may destroy this component; the handle then turns empty, and the routine leaves
  // without touching members again.
  engine::Handle<PhoneShake> self = this;
  // Restarted from inside OnShaked: reading now would see the same tilt and fire again at once.
  if (startNextFrame) co_await engine::NextFrame{};
  for (;;) {
    const engine::Vector3 acc = engine::Input::acceleration;
    OnShakeVec.Invoke(acc);
    if (!self) co_return;
    // With a threshold of 1, x readings of 0.2, 0.5 and 1.7 give rises of 0.2, 0.3 and 1.2, so the
    // third one fires. The first reading is compared with 0.
    const float rise = acc.x - lastDis;
    lastDis = acc.x;
    if (rise > param) {
      // Cleared before the callback, so that a StartListenShake called inside it does not stop the
      // routine that is still running here.
      _curRoutine = {};
      firing_ = true;
      OnShaked.Invoke();
      if (self) firing_ = false;
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

}  // namespace emberlyn
