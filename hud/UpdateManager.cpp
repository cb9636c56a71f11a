/*
 * Runs registered callbacks from one hidden scene object: one list in `Update`, one in
 * `LateUpdate` and one in a coroutine that also carries out delayed destroys. The static add calls
 * create the manager when needed; the delete calls only mark entries, which the next walk of the
 * list removes. The coroutine runs while it has timed work, and the manager destroys itself when
 * that coroutine finds all lists empty.
 */
#include "hud/UpdateManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace emberlyn {

namespace {
constexpr const char* kObjectName = "_UpdateManager";
}  // namespace

UpdateManager* UpdateManager::CreateInstance() {
  if (UpdateManager* m = mInst.get()) return m;
  for (engine::GameObject* go : engine::Engine::Get().allObjects()) {
    // A manager about to be destroyed is passed over, since callbacks added to it would be lost
    // with it.
    if (go->destroyRequested()) continue;
    if (auto* m = go->GetComponent<UpdateManager>(); m && !m->destroyRequested()) {
      mInst = m;
      return m;
    }
  }
  engine::GameObject* go = engine::GameObject::Create(kObjectName);
  engine::Object::DontDestroyOnLoad(go);
  go->hideFlags = engine::HideFlags::DontSave;
  auto* m = go->AddComponent<UpdateManager>();
  mInst = m;
  return m;
}

void UpdateManager::Sort(List& list) {
  // Sorting during a walk would move entries under its index, so some callbacks could run twice
  // and others be missed; `UpdateList` makes up for it at its end.
  if (list.walking) {
    list.sortPending = true;
    return;
  }
  // Higher orders first; the walk runs from the back, so lower orders run first.
  std::sort(list.entries.begin(), list.entries.end(),
            [](const UpdateEntry& a, const UpdateEntry& b) { return a.index > b.index; });
}

void UpdateManager::Add(engine::Component* mb, int32_t updateOrder, OnUpdate func, List UpdateManager::*list) {
  UpdateManager* m = CreateInstance();
  List& l = m->*list;
  for (UpdateEntry& e : l.entries) {
    // A known callback is updated in place and so isn't listed twice. This also revives an entry
    // that `Del` has marked but no walk has removed yet.
    if (e.func == func) {
      e.index = updateOrder;
      e.func = std::move(func);
      e.mb = mb;
      e.isComponent = mb != nullptr;
      return;
    }
  }
  l.entries.push_back(UpdateEntry{updateOrder, std::move(func), mb, mb != nullptr});
  // Order 0 skips the sort and stays at the back, where the next walk begins, until a later sort
  // moves it.
  if (updateOrder != 0) Sort(l);
}

void UpdateManager::Del(const OnUpdate& func, List UpdateManager::*list) {
  UpdateManager* m = mInst.get();
  if (!m) return;
  auto& entries = (m->*list).entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->func == func) {
      // An owned entry without an owner is the mark for removal. Erasing here instead would shift
      // entries under a walk when a callback deletes itself or another.
      it->isComponent = true;
      it->mb.reset();
      return;
    }
  }
}

void UpdateManager::AddUpdate(engine::Component* mb, int32_t updateOrder, OnUpdate func) {
  Add(mb, updateOrder, std::move(func), &UpdateManager::mOnUpdate);
}
void UpdateManager::AddLateUpdate(engine::Component* mb, int32_t updateOrder, OnUpdate func) {
  Add(mb, updateOrder, std::move(func), &UpdateManager::mOnLate);
}
void UpdateManager::AddRoutine(engine::Component* mb, int32_t updateOrder, OnUpdate func) {
  Add(mb, updateOrder, std::move(func), &UpdateManager::mOnRoutine);
  if (UpdateManager* m = mInst.get(); m && !m->mStartRoutine) m->StartTimed();
}
void UpdateManager::DelUpdate(const OnUpdate& func) { Del(func, &UpdateManager::mOnUpdate); }
void UpdateManager::DelLateUpdate(const OnUpdate& func) { Del(func, &UpdateManager::mOnLate); }
void UpdateManager::DelRoutine(const OnUpdate& func) { Del(func, &UpdateManager::mOnRoutine); }

void UpdateManager::AddDestroy(engine::Object* obj, float delay) {
  if (!obj) return;
  if (delay <= 0) {
    engine::Object::Destroy(obj);
    return;
  }
  UpdateManager* m = CreateInstance();
  // Due times use real time, so pausing or scaling game time doesn't hold them back: a delay of
  // 1.5 at time 10 is due after 11.5. The handle lets the object die earlier by other means.
  m->mDest.Add(DestroyEntry{engine::Handle<engine::Object>(obj), engine::Time::realtimeSinceStartup() + delay});
  if (!m->mStartRoutine) m->StartTimed();
}

void UpdateManager::Tool_Destroy(engine::Object* obj) {
  if (!obj) return;
  // Detached first, so the parent no longer counts it as a child while the destroy is pending.
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) go->SetParent(nullptr);
  engine::Object::Destroy(obj);
}

void UpdateManager::UpdateList(List& list, float delta) {
  auto& entries = list.entries;
  list.walking = true;
  // Entries appended during the walk sit above the start index and wait for the next pass;
  // dropping the current entry only moves entries above it.
  for (size_t k = entries.size(); k-- > 0;) {
    if (k >= entries.size()) continue;
    UpdateEntry& e = entries[k];
    // An owner whose destroy is pending (it, or its object) counts as gone already.
    const engine::Component* owner = e.mb.get();
    const bool gone =
        !owner || owner->destroyRequested() || (owner->gameObject() && owner->gameObject()->destroyRequested());
    // Entries added without an owner pass this test and run until `Del` marks them.
    if (e.isComponent && gone) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    const OnUpdate fn = e.func;  // the callback may add entries and move the storage
    try {
      // An empty callback is turned into a logged error. Catching everything here lets the other
      // entries run and makes sure `walking` is cleared below; left set, it would put off every
      // later sort.
      if (!fn) throw std::bad_function_call();
      engine::SafeInvoke(fn, delta);
    } catch (const std::exception& ex) {
      engine::Debug::LogException(std::string("UpdateManager: ") + ex.what());
    } catch (...) {
      engine::Debug::LogException("UpdateManager: unknown error");
    }
  }
  list.walking = false;
  if (list.sortPending) {
    list.sortPending = false;
    Sort(list);
  }
}

// Sets the starting point from which `RoutineUpdate` measures its first delta.
void UpdateManager::Awake() { mTime = engine::Time::realtimeSinceStartup(); }

void UpdateManager::Start() {
  mTime = engine::Time::realtimeSinceStartup();
  if (!mOnRoutine.entries.empty() && !mStartRoutine) StartTimed();
}

void UpdateManager::Update() {
  // Only the registered manager runs callbacks; another one removes itself along with its whole
  // object.
  if (mInst.get() != this) {
    Tool_Destroy(gameObject());
    return;
  }
  UpdateList(mOnUpdate, engine::Time::deltaTime());
}

void UpdateManager::LateUpdate() {
  if (mInst.get() != this) return;
  UpdateList(mOnLate, engine::Time::deltaTime());
}

void UpdateManager::OnApplicationQuit() {
  if (mInst.get() == this) mInst.reset();
  engine::Object::Destroy(gameObject());
}

void UpdateManager::StartTimed() {
  if (!isActiveAndEnabled()) return;
  StartRoutine(RoutineFunction());
}

void UpdateManager::AutoStartRoutine() {
  if (!mStartRoutine && (!mOnRoutine.entries.empty() || mDest.size > 0)) StartTimed();
}

engine::Routine UpdateManager::RoutineFunction() {
  // Set for as long as the coroutine runs; the callers of `StartTimed` test it so that a second
  // one doesn't walk the same list.
  mStartRoutine = true;
  while (RoutineUpdate()) co_await engine::NextFrame{};
  mStartRoutine = false;
}

bool UpdateManager::RoutineUpdate() {
  const float now = engine::Time::realtimeSinceStartup();
  const float delta = now - mTime;
  // Steps under a millisecond are skipped with `mTime` unchanged, so no time is lost: steps of
  // 0.0004 and 0.0007 give one pass with a delta of 0.0011.
  if (delta < 0.001f) return true;
  mTime = now;
  UpdateList(mOnRoutine, delta);
  // Runs from the back, so removing an entry only moves those already checked.
  for (int32_t i = mDest.size - 1; i >= 0; --i) {
    if (i >= mDest.size) continue;
    DestroyEntry& d = mDest.buffer[i];
    if (!(d.time < mTime)) continue;
    engine::Object* obj = d.obj.get();
    d.obj.reset();
    // The entry leaves the list before its object is destroyed, so code set off by the destroy
    // doesn't meet it again.
    mDest.RemoveAt(i);
    if (obj && !obj->destroyRequested()) Tool_Destroy(obj);
  }
  if (mOnUpdate.entries.empty() && mOnLate.entries.empty() && mOnRoutine.entries.empty() && mDest.size == 0) {
    // Cleared before the destroy, so the next add call makes a new manager instead of using this
    // one.
    if (mInst.get() == this) mInst.reset();
    Tool_Destroy(gameObject());
    return false;
  }
  // The update lists don't need the coroutine. Once it ends, `AddRoutine` or `AddDestroy` starts
  // it again.
  return !mOnRoutine.entries.empty() || mDest.size > 0;
}

}  // namespace emberlyn
