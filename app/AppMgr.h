#pragma once
// The application manager: boot from the application object's start hook up to the scripts' entry
// point, and the shutdown at quit. Owns the event manager and the script manager.
//
// Start (AppMgr::Start): run in background, never sleep, started flag, a fresh EventManager, the event
// pump (EventManager::Update(AppConst::EventMaxTime) every frame) bound as an update action, and
// OnStartApp subscribed to Events::StartApp. Then the update layer's start hook runs
// (AppMgr::hooks().onStart: asset registry run-time mode, update view, Updater::Init).
//
// StartApp -> StartInitAsset on the application object: one frame, then the manifest request from
// hooks().initializeAssets, waited on until done. Success: ResourceMgrInited delivered, pump unbound,
// OnStartApp unsubscribed, StartScriptProcess started (two frames, then StartScript: a script manager
// from hooks().createScriptMgr, its StartScriptEngine). Failure: the request released, an ErrorEvent
// "key.UI_AssetManifestError" (AssetManifestError) delivered, start-up ends.
#include <functional>
#include <memory>
#include <string>

#include "app/IEventMgr.h"
#include "app/IScriptMgr.h"
#include "app/Multicast.h"
#include "engine/core/Routine.h"

namespace emberlyn {

// The manifest load as AppMgr sees it (the asset registry's request adapts to this).
class IStartupRequest {
 public:
  virtual ~IStartupRequest() = default;
  virtual bool IsDone() const = 0;
  virtual std::string error() const = 0;  // empty on success
  virtual void Release() = 0;             // gives up one reference
};

struct AppMgrHooks {
  // Runs last in Start (the updater's steps).
  std::function<void()> onStart;
  // Starts the resource manifest load. Without it there is nothing to load: start-up fails there.
  std::function<std::shared_ptr<IStartupRequest>()> initializeAssets;
  // Creates the script manager for StartScript.
  std::function<std::unique_ptr<IScriptMgr>()> createScriptMgr;
};

class AppMgr {
 public:
  static void Start();
  static void Dispose();
  static void OnStartApp(const EventPtr& e);
  static engine::Routine StartInitAsset();
  static engine::Routine StartScriptProcess();
  static void StartScript();
  static void OnGameInited();

  // The event manager; created on first use when there is none.
  static IEventMgr* EventManager();
  // The script manager, or null.
  static IScriptMgr* ScriptManager();
  static bool started() { return _Init; }

  // Filled by the layers above (update, Lua host) before the application object starts.
  static AppMgrHooks& hooks();
  // Tests: forget managers, flags and hooks.
  static void ResetForTests();

 private:
  static inline std::unique_ptr<IEventMgr> _EventMgr;
  static inline std::unique_ptr<IScriptMgr> _ScriptMgr;
  static inline bool _Init = false;
  static Action& eventUpdateAction();
  // Sets _EventMgr; one replaced under its own Update lives until the pump returns.
  static void ReplaceEventMgr(std::unique_ptr<IEventMgr> next);
  static EventHandler& startAppHandler();
};

}  // namespace emberlyn
