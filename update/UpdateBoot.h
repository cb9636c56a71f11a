#pragma once
// The update layer's part of the start-up: what AppMgr::Start runs last (its onStart hook). Switches
// the asset registry to run-time mode, makes the boot screen (UpdateView) the listener of the
// updater that the boot scene placed, and calls Updater::Init.
#include "update/UpdateView.h"

namespace vorn {

struct UpdateBoot {
  // Sets AppMgr::hooks().onStart to OnAppStart.
  static void Install();
  static void OnAppStart();
  // The boot screen made by OnAppStart (null before).
  static UpdateView* view();
  static void Reset();
};

}  // namespace vorn
