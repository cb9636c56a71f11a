#include "app/AppMgr.h"

#include "app/AppBehaviour.h"
#include "app/AppConst.h"
#include "app/EventManager.h"
#include "app/Events.h"
#include "engine/app/Application.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Engine.h"

namespace emberlyn {

AppMgrHooks& AppMgr::hooks() {
  static AppMgrHooks h;
  return h;
}

namespace {
// Managers replaced while the pump runs them; freed when the outermost pump returns.
int pumpDepth = 0;
std::vector<std::unique_ptr<IEventMgr>>& retired() {
  static std::vector<std::unique_ptr<IEventMgr>> r;
  return r;
}
}  // namespace

void AppMgr::ReplaceEventMgr(std::unique_ptr<IEventMgr> next) {
  // Outside the pump the assignment below destroys the old manager at once. Inside it, that would
  // free the object whose Update is still on the stack.
  if (pumpDepth > 0 && _EventMgr) retired().push_back(std::move(_EventMgr));
  _EventMgr = std::move(next);
}

Action& AppMgr::eventUpdateAction() {
  static Action pump([] {
    // A handler may replace _EventMgr during Update; this pointer stays valid because the replaced
    // manager moves to retired().
    IEventMgr* mgr = _EventMgr.get();
    if (!mgr) return;
    ++pumpDepth;
    // A destructor lowers the depth even if Update throws. In a nested pump the depth falls from 2
    // to 1 and the retired managers stay; they are freed at 0.
    struct Leave {
      ~Leave() {
        if (--pumpDepth == 0) retired().clear();
      }
    } leave;
    mgr->Update(AppConst::EventMaxTime);
  });
  return pump;
}

EventHandler& AppMgr::startAppHandler() {
  static EventHandler h(&AppMgr::OnStartApp);
  return h;
}

// Listeners added before Start are lost with the manager it replaces.
IEventMgr* AppMgr::EventManager() {
  if (!_EventMgr) _EventMgr = std::make_unique<emberlyn::EventManager>();
  return _EventMgr.get();
}

IScriptMgr* AppMgr::ScriptManager() { return _ScriptMgr.get(); }

void AppMgr::Start() {
  if (_Init) {
    // A second start would bind the pump twice and restart the update under the running one.
    engine::Debug::LogWarning("AppMgr.Start: already started; ignored");
    return;
  }
  engine::Application::runInBackground = true;
  engine::Screen::sleepTimeout = engine::SleepTimeout::NeverSleep;
  // Set before the hook runs, so that a Start called from inside the hook is ignored.
  _Init = true;
  ReplaceEventMgr(std::make_unique<emberlyn::EventManager>());
  AppBehaviour::UnbindUpdateAction(eventUpdateAction());  // bound once, also after a stop
  AppBehaviour::BindUpdateAction(eventUpdateAction());
  _EventMgr->AddListener(Events::StartApp, startAppHandler());
  // The update layer's steps: asset registry run-time mode, update view, updater start.
  engine::SafeInvoke(hooks().onStart);
}

void AppMgr::OnStartApp(const EventPtr&) { AppBehaviour::StartRoutineGlobal(StartInitAsset()); }

engine::Routine AppMgr::StartInitAsset() {
  co_await engine::NextFrame{};
  std::shared_ptr<IStartupRequest> request;
  request = engine::SafeInvoke(hooks().initializeAssets);
  if (request) co_await request;
  // A missing request takes the same failure path as a failed load.
  std::string error = request ? request->error() : std::string("no asset registry");
  if (error.empty()) {
    EventManager()->TriggerEvent(std::make_shared<SimpleEventData>(Events::ResourceMgrInited, 0));
    // Queued events are no longer dispatched by this pump from here on; TriggerEvent delivers
    // directly and does not need it. The failure branch keeps both pump and subscription, so
    // another StartApp event runs the load again.
    AppBehaviour::UnbindUpdateAction(eventUpdateAction());
    EventManager()->RemoveListener(Events::StartApp, startAppHandler());
    AppBehaviour::StartRoutineGlobal(StartScriptProcess());
  } else {
    if (request) request->Release();
    EventManager()->TriggerEvent(std::make_shared<ErrorEvent>("key.UI_AssetManifestError", Events::AssetManifestError));
  }
}

engine::Routine AppMgr::StartScriptProcess() {
  co_await engine::NextFrame{};
  co_await engine::NextFrame{};
  StartScript();
}

void AppMgr::StartScript() {
  if (!hooks().createScriptMgr) {
    engine::Debug::LogError("AppMgr: no script host to start");
    return;
  }
  // Stored before the engine starts, so that ScriptManager() already returns it to code run by
  // StartScriptEngine.
  _ScriptMgr = engine::SafeInvoke(hooks().createScriptMgr);
  if (_ScriptMgr) _ScriptMgr->StartScriptEngine();
}

void AppMgr::OnGameInited() { EventManager()->TriggerEvent(std::make_shared<SimpleEventData>(Events::GameInited, 0)); }

void AppMgr::Dispose() {
  if (!_Init) return;
  // Delivered before the script manager is stopped, so that listeners can still use it.
  if (_EventMgr) _EventMgr->TriggerEvent(std::make_shared<SimpleEventData>(Events::ApplicationQuit, 0));
  if (_ScriptMgr) {
    _ScriptMgr->StopScriptEngine();
    _ScriptMgr->Destroy();
    _ScriptMgr.reset();
  }
  _Init = false;
}

void AppMgr::ResetForTests() {
  _ScriptMgr.reset();
  ReplaceEventMgr(nullptr);
  _Init = false;
  hooks() = AppMgrHooks{};
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::App, "AppMgr", &AppMgr::ResetForTests);
}  // namespace

}  // namespace emberlyn
