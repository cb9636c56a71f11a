#pragma once
// Step machines: C++20 coroutines advanced by the engine's frame loop.
//
//   engine::Routine Blink(Lamp* lamp) {
//     for (;;) { lamp->Toggle(); co_await engine::WaitForSeconds{0.5f}; }
//   }
//   component->StartRoutine(Blink(lamp));
//
// A routine is started on a component; its body runs at once up to its first wait. Waits:
//   co_await engine::NextFrame{}              resumes in the next frame's routine phase
//   co_await engine::EndOfFrame{}             resumes in this frame's end-of-frame phase
//   co_await engine::WaitForSeconds{s}        scaled game time
//   co_await engine::WaitForSecondsRealtime{s}
//   co_await engine::WaitUntil{pred} / WaitWhile{pred}
//   co_await request                          any object with `bool IsDone() const` (reference, pointer,
//                                             shared_ptr or engine::Handle); engine::Waitable is the
//                                             interface form
//   co_await OtherRoutine()                   nested: runs at once, the caller resumes right when it ends
// A wait whose condition already holds (a finished request, a true WaitUntil) does not suspend: it costs
// no frame. Every other wait resumes no earlier than the next frame's routine phase (EndOfFrame: this
// frame's end-of-frame phase). Stopping a routine, disabling or destroying its component, stops it and
// the nested routine it waits on. An exception that leaves a routine ends it and is logged; inside a
// nested routine it propagates to the caller's co_await.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class Component;

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
  float seconds = 0;
};
struct WaitForSecondsRealtime {
  float seconds = 0;
};
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};

// Interface for request objects a routine can wait on.
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual bool IsDone() const = 0;
};

template <class T>
concept DoneQueryable = requires(const T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};

namespace detail {
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, Realtime, Condition };
struct RoutineTask;
void SetWait(RoutineTask* task, std::coroutine_handle<> h, WaitKind kind, double target, std::function<bool()> cond);
double NowScaled();
double NowRealtime();
}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using handle_type = std::coroutine_handle<promise_type>;

  struct WaitAwaiter {
    detail::WaitKind kind;
    double target = 0;
    std::function<bool()> cond;
    bool ready = false;
    WaitAwaiter(detail::WaitKind k, double t = 0, std::function<bool()> c = {}, bool r = false)
        : kind(k), target(t), cond(std::move(c)), ready(r) {}
    bool await_ready() const noexcept { return ready; }
    void await_suspend(handle_type h);
    void await_resume() const noexcept {}
  };

  struct ChildAwaiter {
    handle_type child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(handle_type parent) noexcept;
    void await_resume();
  };

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(handle_type h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineTask* task = nullptr;
    std::coroutine_handle<> parent;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(handle_type::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    WaitAwaiter await_transform(NextFrame) { return {detail::WaitKind::NextFrame}; }
    WaitAwaiter await_transform(EndOfFrame) { return {detail::WaitKind::EndOfFrame}; }
    WaitAwaiter await_transform(WaitForSeconds w) {
      return {detail::WaitKind::Seconds, detail::NowScaled() + w.seconds};
    }
    WaitAwaiter await_transform(WaitForSecondsRealtime w) {
      return {detail::WaitKind::Realtime, detail::NowRealtime() + w.seconds};
    }
    WaitAwaiter await_transform(WaitUntil w) { return Condition(std::move(w.predicate)); }
    WaitAwaiter await_transform(WaitWhile w) {
      auto p = std::move(w.predicate);
      return Condition([p = std::move(p)] { return !p(); });
    }
    template <DoneQueryable T>
    WaitAwaiter await_transform(const T& req) {
      return Condition([r = &req] { return r->IsDone(); });
    }
    template <DoneQueryable T>
    WaitAwaiter await_transform(T* req) {
      if (!req) return {detail::WaitKind::None, 0, {}, true};
      return Condition([req] { return req->IsDone(); });
    }
    template <DoneQueryable T>
    WaitAwaiter await_transform(std::shared_ptr<T> req) {
      if (!req) return {detail::WaitKind::None, 0, {}, true};
      return Condition([req] { return req->IsDone(); });
    }
    template <DoneQueryable T>
    WaitAwaiter await_transform(Handle<T> req) {
      // A request object destroyed while waited on counts as done.
      return Condition([req] { return !req || req->IsDone(); });
    }
    ChildAwaiter await_transform(Routine&& r) { return {r.h_}; }
    ChildAwaiter await_transform(Routine& r) { return {r.h_}; }

   private:
    static WaitAwaiter Condition(std::function<bool()> cond) {
      WaitAwaiter a{detail::WaitKind::Condition};
      a.ready = !cond || cond();
      if (!a.ready) a.cond = std::move(cond);
      return a;
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  // Hands the coroutine frame over (the engine's scheduler takes it).
  handle_type release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(handle_type h) : h_(h) {}
  handle_type h_;
};

// Refers to a started routine; also waitable (`co_await handle` waits until that routine ends).
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineTask> t) : task_(std::move(t)) {}
  // True when the routine finished, was stopped, or never started.
  bool IsDone() const;
  bool valid() const { return !task_.expired(); }
  const std::weak_ptr<detail::RoutineTask>& task() const { return task_; }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
    return !a.task_.owner_before(b.task_) && !b.task_.owner_before(a.task_);
  }

 private:
  std::weak_ptr<detail::RoutineTask> task_;
};

}  // namespace engine
