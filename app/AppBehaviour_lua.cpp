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
  enum Kind { Update, Escape, Focus, Pause, Quit };
  std::list<std::pair<Kind, Action>> actions;
  std::list<std::pair<Kind, AppBehaviour::BoolCallback>> bools;
  template <class C>
  static void Forget(std::list<std::pair<Kind, C>>& l, Kind k, const C& c) {
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
      if (it->first == k && it->second == c) {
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
      .StaticProperty("Instance", [] { return AppBehaviour::Instance(); })
      .Function("Quit", &AppBehaviour::Quit)
      .StaticFunction("QuitApp", &AppBehaviour::QuitApp)
      .StaticFunction("BindUpdateAction", addAction(K::Update, &AppBehaviour::BindUpdateAction))
      .StaticFunction("UnbindUpdateAction", removeAction(K::Update, &AppBehaviour::UnbindUpdateAction))
      .StaticFunction("AddEscapeKeyDownListener", addAction(K::Escape, &AppBehaviour::AddEscapeKeyDownListener))
      .StaticFunction("RemoveEscapeKeyDownListener",
                      removeAction(K::Escape, &AppBehaviour::RemoveEscapeKeyDownListener))
      .StaticFunction("AddAppFocusListener", addBool(K::Focus, &AppBehaviour::AddAppFocusListener))
      .StaticFunction("RemoveAppFocusListener", removeBool(K::Focus, &AppBehaviour::RemoveAppFocusListener))
      .StaticFunction("AddAppPauseListener", addBool(K::Pause, &AppBehaviour::AddAppPauseListener))
      .StaticFunction("RemoveAppPauseListenerr", removeBool(K::Pause, &AppBehaviour::RemoveAppPauseListenerr))
      .StaticFunction("AddQuitAppListener", addAction(K::Quit, &AppBehaviour::AddQuitAppListener))
      .StaticFunction("RemoveQuitAppListener", removeAction(K::Quit, &AppBehaviour::RemoveQuitAppListener))
      // StartRoutineGlobal(fn, ...): fn runs as a script routine on the application object.
      .RawStaticFunction("StartRoutineGlobal", [](lua_State* L) -> int {
        auto r = lua::StartScriptRoutine(L, 1, lua_gettop(L) - 1);
        lua::Stack<std::shared_ptr<lua::ScriptRoutine>>::Push(L, r);
        return 1;
      });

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
