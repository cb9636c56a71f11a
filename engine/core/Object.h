#pragma once
// Base of everything the engine owns. Framework code keeps engine::Handle<T> to engine objects: a weak
// reference that reads as null once the object has been destroyed (raw pointers must not be kept
// across frames).
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// Shared by an object and every handle to it; obj becomes null when the object is destroyed.
struct Life {
  Object* obj = nullptr;
};
}  // namespace detail

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  int GetInstanceID() const { return instanceId_; }
  // True once Destroy was asked for (the object still lives until the end of the frame) or done.
  bool destroyRequested() const { return destroyRequested_; }

  // Destroys the object at the end of the current frame (after the end-of-frame waits). For a scene
  // object this takes its children and components; for a component only the component.
  static void Destroy(Object* obj);
  // Destroys the object now. Not allowed from inside that object's own hooks on the call stack.
  static void DestroyImmediate(Object* obj);
  // Marks a scene object (or a component's object; the mark goes to its root) to survive scene changes.
  static void DontDestroyOnLoad(Object* obj);
  // True while obj points at a live engine object (a pointer that was never an object, or one that
  // was destroyed, reads false).
  static bool IsAlive(const Object* obj);

  const std::shared_ptr<detail::Life>& life() const { return life_; }

 protected:
  explicit Object(std::string name = {});
  // Called by Destroy at the end of the frame, and by DestroyImmediate. Scene objects and components
  // take themselves out of the world here; the default only marks the object dead (its owner keeps
  // the memory).
  virtual void DestroyNow();
  // Ends the object's life: every handle reads null from here on.
  void KillLife();

 private:
  friend class Engine;
  std::string name_;
  int instanceId_;
  bool destroyRequested_ = false;
  std::shared_ptr<detail::Life> life_;
};

// Weak reference to an engine object.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : ptr_(p) {
    if (p) life_ = static_cast<const Object*>(p)->life();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& o) : life_(o.lifeRef()), ptr_(o.rawUnchecked()) {}

  T* get() const { return (life_ && life_->obj) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  void reset() {
    life_.reset();
    ptr_ = nullptr;
  }
  // True when the handle was given an object that has been destroyed since.
  bool destroyed() const { return life_ && !life_->obj; }

  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

  const std::shared_ptr<detail::Life>& lifeRef() const { return life_; }
  T* rawUnchecked() const { return ptr_; }

 private:
  std::shared_ptr<detail::Life> life_;
  T* ptr_ = nullptr;
};

template <class T>
Handle<T> MakeHandle(T* p) {
  return Handle<T>(p);
}

}  // namespace engine
