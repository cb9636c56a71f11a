// Scripts see Instance, Quit, QuitApp, the eight listener operations, StartRoutineGlobal,
// BindUpdateAction and UnbindUpdateAction; QueueAction is not offered.
#include <list>
#include <memory>

#include "app/AppBehaviour.h"
#include "app/AppBindings.h"
#include "binder/Binder.h"
#include "binder/Routines.h"

namespace emberlyn {

namespace {
// What the scripts of one state added, so that closing the state takes it out again.
struct Added {
  // Update, Escape and Quit entries go into actions, Focus and Pause entries into bools, because
  // the two callback types differ.
  enum Kind { Update, Escape, Focus, Pause, Quit };
  std::list<std::pair<Kind, Action>> actions;
  std::list<std::pair<Kind, AppBehaviour::BoolCallback>> bools;
  // Drops one record per call, the most recent match, so a callback added twice and removed once
  // is still taken out at close. Without a match nothing changes.
  template <class C>
  static void Forget(std::list<std::pair<Kind, C>>& l, Kind k, const C& c) {
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
      if (it->first == k && it->second == c) {
        // A reverse iterator's base() points one element past it, so it is advanced first. In A,
        // B, A the search stops at the last A; next is B, and its base() is that last A.
        l.erase(std::next(it).base());
        return;
      }
    }
  }
};
}  // namespace

void RegisterAppBehaviourBindings(lua::Binder& b) {
  auto added = std::make_shared<Added>();
  using K = Added::Kind;
  auto addAction = [added](K k, void (*fn)(const Action&)) {
    return [added, k, fn](const Action& a) {
      if (!a) return;
      fn(a);
      if (AppBehaviour::Instance()) added->actions.emplace_back(k, a);
    };
  };
  auto removeAction = [added](K k, void (*fn)(const Action&)) {
    return [added, k, fn](const Action& a) {
      fn(a);
      Added::Forget(added->actions, k, a);
    };
  };
  auto addBool = [added](K k, void (*fn)(const AppBehaviour::BoolCallback&)) {
    return [added, k, fn](const AppBehaviour::BoolCallback& c) {
      if (!c) return;
      fn(c);
      if (AppBehaviour::Instance()) added->bools.emplace_back(k, c);
    };
  };
  auto removeBool = [added](K k, void (*fn)(const AppBehaviour::BoolCallback&)) {
    return [added, k, fn](const AppBehaviour::BoolCallback& c) {
      fn(c);
      Added::Forget(added->bools, k, c);
    };
  };

  b.Class<AppBehaviour>("AppBehaviour")
      .About(
          "The application object: per-frame update actions, the app's focus, pause, back-key and quit listeners, and "
          "step machines that live as long as the app. Every function is called on the main thread.")
      .StaticProperty("Instance", [] { return AppBehaviour::Instance(); })
      .Doc("The one application object, or nil before it exists and after quit.")
      .Function("Quit", &AppBehaviour::Quit)
      .Doc("Asks the app to quit, like `AppBehaviour.QuitApp()`.")
      .StaticFunction("QuitApp", &AppBehaviour::QuitApp)
      .Doc("Asks the app to quit in order: quit listeners, `ApplicationQuit`, then the scripts stop.")
      .StaticFunction("BindUpdateAction", addAction(K::Update, &AppBehaviour::BindUpdateAction))
      .Doc("Calls `action()` once every frame, before the main-thread queue drains; nil is ignored.", {"action"})
      .StaticFunction("UnbindUpdateAction", removeAction(K::Update, &AppBehaviour::UnbindUpdateAction))
      .Doc("Stops calling an update action bound with `BindUpdateAction` (the same function value).", {"action"})
      .StaticFunction("AddEscapeKeyDownListener", addAction(K::Escape, &AppBehaviour::AddEscapeKeyDownListener))
      .Doc("Calls `listener()` when the back key is pressed.", {"listener"})
      .StaticFunction("RemoveEscapeKeyDownListener",
                      removeAction(K::Escape, &AppBehaviour::RemoveEscapeKeyDownListener))
      .Doc("Removes a back-key listener.", {"listener"})
      .StaticFunction("AddAppFocusListener", addBool(K::Focus, &AppBehaviour::AddAppFocusListener))
      .Doc("Calls `listener(hasFocus)` when the app gains or loses the focus.", {"listener"})
      .StaticFunction("RemoveAppFocusListener", removeBool(K::Focus, &AppBehaviour::RemoveAppFocusListener))
      .Doc("Removes a focus listener.", {"listener"})
      .StaticFunction("AddAppPauseListener", addBool(K::Pause, &AppBehaviour::AddAppPauseListener))
      .Doc("Calls `listener(paused)` when the app is paused or resumed.", {"listener"})
      .StaticFunction("RemoveAppPauseListenerr", removeBool(K::Pause, &AppBehaviour::RemoveAppPauseListenerr))
      .Doc("Removes a pause listener (the name ends in a double \"r\").", {"listener"})
      .StaticFunction("AddQuitAppListener", addAction(K::Quit, &AppBehaviour::AddQuitAppListener))
      .Doc("Calls `listener()` when the app quits, before the scripts are stopped.", {"listener"})
      .StaticFunction("RemoveQuitAppListener", removeAction(K::Quit, &AppBehaviour::RemoveQuitAppListener))
      .Doc("Removes a quit listener.", {"listener"})
      // StartRoutineGlobal(fn, ...): fn runs as a script routine on the application object.
      .RawStaticFunction("StartRoutineGlobal",
                         [](lua_State* L) -> int {
                           auto r = lua::StartScriptRoutine(L, 1, lua_gettop(L) - 1);
                           lua::Stack<std::shared_ptr<lua::ScriptRoutine>>::Push(L, r);
                           return 1;
                         })
      .Doc(
          "`(fn, ...)`: runs `fn(...)` as a step machine on the application object, for the life of the app (like "
          "`Routine.Start`).");

  b.OnClose([added] {
    for (auto& [k, a] : added->actions) {
      switch (k) {
        case K::Update:
          AppBehaviour::UnbindUpdateAction(a);
          break;
        case K::Escape:
          AppBehaviour::RemoveEscapeKeyDownListener(a);
          break;
        case K::Quit:
          AppBehaviour::RemoveQuitAppListener(a);
          break;
        default:
          break;
      }
    }
    for (auto& [k, c] : added->bools) {
      if (k == K::Focus) AppBehaviour::RemoveAppFocusListener(c);
      if (k == K::Pause) AppBehaviour::RemoveAppPauseListenerr(c);
    }
    added->actions.clear();
    added->bools.clear();
  });
}

}  // namespace emberlyn
