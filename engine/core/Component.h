#pragma once
// Components live on scene objects and receive the engine's hooks. Every hook is optional.
//
// Hook order for one component: Awake (when added, or when its object first becomes active), OnEnable
// (each time it becomes enabled and active), Start (before its first per-frame hook; when a batch of
// objects is created together - a scene load - every Awake of the batch runs before any Start),
// then each frame FixedUpdate (a set number of times), Update, LateUpdate; OnDisable, OnDestroy.
// Focus, pause and quit hooks reach every live component in creation order.
#include <cstddef>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Collider;
struct Collision;

// Maps the objects of a copied tree to their copies (GameObject::Instantiate).
class CloneMap {
 public:
  void Add(const Object* original, Object* copy) { pairs_.emplace_back(original, copy); }
  // The copy of `original` when it lies inside the copied tree, else `original` itself.
  Object* Map(Object* original) const {
    for (auto& [o, c] : pairs_)
      if (o == original) return c;
    return original;
  }
  template <class T>
  void Remap(Handle<T>& h) const {
    if (T* t = h.get()) h = Handle<T>(dynamic_cast<T*>(Map(t)));
  }

 private:
  std::vector<std::pair<const Object*, Object*>> pairs_;
};

class Component : public Object {
 public:
  Component();
  ~Component() override;

  // A copy of this component for a copied tree, or null when the type is not copied (the copy's
  // object then lacks it). Types opt in with EMBERLYN_CLONEABLE.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  // Called on the copy once every object and component of the tree exists: references into the
  // original tree are moved to the copies.
  virtual void RemapReferences(const CloneMap& map) {}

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
  // The default frame hooks note that they are the default, so the frame passes drop the component
  // from their lists after the first call.
  virtual void Update() { missingHooks_ |= kNoUpdate; }
  virtual void LateUpdate() { missingHooks_ |= kNoLateUpdate; }
  virtual void FixedUpdate() { missingHooks_ |= kNoFixedUpdate; }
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
  virtual void OnGUI() { missingHooks_ |= kNoOnGUI; }
  // Editing tool only (engine::Gizmos::RunEditingPass): debug drawings.
  virtual void OnDrawGizmos() {}

 protected:
  // Copies the settings a copy keeps (the enabled flag); nothing of the engine's bookkeeping.
  Component(const Component& o) : Object(o.name()), enabled_(o.enabled_) {}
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
  // Frame hooks found to be the do-nothing default, and the slots in the engine's per-hook lists.
  enum : unsigned char { kNoFixedUpdate = 1, kNoUpdate = 2, kNoLateUpdate = 4, kNoOnGUI = 8 };
  unsigned char missingHooks_ = 0;
  size_t hookIndex_[4] = {};
};

}  // namespace engine

// Inside a component class: copies it with its copy constructor when its tree is instantiated.
#define EMBERLYN_CLONEABLE(T) \
  std::unique_ptr<::engine::Component> Clone() const override { return std::make_unique<T>(*this); }

#include "engine/core/GameObject.h"
