#pragma once
// Loads the HUD font asset and the HUD settings asset (stored scene-object templates) through the
// asset registry; each instance holds its asset request (RefCounter) so the asset goes with it.
#include <string>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "hud/UIFont.h"

namespace emberlyn {

class UIAssetLoader {
 public:
  static std::string FontTemplatePath;
  static std::string SettingTemplatePath;
  static std::unordered_map<std::string, engine::Handle<UIFont>> s_FontList;

  // The font of FontTemplatePath: the cached one while it lives, else a new instance. None when the
  // asset cannot be loaded or its instance has no UIFont.
  static UIFont* LoadFont();
  // A new instance of SettingTemplatePath (no cache); none when the asset cannot be loaded.
  static engine::GameObject* LoadSetting();
  // Why the template at path would not serve: "" when it loads and its root carries the component
  // type, else a short English reason.
  static std::string TemplateProblem(const std::string& path, const std::string& componentType);
  static void ResetForTests();

 private:
  static engine::GameObject* Instantiate(const std::string& path);
};

}  // namespace emberlyn
