#pragma once
// Scene objects: a name, an active flag, a parent with ordered children, components, and a simple
// local placement (position, rotation, scale) for world-space users such as the HUD.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace engine {

class Component;

class GameObject final : public Object {
 public:
  // Creates an active root object (or a child of parent). The engine owns it.
  static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
  // First active object with that name; "a/b" finds an active b whose parent is named a (a leading
  // "/" requires a to be a root). Null when none.
  static GameObject* Find(std::string_view nameOrPath);

  // Copies a live tree (active flags, placement, layer, tag, every component that can be copied)
  // under parent, or as a root. The copy's root is named original's name + "(Clone)"; the other
  // names stay. References between components of the tree point into the copy. Creation hooks of
  // the copy run together once it is complete. Null for a dead original.
  static GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);

  ~GameObject() override;

  // Components.
  template <class T>
  T* AddComponent() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    AddComponentObject(std::move(c));
    return raw;
  }
  Component* AddComponentObject(std::unique_ptr<Component> c);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetOrAddComponent() {
    if (T* t = GetComponent<T>()) return t;
    return AddComponent<T>();
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object and its descendants, depth first; inactive objects only when includeInactive.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(this, includeInactive, out);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    auto all = GetComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  // Nearest on this object or its parents.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Active state.
  void SetActive(bool on);
  bool activeSelf() const { return activeSelf_; }
  // Kept up to date by SetActive and SetParent for the whole subtree, so a read costs no walk.
  bool activeInHierarchy() const { return activeInHierarchy_; }

  // Hierarchy.
  void SetParent(GameObject* parent);
  GameObject* parent() const { return parent_; }
  GameObject* root();
  const std::vector<GameObject*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  // Child by name, or by a relative path "a/b/c"; inactive children included. Null when none.
  GameObject* FindChild(std::string_view path) const;
  // Names from the root, joined with "/".
  std::string path() const;

  int layer = 0;
  std::string tag = "Untagged";
  // Editor-facing flags (HideFlags, engine/render/Mesh.h): hidden helpers are kept out of scene saves.
  int hideFlags = 0;
  bool dontDestroyOnLoad() const { return root_dontDestroy(); }

  // Local placement and its world form.
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale{1, 1, 1};
  Matrix4x4 localToWorldMatrix() const;
  Vector3 position() const;
  void set_position(Vector3 world);

  // Calls the method registered under that name (engine::MessageRegistry) on every component of this
  // object, now. Returns how many components answered; none answering is not an error.
  int SendMessage(std::string_view method, const std::string& arg = {});

 protected:
  void DestroyNow() override;

 private:
  friend class Engine;
  friend class Object;
  friend class Component;
  explicit GameObject(std::string name);
  template <class T>
  static void CollectInChildren(const GameObject* g, bool includeInactive, std::vector<T*>& out) {
    if (!includeInactive && !g->activeInHierarchy()) return;
    for (auto& c : g->components_)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (GameObject* ch : g->children_) CollectInChildren<T>(ch, includeInactive, out);
  }
  bool root_dontDestroy() const;
  void PropagateActive(bool wasActive);
  // Recomputes activeInHierarchy_ here and below, stopping where nothing changes.
  void RefreshActiveTree();
  void RemoveComponent(Component* c);
  void DestroyTree();

  std::vector<std::unique_ptr<Component>> components_;
  std::vector<GameObject*> children_;
  GameObject* parent_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool dontDestroy_ = false;
  bool dying_ = false;
  size_t engineIndex_ = 0;  // slot in the engine's object list
};

}  // namespace engine
