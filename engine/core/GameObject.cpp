/*
 * Builds and edits the tree of scene objects, finds objects by name or path, and runs component
 * hooks as parts of the tree turn on or off, move or are destroyed. The engine holds the objects;
 * parent and child links are plain pointers kept in step here. A hook can change the very tree
 * being walked, so hook loops use handles gathered beforehand, and a FreeHold keeps memory
 * readable until the walk ends.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/MessageRegistry.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}
GameObject::~GameObject() = default;

// Under an inactive parent the new object starts inactive although its own flag is on. A dead
// parent is ignored, giving a root.
GameObject* GameObject::Create(std::string name, GameObject* parent) {
  GameObject* go = Engine::Get().RegisterObject(std::unique_ptr<GameObject>(new GameObject(std::move(name))));
  if (parent && Object::IsAlive(parent)) {
    go->parent_ = parent;
    parent->children_.push_back(go);
    go->activeInHierarchy_ = parent->activeInHierarchy_;
  }
  return go;
}

namespace {
// Compares from the last name upwards: for "a/b" the object must be named b and its parent a. No
// step up follows the first name, so the rooted test looks at the topmost match.
bool MatchesPath(const GameObject* g, const std::vector<std::string_view>& parts, bool rooted) {
  const GameObject* cur = g;
  for (size_t i = parts.size(); i-- > 0;) {
    if (!cur || cur->name() != parts[i]) return false;
    if (i > 0) cur = cur->parent();
  }
  return !rooted || cur->parent() == nullptr;
}
// The <= lets "a/" yield "a" and an empty last part. The parts are views into the caller's text
// and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string_view::npos) slash = p.size();
    parts.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}
}  // namespace

GameObject* GameObject::Find(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  if (rooted) path.remove_prefix(1);
  if (path.empty()) return nullptr;
  auto parts = SplitPath(path);
  for (GameObject* g : Engine::Get().allObjects()) {
    if (g->dying_ || !g->activeInHierarchy()) continue;
    if (MatchesPath(g, parts, rooted)) return g;
  }
  return nullptr;
}

Component* GameObject::AddComponentObject(std::unique_ptr<Component> c) {
  if (!c || dying_) return nullptr;
  Component* raw = c.get();
  raw->gameObject_ = this;
  if (raw->name().empty()) raw->set_name(name());
  components_.push_back(std::move(c));
  Engine& e = Engine::Get();
  e.RegisterComponent(raw);
  // A batch queues the awake for later. On an inactive object no hook runs now; PropagateActive
  // does it when the object becomes active.
  if (activeInHierarchy()) {
    if (e.batching())
      e.AddPendingAwake(raw);
    else
      e.ComponentBecameActive(raw);
  }
  return Object::IsAlive(raw) ? raw : nullptr;
}

void GameObject::RemoveComponent(Component* c) {
  auto it = std::find_if(components_.begin(), components_.end(), [c](auto& p) { return p.get() == c; });
  if (it == components_.end()) return;
  // Moved out first, so erasing the slot does not delete the component before the engine takes it.
  std::unique_ptr<Component> doomed = std::move(*it);
  components_.erase(it);
  Engine::Get().Bury(std::move(doomed));
}

// Updates the cached flags only, without hooks. A parent's flag is written before its children are
// visited, so they compute from the new value.
void GameObject::RefreshActiveTree() {
  std::vector<GameObject*> todo{this};
  while (!todo.empty()) {
    GameObject* g = todo.back();
    todo.pop_back();
    bool now = g->activeSelf_ && (!g->parent_ || g->parent_->activeInHierarchy_);
    // Below an unchanged object everything already agrees.
    if (now == g->activeInHierarchy_) continue;
    g->activeInHierarchy_ = now;
    for (GameObject* c : g->children_) todo.push_back(c);
  }
}

namespace {
void CollectTree(GameObject* g, std::vector<GameObject*>& out) {
  out.push_back(g);
  for (GameObject* c : g->children()) CollectTree(c, out);
}
}  // namespace

// Needs RefreshActiveTree to have run, with wasActive read before the change. Under an inactive
// parent, flipping an object's own flag changes nothing effective, so no hook runs.
void GameObject::PropagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  if (now == wasActive || dying_) return;
  Engine& e = Engine::Get();
  // A hook below may destroy objects of this subtree at once: their memory stays until the walk ends.
  Engine::FreeHold hold(e);
  // Walk the subtree; children that are inactive themselves do not change.
  std::vector<Handle<GameObject>> todo{Handle<GameObject>(this)};
  while (!todo.empty()) {
    GameObject* g = todo.back().get();
    todo.pop_back();
    if (!g || (g != this && !g->activeSelf_)) continue;
    if (g->dying_) continue;
    std::vector<Handle<Component>> comps;
    for (auto& c : g->components_) comps.emplace_back(c.get());
    for (auto& h : comps) {
      if (!h) continue;
      if (now) {
        if (e.batching() && !h->awoken_)
          e.AddPendingAwake(h.get());
        else
          e.ComponentBecameActive(h.get());
      } else {
        e.ComponentBecameInactive(h.get());
      }
    }
    if (!Object::IsAlive(g) || g->dying_) continue;  // destroyed by one of its own hooks
    // Pushed backwards because the stack pops from the end: children A, B go in as B, A and come
    // out A first.
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) todo.emplace_back(*it);
  }
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on || dying_) return;
  bool was = activeInHierarchy();
  activeSelf_ = on;
  // The whole subtree gets its new flags before the first hook, so a hook asking about a
  // descendant sees the final state.
  RefreshActiveTree();
  PropagateActive(was);
}

// Appends to the new parent's children, or makes a root for null. Local placement is left as it
// is, so the world position follows the new parent.
void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_ || dying_) return;
  if (parent && !Object::IsAlive(parent)) return;
  // Reaching this object from the new parent would close a loop, and upward walks such as root()
  // would not end.
  for (GameObject* p = parent; p; p = p->parent_) {
    if (p == this) {
      Debug::LogError("SetParent: an object cannot become a child of itself or of its descendants");
      return;
    }
  }
  bool was = activeInHierarchy();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  RefreshActiveTree();
  // PropagateActive drops its own hold on return; this one keeps the object readable for the check
  // after it.
  Engine::FreeHold hold(Engine::Get());
  PropagateActive(was);
  if (!Object::IsAlive(this) || dying_) return;
  std::vector<GameObject*> tree;
  CollectTree(this, tree);
  std::vector<Handle<Component>> comps;
  for (GameObject* g : tree)
    for (auto& c : g->components_) comps.emplace_back(c.get());
  for (auto& h : comps)
    if (h && h->awoken_) h->OnTransformParentChanged();
}

GameObject* GameObject::root() {
  GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g;
}

bool GameObject::root_dontDestroy() const {
  const GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g->dontDestroy_;
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int GameObject::GetSiblingIndex() const {
  if (!parent_) {
    auto roots = Engine::Get().roots();
    auto it = std::find(roots.begin(), roots.end(), this);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
  }
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

// The object is taken out before clamping, so the index counts its siblings only: moving A to 2 in
// A, B, C leaves B, C and gives B, C, A. Larger indexes also mean last. Roots are unaffected.
void GameObject::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  std::erase(sib, this);
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

// Each step commits to the first fitting child and does not try a later one of the same name.
// Empty parts are skipped, so "a//b" works like "a/b".
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  for (std::string_view part : SplitPath(path)) {
    if (part.empty()) continue;
    const GameObject* next = nullptr;
    for (GameObject* c : cur->children_)
      if (!c->dying_ && c->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

std::string GameObject::path() const {
  std::string p = name();
  for (const GameObject* g = parent_; g; g = g->parent_) p = g->name() + "/" + p;
  return p;
}

Matrix4x4 GameObject::localToWorldMatrix() const {
  Matrix4x4 m = Matrix4x4::TRS(localPosition, localRotation, localScale);
  return parent_ ? parent_->localToWorldMatrix() * m : m;
}

// The parent's matrix is enough: this object's own rotation and scale do not move its origin.
Vector3 GameObject::position() const {
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition) : localPosition;
}

// Undoes the parent's transform: under an unrotated root at x = 10 with scale 2, world x 14 gives
// local (14 - 10) / 2 = 2.
void GameObject::set_position(Vector3 world) {
  localPosition = parent_ ? parent_->localToWorldMatrix().inverse().MultiplyPoint3x4(world) : world;
}

int GameObject::SendMessage(std::string_view method, const std::string& arg) {
  std::vector<Handle<Component>> comps;
  for (auto& c : components_)
    if (!c->dead_) comps.emplace_back(c.get());
  int answered = 0;
  for (auto& h : comps)
    if (h && MessageRegistry::Invoke(h.get(), method, arg)) ++answered;
  return answered;
}

void GameObject::DestroyNow() { DestroyTree(); }

// Works in stages: disable hooks, the dying mark, destroy hooks, then teardown. CollectTree lists
// parents before children, so within a stage a parent's hooks come first.
void GameObject::DestroyTree() {
  if (dying_ || !Object::IsAlive(this)) return;
  Engine& e = Engine::Get();
  // A disable or destroy hook may destroy this tree (or part of it) at once: the memory stays until
  // we are done with it here.
  Engine::FreeHold hold(e);
  std::vector<GameObject*> tree;
  CollectTree(this, tree);
  std::vector<Handle<Component>> comps;
  for (GameObject* g : tree)
    for (auto& c : g->components_) comps.emplace_back(c.get());
  // Disable hooks first (while the objects still count as active), then destroy hooks.
  for (auto& h : comps)
    if (h) e.ComponentBecameInactive(h.get());
  if (dying_ || !Object::IsAlive(this)) return;  // a disable hook destroyed the tree already
  // What the disable hooks destroyed on their own is gone from the tree.
  std::erase_if(tree, [](GameObject* g) { return g->dying_ || !Object::IsAlive(g); });
  // Marked before the first OnDestroy, so SetActive, SetParent or another destroy called on these
  // objects from a hook returns at once.
  for (GameObject* g : tree) g->dying_ = true;
  for (auto& h : comps)
    if (h && h->awoken_ && !h->dead_) Guarded("OnDestroy", [&h] { h->OnDestroy(); });
  for (GameObject* g : tree) {
    for (auto& c : g->components_) {
      e.StopRoutinesOf(c.get());
      c->dead_ = true;
      c->KillLife();
      e.ClearComponentSlot(c.get());
    }
    g->KillLife();
  }
  if (parent_ && !parent_->dying_) std::erase(parent_->children_, this);
  e.ReapDeadObjects(tree);
}

}  // namespace engine

namespace engine {

namespace {
// made: the copies so far. A copy placed inside its own original (Instantiate(go, go)) becomes a
// child of a node still to be copied; it is skipped there instead of copied again and again.
GameObject* CopyNode(const GameObject* src, GameObject* parent, CloneMap& map,
                     std::vector<std::pair<const Component*, Component*>>& comps, std::string name,
                     std::unordered_set<const GameObject*>& made) {
  GameObject* dst = GameObject::Create(std::move(name), parent);
  made.insert(dst);
  map.Add(src, dst);
  dst->layer = src->layer;
  dst->tag = src->tag;
  dst->localPosition = src->localPosition;
  dst->localRotation = src->localRotation;
  dst->localScale = src->localScale;
  // Inactive before anything is added, so no creation hook runs for a copy that starts inactive.
  if (!src->activeSelf()) dst->SetActive(false);
  for (auto& c : src->components()) {
    if (!Object::IsAlive(c.get())) continue;
    auto copy = c->Clone();
    if (!copy) continue;
    Component* raw = dst->AddComponentObject(std::move(copy));
    if (raw) {
      map.Add(c.get(), raw);
      // Remapping waits for a second pass, because a component may refer to one that is copied
      // later and is not in the map yet.
      comps.emplace_back(c.get(), raw);
    }
  }
  const std::vector<GameObject*> kids(src->children().begin(), src->children().end());
  for (GameObject* ch : kids)
    if (Object::IsAlive(ch) && !ch->destroyRequested() && !made.count(ch))
      CopyNode(ch, dst, map, comps, ch->name(), made);
  return dst;
}
}  // namespace

GameObject* GameObject::Instantiate(const GameObject* original, GameObject* parent) {
  if (!original || !Object::IsAlive(original)) return nullptr;
  if (parent && !Object::IsAlive(parent)) parent = nullptr;
  Engine& e = Engine::Get();
  CloneMap map;
  std::vector<std::pair<const Component*, Component*>> comps;
  e.BeginBatch();
  std::unordered_set<const GameObject*> made;
  GameObject* copy = CopyNode(original, parent, map, comps, original->name() + "(Clone)", made);
  // Done while the batch is open, so the queued awake hooks find references already pointing into
  // the copy.
  for (auto& [src, dst] : comps) dst->RemapReferences(map);
  e.EndBatch();
  return Object::IsAlive(copy) ? copy : nullptr;
}

}  // namespace engine
