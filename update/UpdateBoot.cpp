/*
 * Starts the update from the app's start hook, keeping the boot screen in one static slot that an
 * engine reset empties.
 */
#include "update/UpdateBoot.h"

#include <memory>

#include "app/AppMgr.h"
#include "app/LogUtils.h"
#include "engine/core/Engine.h"
#include "resources/Assets.h"
#include "update/Updater.h"

namespace vorn {
namespace {
std::unique_ptr<UpdateView>& View() {
  static std::unique_ptr<UpdateView> v;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    engine::Engine::OnReset(engine::Engine::ResetOrder::Update, "UpdateBoot", [] { v.reset(); });
  }
  return v;
}
}  // namespace

void UpdateBoot::Install() {
  emberlyn::AppMgr::hooks().onStart = [] { OnAppStart(); };
}

void UpdateBoot::OnAppStart() {
  Assets::runtimeMode = true;
  View() = std::make_unique<UpdateView>();
  Updater* updater = Updater::Instance();
  if (!updater) {
    emberlyn::LogUtils::LogError("no updater in the boot scene");
    return;
  }
  // The listener is set before Init, because Init runs StartUpdate at once and that already calls
  // the listener's OnStart.
  updater->listener = View().get();
  updater->Init();
}

UpdateView* UpdateBoot::view() { return View().get(); }

void UpdateBoot::Reset() { View().reset(); }

}  // namespace vorn
