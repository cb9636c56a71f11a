#pragma once
// The persistent application component: per-frame update actions, the main-thread action queue that
// other threads post to, back-key / focus / pause / quit listeners, and step machines that have no
// object of their own.
//
// Each frame (its Update): update actions, then the back-key listeners when the back key went down this
// frame, then the queue drain: if the active queue holds actions, the other queue becomes the active
// one and every action of the old one runs, first posted first. Actions posted during the drain (by
// another thread or by an action) run in the next frame. An action, update action or listener that
// throws is logged; the rest of the batch still runs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Multicast.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace emberlyn {

class AppBehaviour : public engine::Component {
 public:
  static constexpr int MaxActionQueue = 2;
  using QueuedAction = std::function<void()>;
  using BoolCallback = Callback<bool>;

  // The single live instance; null before creation and after quit.
  static AppBehaviour* Instance();

  // Appends the action to the active queue of the live instance; it runs on the main thread during the
  // next drain. Callable from any thread. Without a live instance the action is dropped with a warning
  // and false is returned. Null actions are queued and skipped at the drain.
  static bool QueueAction(QueuedAction action);

  // Listener and update-action operations: silent no-ops without a live instance.
  static void BindUpdateAction(const Action& action);
  static void UnbindUpdateAction(const Action& action);
  static void AddEscapeKeyDownListener(const Action& action);
  static void RemoveEscapeKeyDownListener(const Action& action);
  static void AddAppFocusListener(const BoolCallback& cb);
  static void RemoveAppFocusListener(const BoolCallback& cb);
  static void AddAppPauseListener(const BoolCallback& cb);
  static void RemoveAppPauseListenerr(const BoolCallback& cb);
  static void AddQuitAppListener(const Action& action);
  static void RemoveQuitAppListener(const Action& action);

  // Runs the step machine on the application object for the life of the application. Without a live
  // instance the routine never runs and the handle reads done.
  static engine::RoutineHandle StartRoutineGlobal(engine::Routine routine);

  // Ask the application to quit.
  void Quit();
  static void QuitApp();

  // Inspection (tests, tools).
  int activeQueue() const;
  size_t queuedCount() const;  // actions waiting in the active queue
  size_t updateActionCount() const { return _updateAction.size(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool pauseStatus) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  // The queues, shared with posting threads so a post never touches a dead component.
  struct Queues {
    std::mutex lock;
    std::vector<QueuedAction> lists[MaxActionQueue];
    int active = 0;
    bool open = true;
    // Set with the lock held when an action is queued; lets an idle frame skip the lock.
    std::atomic<bool> hasActions{false};
  };
  static AppBehaviour* Live();
  void DrainQueue();
  // No longer the live instance; later posts are dropped.
  void Detach();

  std::shared_ptr<Queues> _ActionQueueList;
  Multicast<> _updateAction;
  Multicast<> _onEscapeKeyDown;
  Multicast<bool> _onAppFocus;
  Multicast<bool> _onAppPause;
  Multicast<> _onAppQuit;
  bool duplicate_ = false;
};

}  // namespace emberlyn
