/*
 * Drives frames and manages the lifetime of scene objects, components and coroutines through one
 * shared Engine. Activation takes a component through Awake, OnEnable and a queued Start; after
 * that, the frame passes reach it through lists walked by index, because callbacks may add or
 * remove entries midway. Destroying blanks a slot and hands the memory to Bury, which keeps it
 * until the outermost FreeHold ends. Coroutines live as tasks that record what they wait for, and
 * RunRoutines polls them. Only the post queue is guarded by a mutex; the rest expects a single
 * thread.
 */
#include "engine/core/Engine.h"

#include "engine/ui/Gui.h"

#include <algorithm>
#include <thread>

#include "engine/app/Application.h"
#include "engine/app/PlayerPrefs.h"
#include "engine/core/Guard.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Gui.h"

namespace engine {

namespace detail {
// One started routine with whatever it currently waits for. Nested routines share the task of
// their root, so stopping or polling it covers the whole chain.
struct RoutineTask {
  uint64_t id = 0;
  Routine::handle_type root;
  // The innermost suspended coroutine, the one to resume; it differs from root while a nested
  // routine is waiting.
  std::coroutine_handle<> current;
  Component* owner = nullptr;
  WaitKind kind = WaitKind::None;
  // An absolute time, not a duration: compared with the scaled clock for Seconds and the real-time
  // clock for Realtime.
  double target = 0;
  std::function<bool()> cond;
  int waitFrame = 0;
  uint64_t waitEpoch = 0;
  // Set while the coroutine is executing. Destroying its frame then would be undefined behaviour,
  // so FinishTask only sets stopRequested and ResumeTask finishes the job.
  bool running = false;
  bool stopRequested = false;
  bool finished = false;
};

// Records the wait together with the frame and end-of-frame epoch it began in. RunRoutines
// compares both with the present values, so a wait can't be satisfied by the pass that created it.
void SetWait(RoutineTask* task, std::coroutine_handle<> h, WaitKind kind, double target, std::function<bool()> cond) {
  if (!task) return;
  task->current = h;
  task->kind = kind;
  task->target = target;
  task->cond = std::move(cond);
  task->waitFrame = Time::frameCount();
  task->waitEpoch = Engine::Get().endOfFrameEpoch();
}
// These read the same clocks RunRoutines tests target against; a deadline taken from one and
// tested against the other would expire at the wrong time.
double NowScaled() { return Time::timeAsDouble(); }
double NowRealtime() { return Time::realtimeSinceStartupAsDouble(); }
}  // namespace detail

void Routine::WaitAwaiter::await_suspend(handle_type h) {
  detail::SetWait(h.promise().task, h, kind, target, std::move(cond));
}

// Hands the parent's task to the child and returns the child's handle, which makes it run at once
// without a trip through RunRoutines. current moves to the child so that a later resume enters it
// and not the parent.
std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(handle_type parent) noexcept {
  auto& cp = child.promise();
  cp.task = parent.promise().task;
  cp.parent = parent;
  if (cp.task) cp.task->current = child;
  return child;
}

// Rethrows the child's failure inside the parent, at its co_await. The exchange empties the stored
// error, so it is delivered once.
void Routine::ChildAwaiter::await_resume() {
  if (child && child.promise().error) std::rethrow_exception(std::exchange(child.promise().error, nullptr));
}

// Passes control back to the waiting parent and makes it current again. A root has no parent: the
// no-op handle returns control to ResumeTask, with the frame still suspended so that done() and
// the stored error can be read.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(handle_type h) noexcept {
  auto& p = h.promise();
  if (p.parent) {
    if (p.task) p.task->current = p.parent;
    return p.parent;
  }
  return std::noop_coroutine();
}

// An expired task counts as done too, since RunRoutines drops finished tasks from the list. An
// empty handle therefore reports true.
bool RoutineHandle::IsDone() const {
  auto t = task_.lock();
  return !t || t->finished;
}

namespace {
struct ResetEntry {
  Engine::ResetOrder order;
  std::string name;  // empty for the unnamed engine services
  uint64_t seq;
  std::function<void()> fn;
};
struct ResetRegistry {
  std::vector<ResetEntry> entries;  // kept sorted by (order, unnamed last, name, seq)
  uint64_t nextSeq = 0;
};
// Created on first use, so a registration works whichever static initialiser runs first; never
// deleted, so it also outlasts static destruction.
ResetRegistry& Resets() {
  static ResetRegistry* r = new ResetRegistry();  // filled by static initialisers of other files
  return *r;
}
// Strict ordering for the sorted insert. Within one order, "A" comes before "B" and both before an
// unnamed entry; two unnamed entries fall back to seq, which is unique.
bool RunsBefore(const ResetEntry& a, const ResetEntry& b) {
  if (a.order != b.order) return a.order < b.order;
  if (a.name.empty() != b.name.empty()) return !a.name.empty();
  if (a.name != b.name) return a.name < b.name;
  return a.seq < b.seq;
}
// Inserts at the sorted position, or swaps the function of an entry with the same order and name,
// which keeps its place. The same name under another order is a separate entry, and unnamed
// entries are never merged.
void AddReset(ResetEntry e) {
  auto& r = Resets();
  e.seq = r.nextSeq++;
  if (!e.name.empty())
    for (auto& old : r.entries)
      if (old.order == e.order && old.name == e.name) {
        old.fn = std::move(e.fn);
        return;
      }
  auto at = std::upper_bound(r.entries.begin(), r.entries.end(), e, RunsBefore);
  r.entries.insert(at, std::move(e));
}
}  // namespace

Engine::Engine() = default;

Engine& Engine::Get() {
  static Engine* e = new Engine();  // never destroyed: objects may outlive static destruction order
  return *e;
}

void Engine::OnReset(ResetOrder order, std::string name, std::function<void()> fn) {
  if (fn) AddReset({order, std::move(name), 0, std::move(fn)});
}

void Engine::OnReset(std::function<void()> fn) {
  if (fn) AddReset({ResetOrder::Engine, {}, 0, std::move(fn)});
}

// The world goes first, so the OnDisable and OnDestroy hooks it triggers still see time, input and
// settings as they were.
void Engine::Reset() {
  Engine& e = Get();
  e.ResetWorld();
  Time::Reset();
  Clock::Reset();
  Random::Reset();
  Input::Reset();
  Application::Reset();
  Screen::Reset();
  SystemInfo::Reset();
  PlayerPrefs::ResetCache();
  SortingLayer::Reset();
  // A copy: a reset may register another (a singleton made while resetting); that one runs next time.
  auto entries = Resets().entries;
  for (auto& en : entries)
    Guarded([&en] { return "reset of " + (en.name.empty() ? std::string("an engine service") : en.name); }, en.fn);
}

void Engine::ResetWorld() {
  // Iterates over a copy because ending a routine runs the destructors of its locals, which may
  // start or stop others.
  auto tasks = tasks_;
  for (auto& t : tasks) FinishTask(t);
  tasks_.clear();
  batchDepth_ = 0;
  pendingAwake_.clear();
  // Destroy hooks may create new objects, so the roots are gathered again for up to four passes;
  // what is left after that is dropped by the clear below. Handles are used because destroying one
  // root may take another with it.
  for (int pass = 0; pass < 4 && !objects_.empty(); ++pass) {
    std::vector<Handle<GameObject>> roots;
    for (auto& o : objects_)
      if (o && !o->parent()) roots.emplace_back(o.get());
    for (auto& r : roots)
      if (r) r->DestroyNow();
  }
  objects_.clear();
  freeObjectSlots_ = 0;
  components_.clear();
  for (auto& l : hookLists_) l.clear();
  startList_.clear();
  destroyList_.clear();
  endOfFrame_.clear();
  std::erase_if(hooks_, [](const Hook& h) { return !h.keep; });
  {
    std::lock_guard<std::mutex> g(postMu_);
    posts_.clear();
    hasPosts_.store(false, std::memory_order_relaxed);
  }
  draining_.clear();
  inFrame_ = false;
  stopped_ = false;
  quitting_ = false;
  componentsDirty_ = false;
  // Inside a frame or hook the memory must stay, as the calling code may belong to it; the
  // outermost FreeHold frees it then.
  if (holdDepth_ == 0) FreeBuried();
}

template <class F>
void Engine::CallHook(Component* c, const char* hook, F&& f) {
  // Keeps c's memory valid until the hook has returned, even when the hook destroys its own
  // component.
  FreeHold hold(*this);
  Guarded([&] { return std::string(hook) + " of " + c->name(); }, [&] { f(c); });
}

template <class F>
void Engine::ForEachStarted(FrameHookList which, const char* hook, F&& f) {
  auto& list = hookLists_[which];
  // Indexed by FrameHookList, so the entries must stay in the order of that enum.
  static constexpr unsigned char kMissing[kHookLists] = {Component::kNoFixedUpdate, Component::kNoUpdate,
                                                         Component::kNoLateUpdate, Component::kNoOnGUI};
  const unsigned char missing = kMissing[which];
  // Components added while the pass runs wait for the next pass.
  size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Component* c = list[i];
    if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
    CallHook(c, hook, f);
    // A slot still holding c means c is alive (a destroy clears its slots).
    if (list[i] == c && (c->missingHooks_ & missing)) {
      // Blanked, not erased: erasing would shift later components under the running loop and
      // invalidate their hookIndex_. CompactComponents closes the gap at the end of the frame.
      list[i] = nullptr;
      componentsDirty_ = true;
    }
  }
}

// Unlike ForEachStarted, this also reaches disabled components, inactive objects and components
// whose Start has not run; having been awoken is enough.
template <class F>
void Engine::ForEachAwoken(const char* hook, F&& f) {
  size_t n = components_.size();
  for (size_t i = 0; i < n && i < components_.size(); ++i) {
    Component* c = components_[i];
    if (!c || !c->awoken_ || c->dead_) continue;
    CallHook(c, hook, f);
  }
}

void Engine::AtEndOfFrame(std::function<void()> fn) {
  if (!fn) return;
  if (inFrame_) {
    endOfFrame_.push_back(std::move(fn));
  } else {
    fn();
  }
}

void Engine::Bury(std::unique_ptr<GameObject> go) {
  if (holdDepth_ > 0) {
    buriedObjects_.push_back(std::move(go));
  } else {
    go.reset();
  }
}

void Engine::Bury(std::unique_ptr<Component> c) {
  if (holdDepth_ > 0) {
    buriedComponents_.push_back(std::move(c));
  } else {
    c.reset();
  }
}

void Engine::FreeBuried() {
  // Destructors may destroy more; those land here again and go in the next pass.
  while (!buriedObjects_.empty() || !buriedComponents_.empty()) {
    // Moved into locals first, so that destructors can bury more without touching the vectors
    // being cleared. Components go before objects, so one whose object is buried as well still
    // finds that object's memory in place.
    auto objects = std::move(buriedObjects_);
    auto comps = std::move(buriedComponents_);
    buriedObjects_.clear();
    buriedComponents_.clear();
    comps.clear();
    objects.clear();
  }
}

void Engine::Frame() {
  // A nested call from inside a hook returns at once; running it would move the clock and compact
  // lists in the middle of a pass.
  if (stopped_ || inFrame_) return;
  FreeHold hold(*this);
  inFrame_ = true;
  Time::BeginFrame();
  Input::BeginFrame();
  DrainPosts();
  RunHooks(FramePhase::EarlyUpdate);
  RunStarts();
  for (int i = 0; i < Time::fixedStepsPerFrame(); ++i) {
    ForEachStarted(kFixedUpdateList, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
    RunHooks(FramePhase::PhysicsStep);
  }
  ForEachStarted(kUpdateList, "Update", [](Component* c) { c->Update(); });
  RunRoutines(false);
  ForEachStarted(kLateUpdateList, "LateUpdate", [](Component* c) { c->LateUpdate(); });
  RunHooks(FramePhase::Render);
  RunHooks(FramePhase::Gui);
  RunGuiPass();
  RunRoutines(true);
  // Work queued by this work runs in a further round of the same frame. The bound stops callbacks
  // that requeue themselves forever; after 64 rounds the remainder waits for the next frame.
  for (int guard = 0; guard < 64 && !endOfFrame_.empty(); ++guard) {
    auto work = std::move(endOfFrame_);
    endOfFrame_.clear();
    for (auto& fn : work) Guarded("end of frame", fn);
  }
  RunDestroys();
  RunHooks(FramePhase::EndFrame);
  Input::EndFrame();
  // Runs after the last pass, since squeezing changes the indices those loops rely on.
  CompactComponents();
  // Cleared before Quit, so that work handed to AtEndOfFrame by a quit hook runs at once instead
  // of waiting for a frame that won't come.
  inFrame_ = false;
  if (Application::quitRequested()) Quit();
}

void Engine::RunGuiPass() {
  GUI::BeginPass();
  ForEachStarted(kOnGUIList, "OnGUI", [](Component* c) { c->OnGUI(); });
  GUI::EndPass();
}

void Engine::RunFrames(int n) {
  for (int i = 0; i < n && !stopped_; ++i) Frame();
}

// Advances a fixed deadline, so the time spent in the frame counts towards the interval. At 50 fps
// the step is 20000 µs: with the last deadline at 0, arriving at 12 ms sleeps until 20 ms, while
// arriving at 35 ms returns at once and makes 55 ms the next deadline. Zero or negative fps means
// no pacing.
void FramePacer::Wait(int fps) {
  if (fps <= 0) return;
  next_ += std::chrono::microseconds(1000000 / fps);
  auto now = std::chrono::steady_clock::now();
  if (next_ > now)
    std::this_thread::sleep_until(next_);
  else
    next_ = now;
}

int Engine::Run(int maxFrames) {
  int count = 0;
  FramePacer pacer;
  while (!stopped_ && (maxFrames <= 0 || count < maxFrames)) {
    Frame();
    ++count;
    if (Time::realTimeMode()) pacer.Wait(Application::targetFrameRate);
  }
  return count;
}

void Engine::Post(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard<std::mutex> g(postMu_);
  posts_.push_back(std::move(fn));
  hasPosts_.store(true, std::memory_order_release);
}

size_t Engine::pendingPosts() const {
  std::lock_guard<std::mutex> g(postMu_);
  return posts_.size();
}

void Engine::DrainPosts() {
  // Checked without the lock; a post that just misses this load is picked up next frame.
  if (!hasPosts_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> g(postMu_);
    // Cleared under the lock, together with taking the queue, so a post arriving afterwards sets
    // the flag again and isn't lost.
    hasPosts_.store(false, std::memory_order_relaxed);
    if (posts_.empty()) return;
    draining_.swap(posts_);
  }
  // Runs outside the lock, because posted work may itself call Post and would otherwise deadlock
  // on the mutex.
  for (auto& fn : draining_) Guarded("posted work", fn);
  draining_.clear();
}

// The object is looked up at delivery, not here, so one created or renamed in between is matched
// by its state at that time.
void Engine::SendMessage(std::string objectName, std::string method, std::string arg) {
  Post([objectName = std::move(objectName), method = std::move(method), arg = std::move(arg)] {
    GameObject* go = GameObject::Find(objectName);
    if (!go) {
      Debug::LogWarning("SendMessage: object " + objectName + " not found");
      return;
    }
    if (go->SendMessage(method, arg) == 0)
      Debug::LogWarning("SendMessage " + method + " has no receiver on " + objectName);
  });
}

void Engine::SendApplicationFocus(bool hasFocus) {
  ForEachAwoken("OnApplicationFocus", [hasFocus](Component* c) { c->OnApplicationFocus(hasFocus); });
}

void Engine::SendApplicationPause(bool pauseStatus) {
  ForEachAwoken("OnApplicationPause", [pauseStatus](Component* c) { c->OnApplicationPause(pauseStatus); });
}

void Engine::Quit() {
  if (stopped_ || quitting_) return;
  quitting_ = true;
  ForEachAwoken("OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
  // Saved after the quit hooks, so that settings they write are stored too.
  PlayerPrefs::Save();
  Application::ClearQuitRequest();
  stopped_ = true;
  quitting_ = false;
}

void Engine::UnloadScene() {
  // Collected first, because DestroyNow can blank or compact objects_ while it is being walked.
  // The survive mark is read on roots only; on a child it has no effect here.
  std::vector<Handle<GameObject>> doomed;
  for (auto& o : objects_)
    if (o && !o->parent() && !o->dontDestroy_) doomed.emplace_back(o.get());
  for (auto& h : doomed)
    if (h) h->DestroyNow();
}

void Engine::BeginBatch() { ++batchDepth_; }

void Engine::EndBatch() {
  if (batchDepth_ == 0) return;
  if (--batchDepth_ == 0) RunPendingAwakes();
}

void Engine::AddPendingAwake(Component* c) { pendingAwake_.emplace_back(c); }

// Components destroyed since they were queued, or sitting on an inactive object, are dropped from
// the list. It is moved out first, so additions made by Awake don't disturb the loop.
void Engine::RunPendingAwakes() {
  auto pending = std::move(pendingAwake_);
  pendingAwake_.clear();
  for (auto& h : pending)
    if (h && h->gameObject() && h->gameObject()->activeInHierarchy()) ComponentBecameActive(h.get());
}

Engine::HookId Engine::AddFrameHook(FramePhase phase, std::function<void()> fn, bool keepOnReset) {
  HookId id = nextHook_++;
  hooks_.push_back({id, phase, std::move(fn), keepOnReset});
  return id;
}

// During a frame the entry is only blanked, since RunHooks may be walking the vector; the EndFrame
// phase erases it.
void Engine::RemoveFrameHook(HookId id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;
  if (!inFrame_) std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void Engine::RunHooks(FramePhase phase) {
  // Hooks added by a hook lie beyond n and wait for the next run of their phase.
  size_t n = hooks_.size();
  for (size_t i = 0; i < n && i < hooks_.size(); ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    // The hook may remove itself.
    Guarded("frame hook", [&] { SafeInvoke(hooks_[i].fn); });
  }
  if (phase == FramePhase::EndFrame) std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

std::vector<GameObject*> Engine::roots() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (o && !o->parent() && !o->dying_) out.push_back(o.get());
  return out;
}

std::vector<GameObject*> Engine::allObjects() const {
  std::vector<GameObject*> out;
  out.reserve(objects_.size());
  for (auto& o : objects_)
    if (o && !o->dying_) out.push_back(o.get());
  return out;
}

// Finished tasks stay in the list until RunRoutines sweeps them, so they are left out of the
// count.
size_t Engine::routineCount() const {
  return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](auto& t) { return !t->finished; }));
}

GameObject* Engine::RegisterObject(std::unique_ptr<GameObject> go) {
  GameObject* raw = go.get();
  raw->engineIndex_ = objects_.size();
  objects_.push_back(std::move(go));
  return raw;
}

// Joins every hook list, as which hooks it overrides shows only once they are called;
// ForEachStarted takes it off the others.
void Engine::RegisterComponent(Component* c) {
  c->engineIndex_ = components_.size();
  components_.push_back(c);
  for (int k = 0; k < kHookLists; ++k) {
    c->hookIndex_[k] = hookLists_[k].size();
    hookLists_[k].push_back(c);
  }
}

void Engine::ClearComponentSlot(Component* c) {
  if (c->engineIndex_ < components_.size() && components_[c->engineIndex_] == c) {
    components_[c->engineIndex_] = nullptr;
    componentsDirty_ = true;
  }
  for (int k = 0; k < kHookLists; ++k) {
    auto& list = hookLists_[k];
    // The pointer comparison matters because hookIndex_ can be stale. If A left slot 0 and
    // compaction moved B there, A still holds index 0, and clearing by index alone would silence
    // B.
    if (c->hookIndex_[k] < list.size() && list[c->hookIndex_[k]] == c) list[c->hookIndex_[k]] = nullptr;
  }
}

namespace {
// Squeezes the null slots out of a component list in place, keeping the order; slot(c, i) notes c's
// new place.
template <class Slot>
void Squeeze(std::vector<Component*>& list, Slot slot) {
  size_t w = 0;
  for (size_t r = 0; r < list.size(); ++r) {
    if (!list[r]) continue;
    slot(list[r], w);
    list[w++] = list[r];
  }
  list.resize(w);
}
}  // namespace

void Engine::CompactComponents() {
  if (!componentsDirty_) return;
  Squeeze(components_, [](Component* c, size_t i) { c->engineIndex_ = i; });
  for (int k = 0; k < kHookLists; ++k) Squeeze(hookLists_[k], [k](Component* c, size_t i) { c->hookIndex_[k] = i; });
  componentsDirty_ = false;
}

// Takes ownership of the whole tree and brings the list in order before anything is freed, so
// destructors see consistent indices.
void Engine::ReapDeadObjects(const std::vector<GameObject*>& tree) {
  std::vector<std::unique_ptr<GameObject>> doomed;
  doomed.reserve(tree.size());
  for (GameObject* g : tree) {
    size_t i = g->engineIndex_;
    if (i < objects_.size() && objects_[i].get() == g) {
      doomed.push_back(std::move(objects_[i]));
      ++freeObjectSlots_;
    }
  }
  // Squeezing only once half the list is free keeps the cost per destroyed object constant.
  if (freeObjectSlots_ > 64 && freeObjectSlots_ * 2 > objects_.size()) CompactObjects();
  for (auto& o : doomed) Bury(std::move(o));  // deletes the objects and their components
}

void Engine::CompactObjects() {
  size_t w = 0;
  for (size_t r = 0; r < objects_.size(); ++r) {
    if (!objects_[r]) continue;
    // Must precede the move, which leaves objects_[r] null.
    objects_[r]->engineIndex_ = w;
    if (w != r) objects_[w] = std::move(objects_[r]);
    ++w;
  }
  objects_.resize(w);
  freeObjectSlots_ = 0;
}

void Engine::ScheduleDestroy(Object* obj) { destroyList_.emplace_back(obj); }

void Engine::RunDestroys() {
  // Destroys scheduled by a destroy hook happen in the same frame, up to 64 rounds. Handles let
  // entries that died in the meantime be skipped.
  for (int guard = 0; guard < 64 && !destroyList_.empty(); ++guard) {
    auto list = std::move(destroyList_);
    destroyList_.clear();
    for (auto& h : list)
      if (Object* o = h.get()) o->DestroyNow();
  }
}

void Engine::ComponentBecameActive(Component* c) {
  if (c->dead_ || !c->gameObject_ || !c->gameObject_->activeInHierarchy()) return;
  if (!c->awoken_) {
    // Set before the call, so that a reactivation from within Awake doesn't run it twice.
    c->awoken_ = true;
    Handle<Component> h(c);
    CallHook(c, "Awake", [](Component* x) { x->Awake(); });
    if (!h) return;
  }
  // Tested again because Awake may have disabled the component, deactivated its object or begun
  // destroying it.
  if (c->enabled_ && !c->enableHookDone_ && c->gameObject_->activeInHierarchy() && !c->gameObject_->dying_) {
    c->enableHookDone_ = true;
    Handle<Component> h(c);
    CallHook(c, "OnEnable", [](Component* x) { x->OnEnable(); });
    if (!h) return;
    // Start is queued even if OnEnable switched the component off again; RunStarts checks that,
    // and inStartList_ prevents duplicates.
    if (!c->started_ && !c->inStartList_) {
      c->inStartList_ = true;
      startList_.emplace_back(c);
    }
  }
}

void Engine::ComponentBecameInactive(Component* c) {
  // OnDisable runs only to match an earlier OnEnable. Clearing the flag first keeps a nested
  // deactivation from calling it again.
  if (!c->enableHookDone_) return;
  c->enableHookDone_ = false;
  StopRoutinesOf(c);
  CallHook(c, "OnDisable", [](Component* x) { x->OnDisable(); });
}

void Engine::RunStarts() {
  for (int guard = 0; guard < 64 && !startList_.empty(); ++guard) {
    auto list = std::move(startList_);
    startList_.clear();
    for (auto& h : list) {
      Component* c = h.get();
      if (!c) continue;
      // Cleared before the activity check, so a component skipped here can be queued again when it
      // is next enabled.
      c->inStartList_ = false;
      if (c->started_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      CallHook(c, "Start", [](Component* x) { x->Start(); });
    }
  }
}

// Runs the routine up to its first real wait before returning, so the handle may already be done.
// The task is listed before that first step, which lets StopRoutinesOf find it if the step
// disables the owner.
RoutineHandle Engine::StartRoutineOn(Component* c, Routine r) {
  if (!r.valid()) return {};
  if (!c || !Object::IsAlive(c) || !c->isActiveAndEnabled()) {
    Debug::LogWarning("Coroutine couldn't be started because the game object '" +
                      std::string(c && c->gameObject() ? c->gameObject()->name() : "") + "' is inactive!");
    return {};
  }
  auto t = std::make_shared<detail::RoutineTask>();
  t->id = nextTaskId_++;
  t->root = r.release();
  t->current = t->root;
  t->owner = c;
  t->root.promise().task = t.get();
  tasks_.push_back(t);
  ++c->routineCount_;
  ResumeTask(t);
  return RoutineHandle(t);
}

void Engine::ResumeTask(const std::shared_ptr<detail::RoutineTask>& t) {
  // With kind None, no pass considers the task ready; the next await has to set a new wait.
  t->kind = detail::WaitKind::None;
  t->cond = nullptr;
  // A routine that destroys its own owner at once still returns into the owner's code.
  FreeHold hold(*this);
  t->running = true;
  t->current.resume();
  t->running = false;
  // A routine that stops itself runs on until it next suspends or ends, and is destroyed here.
  if (t->stopRequested || t->root.done()) FinishTask(t);
}

void Engine::FinishTask(const std::shared_ptr<detail::RoutineTask>& t) {
  if (t->finished) return;
  if (t->running) {
    t->stopRequested = true;
    return;
  }
  t->finished = true;
  t->cond = nullptr;
  if (t->owner) {
    --t->owner->routineCount_;
    t->owner = nullptr;
  }
  // Detached before destroy, so code run by the frame's destructors finds no handle to destroy a
  // second time.
  auto root = std::exchange(t->root, {});
  if (root) {
    if (root.done() && root.promise().error) Debug::LogException("Routine: " + DescribeException(root.promise().error));
    root.destroy();  // destroys nested routines it waits on
  }
}

void Engine::StopRoutine(const RoutineHandle& h) {
  if (auto t = h.task().lock()) FinishTask(t);
}

void Engine::StopRoutinesOf(Component* c) {
  if (!c || c->routineCount_ == 0) return;
  auto tasks = tasks_;
  for (auto& t : tasks)
    if (t->owner == c) FinishTask(t);
}

void Engine::RunRoutines(bool endOfFrame) {
  // Raised before the checks. A wait begun in Update at epoch 7 resumes when this makes it 8;
  // waiting again during this pass records 8 and so holds until the next frame's 9.
  if (endOfFrame) ++eofEpoch_;
  int frame = Time::frameCount();
  size_t n = tasks_.size();
  for (size_t i = 0; i < n && i < tasks_.size(); ++i) {
    // A shared copy keeps the task alive and reachable if resuming another routine reallocates
    // tasks_. Routines started during the pass lie beyond n and have already run their first step.
    std::shared_ptr<detail::RoutineTask> t = tasks_[i];
    if (t->finished || t->running) continue;
    bool ready = false;
    using K = detail::WaitKind;
    if (endOfFrame) {
      ready = t->kind == K::EndOfFrame && t->waitEpoch < eofEpoch_;
    } else if (frame > t->waitFrame) {
      switch (t->kind) {
        case K::NextFrame:
          ready = true;
          break;
        case K::Seconds:
          ready = Time::timeAsDouble() >= t->target;
          break;
        case K::Realtime:
          ready = Time::realtimeSinceStartupAsDouble() >= t->target;
          break;
        case K::Condition:
          // An empty condition counts as met. If evaluating it fails, the routine is ended rather
          // than polled again every frame.
          if (!Guarded("Routine wait", [&] { ready = !t->cond || t->cond(); })) {
            FinishTask(t);
            continue;
          }
          break;
        default:
          break;
      }
    }
    if (ready) ResumeTask(t);
  }
  std::erase_if(tasks_, [](auto& t) { return t->finished; });
}

}  // namespace engine
