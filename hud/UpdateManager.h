#pragma once
// Ordered per-frame callbacks for plain objects the engine does not call: a per-frame list, a late
// list (after all other per-frame work; the HUD renderers live there) and a timed list run from a
// step machine on real time, plus delayed destroys. One persistent scene object "_UpdateManager"
// carries the component; it is made on first use.
//
// Order: a list is walked from its last entry to the first, and adding an entry with a non-zero
// order sorts the list so that higher orders come first: lower orders run first. Removing only marks
// an entry; it is dropped at the list's next pass, and adding the same callback before then revives
// it. Entries added during a pass are reached from the next pass on; a sort asked for during a pass
// is done when the pass ends, so no entry is skipped or run twice.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "containers/BetterList.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace emberlyn {

class UpdateManager : public engine::Component {
 public:
  // A per-frame callback taking the time step. Two callbacks are the same when they name the same
  // method of the same object (Of), or when one is a copy of the other.
  class OnUpdate {
   public:
    OnUpdate() = default;
    template <class F,
              class = std::enable_if_t<std::is_invocable_v<F&, float> && !std::is_same_v<std::decay_t<F>, OnUpdate>>>
    OnUpdate(F f) : fn_(std::move(f)), token_(std::make_shared<char>()) {
      target_ = token_.get();
    }
    template <auto Method, class T>
    static OnUpdate Of(T* obj) {
      OnUpdate u;
      u.fn_ = [obj](float dt) { (obj->*Method)(dt); };
      u.target_ = obj;
      u.method_ = &MethodTag<Method>;
      return u;
    }
    void operator()(float dt) const { fn_(dt); }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    friend bool operator==(const OnUpdate& a, const OnUpdate& b) {
      return a.target_ == b.target_ && a.method_ == b.method_;
    }

   private:
    template <auto Method>
    static inline const char MethodTag = 0;
    std::function<void(float)> fn_;
    std::shared_ptr<char> token_;
    const void* target_ = nullptr;
    const void* method_ = nullptr;
  };

  struct UpdateEntry {
    int32_t index = 0;
    OnUpdate func;
    engine::Handle<engine::Component> mb;
    bool isComponent = false;
  };

  struct DestroyEntry {
    engine::Handle<engine::Object> obj;
    float time = 0;
    friend bool operator==(const DestroyEntry& a, const DestroyEntry& b) { return a.obj == b.obj && a.time == b.time; }
  };

  static void AddUpdate(engine::Component* mb, int32_t updateOrder, OnUpdate func);
  static void AddLateUpdate(engine::Component* mb, int32_t updateOrder, OnUpdate func);
  static void AddRoutine(engine::Component* mb, int32_t updateOrder, OnUpdate func);
  static void DelUpdate(const OnUpdate& func);
  static void DelLateUpdate(const OnUpdate& func);
  static void DelRoutine(const OnUpdate& func);
  static void AddDestroy(engine::Object* obj, float delay);

  // The single instance; null before first use and after the scheduler removed itself.
  static UpdateManager* Instance() { return mInst.get(); }

  const std::vector<UpdateEntry>& updateList() const { return mOnUpdate.entries; }
  const std::vector<UpdateEntry>& lateList() const { return mOnLate.entries; }
  const std::vector<UpdateEntry>& routineList() const { return mOnRoutine.entries; }
  int32_t pendingDestroys() const { return mDest.size; }
  bool routineRunning() const { return mStartRoutine; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnApplicationQuit() override;

 private:
  struct List {
    std::vector<UpdateEntry> entries;
    bool walking = false;
    bool sortPending = false;
  };

  static UpdateManager* CreateInstance();
  static void Add(engine::Component* mb, int32_t updateOrder, OnUpdate func, List UpdateManager::*list);
  static void Del(const OnUpdate& func, List UpdateManager::*list);
  static void Sort(List& list);
  static void Tool_Destroy(engine::Object* obj);
  void UpdateList(List& list, float delta);
  bool RoutineUpdate();
  void AutoStartRoutine();
  void StartTimed();
  engine::Routine RoutineFunction();

  static inline engine::Handle<UpdateManager> mInst;

  List mOnUpdate;
  List mOnLate;
  List mOnRoutine;
  BetterList<DestroyEntry> mDest;
  float mTime = 0;
  bool mStartRoutine = false;
};

}  // namespace emberlyn
