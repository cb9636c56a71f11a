/*
 * Owns the life of the one application component and routes calls to it. Awake publishes the
 * instance and Detach withdraws it on quit or destruction; between the two, the static functions
 * forward to it. Listeners sit in the component's own multicasts, while posted actions sit in a
 * separately owned queue object that a posting thread can hold on to. Two locks are involved: the
 * instance lock guards the pointer and the queue lock guards the lists, and where both are held
 * the instance lock comes first.
 */
#include "app/AppBehaviour.h"

#include "app/AppMgr.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace emberlyn {
namespace {
// The live instance and its queues. Posting threads read them under this lock, so a post never reaches
// a component that is gone.
std::mutex g_instanceLock;
AppBehaviour* g_instance = nullptr;
}  // namespace

AppBehaviour* AppBehaviour::Live() {
  std::lock_guard<std::mutex> g(g_instanceLock);
  return g_instance;
}

AppBehaviour* AppBehaviour::Instance() { return Live(); }

// Copies the shared pointer under the instance lock, then lets that lock go before taking the
// queue lock. The copy keeps the queues alive if the component dies in between, and testing open
// under the queue lock catches a Detach that ran in that gap.
bool AppBehaviour::QueueAction(QueuedAction action) {
  std::shared_ptr<Queues> q;
  {
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance) q = g_instance->_ActionQueueList;
  }
  if (q) {
    std::lock_guard<std::mutex> g(q->lock);
    if (q->open) {
      q->lists[q->active].push_back(std::move(action));
      // Set in the same locked section as the push, so DrainQueue cannot clear the flag between
      // the two and leave an action unnoticed.
      q->hasActions.store(true, std::memory_order_release);
      return true;
    }
  }
  engine::Debug::LogWarning("AppBehaviour.QueueAction: no live application object, action dropped");
  return false;
}

void AppBehaviour::BindUpdateAction(const Action& action) {
  if (!action) return;
  if (auto* a = Live()) a->_updateAction.Add(action);
}
void AppBehaviour::UnbindUpdateAction(const Action& action) {
  if (!action) return;
  if (auto* a = Live()) a->_updateAction.Remove(action);
}
void AppBehaviour::AddEscapeKeyDownListener(const Action& action) {
  if (auto* a = Live()) a->_onEscapeKeyDown.Add(action);
}
void AppBehaviour::RemoveEscapeKeyDownListener(const Action& action) {
  if (auto* a = Live()) a->_onEscapeKeyDown.Remove(action);
}
void AppBehaviour::AddAppFocusListener(const BoolCallback& cb) {
  if (auto* a = Live()) a->_onAppFocus.Add(cb);
}
void AppBehaviour::RemoveAppFocusListener(const BoolCallback& cb) {
  if (auto* a = Live()) a->_onAppFocus.Remove(cb);
}
void AppBehaviour::AddAppPauseListener(const BoolCallback& cb) {
  if (auto* a = Live()) a->_onAppPause.Add(cb);
}
void AppBehaviour::RemoveAppPauseListenerr(const BoolCallback& cb) {
  if (auto* a = Live()) a->_onAppPause.Remove(cb);
}
void AppBehaviour::AddQuitAppListener(const Action& action) {
  if (auto* a = Live()) a->_onAppQuit.Add(action);
}
void AppBehaviour::RemoveQuitAppListener(const Action& action) {
  if (auto* a = Live()) a->_onAppQuit.Remove(action);
}

engine::RoutineHandle AppBehaviour::StartRoutineGlobal(engine::Routine routine) {
  if (auto* a = Live()) return a->StartRoutine(std::move(routine));
  return {};
}

void AppBehaviour::Quit() { engine::Application::Quit(); }
void AppBehaviour::QuitApp() { engine::Application::Quit(); }

// Reads 0 before Awake and on a rejected duplicate, because neither has queues.
int AppBehaviour::activeQueue() const {
  if (!_ActionQueueList) return 0;
  std::lock_guard<std::mutex> g(_ActionQueueList->lock);
  return _ActionQueueList->active;
}

size_t AppBehaviour::queuedCount() const {
  if (!_ActionQueueList) return 0;
  std::lock_guard<std::mutex> g(_ActionQueueList->lock);
  return _ActionQueueList->lists[_ActionQueueList->active].size();
}

void AppBehaviour::Awake() {
  {
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance) {
      duplicate_ = true;
    }
  }
  // Destroy is called after the lock is released: OnDestroy leads to Detach, which takes the same
  // non-recursive mutex.
  if (duplicate_) {
    engine::Object::Destroy(gameObject());
    return;
  }
  // Created before the instance is published, so a thread that finds g_instance also finds its
  // queues.
  _ActionQueueList = std::make_shared<Queues>();
  engine::Application::runInBackground = true;
  {
    std::lock_guard<std::mutex> g(g_instanceLock);
    g_instance = this;
  }
  engine::Object::DontDestroyOnLoad(gameObject());
}

void AppBehaviour::Start() {
  if (duplicate_) return;
  AppMgr::Start();
}

void AppBehaviour::Update() {
  if (duplicate_) return;
  // A callback may destroy the application object at once; stop touching it then.
  engine::Handle<AppBehaviour> self(this);
  if (!_updateAction.empty()) _updateAction.Invoke();
  if (!self) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape) && !_onEscapeKeyDown.empty()) _onEscapeKeyDown.Invoke();
  if (!self) return;
  DrainQueue();
}

void AppBehaviour::DrainQueue() {
  // Held here: an action that destroys this component at once must not free the batch being run.
  std::shared_ptr<Queues> keep = _ActionQueueList;
  // The acquire load pairs with the release store in QueueAction.
  if (!keep || !keep->hasActions.load(std::memory_order_acquire)) return;
  Queues& q = *keep;
  int old;
  {
    std::lock_guard<std::mutex> g(q.lock);
    // Cleared under the lock before the swap, so a later post sets it again and its action waits
    // in the new active list for the next frame.
    q.hasActions.store(false, std::memory_order_relaxed);
    if (q.lists[q.active].empty()) return;
    old = q.active;
    // With two lists the index goes 0, 1, 0, 1: if list 0 was active, it becomes the batch and
    // posts now land in list 1.
    q.active = (q.active + 1) % MaxActionQueue;
    q.lists[q.active].clear();
  }
  // The old list is ours alone now: posts go to the other one.
  auto& batch = q.lists[old];
  for (size_t i = 0; i < batch.size(); ++i) {
    // Moved out so that whatever the action captured is released at the end of this pass, not when
    // the whole batch is cleared.
    QueuedAction action = std::move(batch[i]);
    if (!action) continue;
    try {
      action();
    } catch (const std::exception& e) {
      engine::Debug::LogException(std::string("AppBehaviour queued action failed: ") + e.what());
    } catch (...) {
      engine::Debug::LogException("AppBehaviour queued action failed: unknown exception");
    }
  }
  batch.clear();
}

void AppBehaviour::OnApplicationFocus(bool hasFocus) {
  if (!duplicate_ && !_onAppFocus.empty()) _onAppFocus.Invoke(hasFocus);
}

void AppBehaviour::OnApplicationPause(bool pauseStatus) {
  if (!duplicate_ && !_onAppPause.empty()) _onAppPause.Invoke(pauseStatus);
}

void AppBehaviour::OnApplicationQuit() {
  if (duplicate_) return;
  // Quit listeners run before Detach, so they can still reach the live instance; AppMgr is
  // disposed of last, once posts are refused.
  if (!_onAppQuit.empty()) _onAppQuit.Invoke();
  Detach();
  AppMgr::Dispose();
}

void AppBehaviour::OnDestroy() { Detach(); }

// Runs twice when destruction follows a quit, and the second run changes nothing. The pointer
// comparison keeps a duplicate's OnDestroy from withdrawing the real instance.
void AppBehaviour::Detach() {
  std::lock_guard<std::mutex> g(g_instanceLock);
  if (g_instance == this) g_instance = nullptr;
  if (_ActionQueueList) {
    std::lock_guard<std::mutex> q(_ActionQueueList->lock);
    _ActionQueueList->open = false;
  }
}

}  // namespace emberlyn
