#pragma once
// Components live on scene objects and receive the engine's hooks. Every hook is optional.
//
// Hook order for one component: Awake (when added, or when its object first becomes active), OnEnable
// (each time it becomes enabled and active), Start (before its first per-frame hook; when a batch of
// objects is created together - a scene load - every Awake of the batch runs before any Start),
// then each frame FixedUpdate (a set number of times), Update, LateUpdate; OnDisable, OnDestroy.
// Focus, pause and quit hooks reach every live component in creation order.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Collider;
struct Collision;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  template <class T, class G = GameObject>
  T* GetComponent() const {
    G* g = gameObject_;
    return g ? g->template GetComponent<T>() : nullptr;
  }

  // Starts a step machine owned by this component; its body runs now up to its first wait. On an
  // inactive or disabled component nothing runs and the handle reads done (a warning is logged).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool hasFocus) {}
  virtual void OnApplicationPause(bool pauseStatus) {}
  virtual void OnApplicationQuit() {}
  virtual void OnTransformParentChanged() {}
  // Physics step (engine/physics): contacts with another collider.
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnCollisionStay(const Collision& collision) {}
  virtual void OnCollisionExit(const Collision& collision) {}
  virtual void OnTriggerEnter(Collider* other) {}
  virtual void OnTriggerStay(Collider* other) {}
  virtual void OnTriggerExit(Collider* other) {}
  // Immediate-mode GUI pass (engine/ui/Gui.h), once per frame after the camera renders.
  virtual void OnGUI() {}
  // Editing tool only (engine::Gizmos::RunEditingPass): debug drawings.
  virtual void OnDrawGizmos() {}

 protected:
  void DestroyNow() override;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableHookDone_ = false;  // OnEnable ran and OnDisable has not yet
  bool inStartList_ = false;
  bool dead_ = false;
  int routineCount_ = 0;
  size_t engineIndex_ = 0;
};

}  // namespace engine

#include "engine/core/GameObject.h"
