#pragma once
// The scripts' one door into the HUD: start and stop it, make, fill, show and destroy head titles
// by id, set bar progress and show floating numbers. No state of its own; main thread only.
//
// Rows of a title: side segments are pushed with newLine false, then the row's centred segment
// with newLine true, which places the whole pending row. The first completed row is the lowest.
#include <cstdint>
#include <string>

#include "engine/core/GameObject.h"
#include "hud/HudSetting.h"

namespace emberlyn {

class HUDSystem {
 public:
  static void Init(const std::string& settingTemplatePath, const std::string& fontTemplatePath);
  static void Dispose();
  static int32_t CreateTitle(engine::GameObject* trans, float offsetY);
  static void DestroyTitle(int32_t titleID);
  static void SwitchTitle(int32_t titleID, bool show);
  // Throws when the HUD font cannot be loaded (a script error through the binding).
  static bool PushTextIntoTitle(int32_t titleID, const std::string& text, const HudTitleAttribute& titleAttrib,
                                bool newLine);
  static bool PushIconIntoTitle(int32_t titleID, const std::string& spriteName, const HudTitleAttribute& titleAttrib,
                                bool newLine);
  // The bar's segment index, or -1 for an unknown title.
  static int32_t PushProgressBarIntoTitle(int32_t titleID, int32_t bgWidth, int32_t bgHeight,
                                          const std::string& bgSpriteName, int32_t progressWidth,
                                          int32_t progressHeight, const std::string& progressSpriteName,
                                          const HudTitleAttribute& titleAttrib, bool newLine);
  static bool SetBarProgress(int32_t titleID, int32_t bloodIndex, float progress);
  static void AddHudNumber(engine::GameObject* tf, int32_t nType, bool haveNumber, int32_t nNumber, bool bShowHead,
                           bool bShowAdd, bool bShowSub);
  static void AddHudNumberStr(engine::GameObject* tf, int32_t nType, const std::string& numberStr, bool bShowAdd,
                              bool bShowSub, bool bShowHead);
};

}  // namespace emberlyn
