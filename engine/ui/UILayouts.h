#pragma once
// Built-in layouts: canvas trees the app carries with it (not in the resource bundles), made by
// name. "AppStartView" is the boot screen: a stretched overlay canvas with
//   "ExtractProgress" (Slider, with "Background" and "Fill" images), "Text" (status Text),
//   "UpdateProgress" (Text), "TipView" (message box panel with "TipText" (Text), "ConfirmBtn" and
//   "CancelBtn" (Image + Button, each with a "Text" label)).
// "GameInitView" is the view shown while the game initialises: an overlay canvas with "Background".
// Other layouts can be registered by name.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

class UILayouts {
 public:
  using Builder = std::function<GameObject*(GameObject* parent)>;
  // Makes a new instance of the layout under parent (or as a root); null for an unknown name.
  static GameObject* Instantiate(std::string_view name, GameObject* parent = nullptr);
  static bool Has(std::string_view name);
  // Adds or replaces a layout.
  static void Register(std::string name, Builder builder);
  static std::vector<std::string> Names();
};

}  // namespace engine
