#pragma once
// The engine: owns every scene object and runs the frame loop.
//
// One frame (Engine::Frame), in this order:
//   1. Clock: Time advances (frameCount + 1, deltas of this frame); keys injected for this frame go
//      down, an injected quit request is noted.
//   2. Posted work: everything handed to Post() (from any thread) and SendMessage() before this point
//      runs, in posting order. Work posted while this runs waits for the next frame.
//   3. Early hooks (FramePhase::EarlyUpdate): engine services that deliver results (web requests).
//   4. Start hooks of components that have not started yet (creation order).
//   5. Fixed-step hooks (FixedUpdate), Time::fixedStepsPerFrame() times, each followed by the
//      physics step (FramePhase::PhysicsStep hooks: contact enter/stay/exit, engine/physics).
//   6. Per-frame hooks (Update) of started, enabled components on active objects, creation order.
//   7. Resumed step machines: NextFrame, WaitForSeconds(Realtime), WaitUntil/WaitWhile and request
//      waits whose condition now holds, in the order the routines were started.
//   8. Late-frame hooks (LateUpdate).
//   9. Camera render (FramePhase::Render hooks).
//  10. Immediate-mode GUI pass (FramePhase::Gui hooks, then every started component's OnGUI).
//  11. End-of-frame waits (EndOfFrame) resume.
//  12. Deferred destroys (Object::Destroy) happen; then FramePhase::EndFrame hooks.
//  13. A quit request (Application::Quit) made during the frame runs the quit sequence (Quit()).
//
// Waiting and frames: a co_await on something already finished (a done request, a true WaitUntil,
// a nested routine that ends without waiting) does not suspend and costs no frame. Any other wait
// started in frame F resumes at the earliest in frame F + 1 (EndOfFrame: at the end of F). So a
// routine that does `co_await NextFrame{}; co_await request;` with a request finished by then
// continues in the very frame it resumed in.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

enum class FramePhase { EarlyUpdate, PhysicsStep, Render, Gui, EndFrame };

// Paces a frame loop: Wait(fps) sleeps until the next frame is due; a loop that fell behind starts
// over from now instead of running frames back to back to catch up.
class FramePacer {
 public:
  void Wait(int fps);

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

class Engine {
 public:
  static Engine& Get();
  // A fresh world for tests: destroys every object (their OnDisable/OnDestroy run), stops routines,
  // drops posted work, resets time, input, application state, sorting layers and the stored-settings
  // cache, then runs every reset registered with OnReset. Message registrations stay. Tests call only
  // this.
  static void Reset();
  // When a registered reset runs: the folders that build on others first (what they let go of may
  // still reach the folders below), the engine's own services last. HudQuads is the HUD's quad
  // pool, after every HUD user has given its quads back.
  enum class ResetOrder { Tools, Platform, Debug, Views, Hud, HudQuads, Atlas, Lua, Update, Ui, Net, App, Engine };
  // Registers the reset of one singleton or file-level state, run by every Reset in ResetOrder and,
  // within one order, by name. Registering a name again replaces its function, so a registration
  // may sit where the state is first made.
  static void OnReset(ResetOrder order, std::string name, std::function<void()> fn);
  // An engine service's reset, after the named engine ones, in registration order.
  static void OnReset(std::function<void()> fn);

  void Frame();
  void RunFrames(int n);
  // Player loop: runs frames until quit (or maxFrames frames when > 0). In real-time mode each frame
  // is paced to Application::targetFrameRate. Returns the number of frames run.
  int Run(int maxFrames = 0);

  // Main-thread delivery point; callable from any thread. Runs at step 2 of the next frame.
  void Post(std::function<void()> fn);
  // Calls `method` (registered with MessageRegistry) with `arg` on the components of the active
  // object named objectName (a path "a/b" works too), on the main thread at the next delivery
  // point. Callable from any thread. Logs a warning when the object or a receiver is missing.
  void SendMessage(std::string objectName, std::string method, std::string arg);
  size_t pendingPosts() const;

  // Application events (tests inject them; the player forwards the platform's).
  void SendApplicationFocus(bool hasFocus);
  void SendApplicationPause(bool pauseStatus);
  // Quit: OnApplicationQuit on every live component in creation order, stored settings saved, then
  // the engine stops (Run returns; further Frame calls do nothing until Reset).
  void Quit();
  bool stopped() const { return stopped_; }
  bool inFrame() const { return inFrame_; }

  // Unloading the scene: destroys every root object not marked to survive scene changes.
  void UnloadScene();
  // Creation batch (a scene load): Awake/OnEnable of components added inside run when the outermost
  // batch ends, all of them before any Start.
  void BeginBatch();
  void EndBatch();

  using HookId = uint64_t;
  // Hooks are dropped by Reset unless keepOnReset (engine services that register once).
  HookId AddFrameHook(FramePhase phase, std::function<void()> fn, bool keepOnReset = false);
  void RemoveFrameHook(HookId id);

  std::vector<GameObject*> roots() const;
  // Every live scene object in creation order.
  std::vector<GameObject*> allObjects() const;
  size_t objectCount() const { return objects_.size() - freeObjectSlots_; }
  size_t routineCount() const;

  // Internal (scene objects and components).
  GameObject* RegisterObject(std::unique_ptr<GameObject> go);
  void RegisterComponent(Component* c);
  void ScheduleDestroy(Object* obj);
  void ComponentBecameActive(Component* c);
  void ComponentBecameInactive(Component* c);
  void StopRoutinesOf(Component* c);
  RoutineHandle StartRoutineOn(Component* c, Routine r);
  void StopRoutine(const RoutineHandle& h);
  // Frees the objects of a destroyed tree (taken out of the object list; cost linear in the tree).
  void ReapDeadObjects(const std::vector<GameObject*>& tree);
  void ClearComponentSlot(Component* c);
  bool batching() const { return batchDepth_ > 0; }
  void AddPendingAwake(Component* c);
  void RunPendingAwakes();
  uint64_t endOfFrameEpoch() const { return eofEpoch_; }

  // Runs fn at the end of the current frame (after the end-of-frame routines), or at once outside a
  // frame: work that must not pull objects away from under the hook or routine that asked for it.
  void AtEndOfFrame(std::function<void()> fn);

  // Frees a destroyed object or component: at once, or, while a frame, a hook or a routine runs,
  // once that returns (the code running may belong to the object it destroyed).
  void Bury(std::unique_ptr<GameObject> go);
  void Bury(std::unique_ptr<Component> c);
  // Keeps destroyed objects' memory until the outermost hold ends.
  class FreeHold {
   public:
    explicit FreeHold(Engine& e) : e_(e) { ++e_.holdDepth_; }
    ~FreeHold() {
      if (--e_.holdDepth_ == 0) e_.FreeBuried();
    }
    FreeHold(const FreeHold&) = delete;
    FreeHold& operator=(const FreeHold&) = delete;

   private:
    Engine& e_;
  };

 private:
  void FreeBuried();
  Engine();
  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
    bool keep;
  };
  void DrainPosts();
  void RunStarts();
  void RunRoutines(bool endOfFrame);
  void RunHooks(FramePhase phase);
  void RunGuiPass();
  void RunDestroys();
  void CompactComponents();
  void ResumeTask(const std::shared_ptr<detail::RoutineTask>& t);
  void FinishTask(const std::shared_ptr<detail::RoutineTask>& t);
  template <class F>
  void CallHook(Component* c, const char* hook, F&& f);
  void ResetWorld();
  // The frame passes over components, each with its list of the components that have that hook.
  enum FrameHookList { kFixedUpdateList, kUpdateList, kLateUpdateList, kOnGUIList, kHookLists };
  template <class F>
  void ForEachStarted(FrameHookList list, const char* hook, F&& f);
  void CompactObjects();
  template <class F>
  void ForEachAwoken(const char* hook, F&& f);

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; roots and children; null once freed
  size_t freeObjectSlots_ = 0;                        // null slots in objects_, squeezed out in bulk
  std::vector<std::function<void()>> endOfFrame_;
  std::vector<std::unique_ptr<GameObject>> buriedObjects_;
  std::vector<std::unique_ptr<Component>> buriedComponents_;
  int holdDepth_ = 0;
  std::vector<Component*> components_;  // creation order; null after destroy
  // Creation order too; a component leaves a list once its hook turned out to be the default.
  std::vector<Component*> hookLists_[kHookLists];
  std::vector<Handle<Component>> startList_;
  std::vector<Handle<Component>> pendingAwake_;
  std::vector<Handle<Object>> destroyList_;
  std::vector<std::shared_ptr<detail::RoutineTask>> tasks_;
  std::vector<Hook> hooks_;
  mutable std::mutex postMu_;
  std::vector<std::function<void()>> posts_;
  std::atomic<bool> hasPosts_{false};  // set under postMu_; an idle frame skips the lock
  std::vector<std::function<void()>> draining_;
  HookId nextHook_ = 1;
  uint64_t nextTaskId_ = 1;
  uint64_t eofEpoch_ = 0;
  int batchDepth_ = 0;
  bool inFrame_ = false;
  bool stopped_ = false;
  bool quitting_ = false;
  bool componentsDirty_ = false;
};

// At namespace scope in the file that owns a singleton: registers its reset when the program starts.
struct ResetRegistration {
  ResetRegistration(Engine::ResetOrder order, const char* name, std::function<void()> fn) {
    Engine::OnReset(order, name, std::move(fn));
  }
};

}  // namespace engine
