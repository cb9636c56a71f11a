/*
 * Routes each call, keyed by title id, to the title that HUDTitleRender holds for it, and passes
 * floating numbers on to HUDNumberRender. Pushes, bar updates and visibility changes look the id
 * up first, and an unknown id ends as false, -1 or no action. The three pushes share PushSegment,
 * which opens and closes a row around the segment. Init has to come first, because it stores the
 * template paths before it asks for the settings.
 */
#include "hud/HUDSystem.h"

#include <stdexcept>

#include "atlas/CAtlasMng.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "engine/core/Log.h"
#include "engine/font/Font.h"
#include "hud/HUDTitleRender.h"
#include "hud/UIAssetLoader.h"

namespace emberlyn {

namespace {

// The row rule: a newLine push resets the pending row's size, appends, and places the row.
template <class Push>
auto PushSegment(HUDTitleInfo* t, bool newLine, Push push) {
  // A push with newLine false skips both row calls, so its segment just waits in the pending row
  // until a later newLine push places it.
  if (newLine) t->BeginTitle();
  // The result is held until EndTitle has run, since the row can only be placed once its last
  // segment is in.
  auto r = push();
  if (newLine) t->EndTitle();
  return r;
}

}  // namespace

// A bad path is only logged and the start goes on, so Init returns normally even when neither
// template loads.
void HUDSystem::Init(const std::string& settingTemplatePath, const std::string& fontTemplatePath) {
  UIAssetLoader::SettingTemplatePath = settingTemplatePath;
  UIAssetLoader::FontTemplatePath = fontTemplatePath;
  // A wrong path shows much later as numbers or texts that never appear: say so now.
  if (const std::string why = UIAssetLoader::TemplateProblem(settingTemplatePath, "HudAniSetting"); !why.empty())
    engine::Debug::LogError("HUDSystem.Init: the HUD settings \"" + settingTemplatePath + "\" " + why +
                            "; no title styles or number kinds");
  if (const std::string why = UIAssetLoader::TemplateProblem(fontTemplatePath, "UIFont"); !why.empty())
    engine::Debug::LogError("HUDSystem.Init: the HUD font \"" + fontTemplatePath + "\" " + why +
                            "; texts cannot be pushed");
  if (CAtlasMng* mng = CAtlasMng::instance()) mng->AutoInit();
  HudSetting::Instance();
  HUDMesh::OnEnterGame();
}

void HUDSystem::Dispose() { HUDMesh::OnLeaveGame(); }

int32_t HUDSystem::CreateTitle(engine::GameObject* trans, float offsetY) {
  return HUDTitleRender::Instance().RegisterTitle(trans, offsetY, false);
}

void HUDSystem::DestroyTitle(int32_t titleID) { HUDTitleRender::Instance().ReleaseTitle(titleID); }

void HUDSystem::SwitchTitle(int32_t titleID, bool show) {
  if (HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(titleID)) t->ShowTitle(show);
}

bool HUDSystem::PushTextIntoTitle(int32_t titleID, const std::string& text, const HudTitleAttribute& titleAttrib,
                                  bool newLine) {
  HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(titleID);
  if (!t) return false;
  // An unknown id has already returned false, so it never reaches this throw. Checking before
  // PushSegment also means a missing font cannot leave a row begun but not ended.
  if (!HUDTitleBase::GetHUDTitleFont())
    throw std::runtime_error("HUDSystem.PushTextIntoTitle: the HUD font cannot be loaded from \"" +
                             UIAssetLoader::FontTemplatePath + "\"");
  const HudTitleAttribute attr = titleAttrib;
  return PushSegment(t, newLine, [&] {
    t->PushText(text, attr);
    return true;
  });
}

bool HUDSystem::PushIconIntoTitle(int32_t titleID, const std::string& spriteName, const HudTitleAttribute& titleAttrib,
                                  bool newLine) {
  HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(titleID);
  if (!t) return false;
  const HudTitleAttribute attr = titleAttrib;
  return PushSegment(t, newLine, [&] {
    // The result tells only that the title exists: true is returned whatever PushIcon made of the
    // sprite name.
    t->PushIcon(spriteName, attr, "HUDSystem.PushIconIntoTitle");
    return true;
  });
}

int32_t HUDSystem::PushProgressBarIntoTitle(int32_t titleID, int32_t bgWidth, int32_t bgHeight,
                                            const std::string& bgSpriteName, int32_t progressWidth,
                                            int32_t progressHeight, const std::string& progressSpriteName,
                                            const HudTitleAttribute& titleAttrib, bool newLine) {
  HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(titleID);
  if (!t) return -1;
  const HudTitleAttribute attr = titleAttrib;
  return PushSegment(t, newLine, [&] {
    return t->PushBlood(bgWidth, bgHeight, bgSpriteName, progressWidth, progressHeight, progressSpriteName, attr,
                        "HUDSystem.PushProgressBarIntoTitle");
  });
}

// False covers both an unknown title and a value that SetBloodProgress refuses, so callers cannot
// tell the two apart.
bool HUDSystem::SetBarProgress(int32_t titleID, int32_t bloodIndex, float progress) {
  HUDTitleInfo* t = HUDTitleRender::Instance().GetTitle(titleID);
  if (!t) return false;
  return t->SetBloodProgress(bloodIndex, progress);
}

void HUDSystem::AddHudNumber(engine::GameObject* tf, int32_t nType, bool haveNumber, int32_t nNumber, bool bShowHead,
                             bool bShowAdd, bool bShowSub) {
  HUDNumberRender::Instance().AddHudNumber(tf, nType, haveNumber, nNumber, bShowHead, bShowAdd, bShowSub);
}

// The flags end with bShowHead here but start with it in AddHudNumber. All three are bool, so a
// mixed-up order still compiles.
void HUDSystem::AddHudNumberStr(engine::GameObject* tf, int32_t nType, const std::string& numberStr, bool bShowAdd,
                                bool bShowSub, bool bShowHead) {
  std::u16string text;
  // Code points of 0x10000 and above do not fit one char16_t and are dropped: "+12" gives three
  // units, while U+1F600 gives none.
  for (char32_t c : engine::DecodeUtf8(numberStr))
    if (c < 0x10000) text.push_back(static_cast<char16_t>(c));
  HUDNumberRender::Instance().AddHudNumberStr(tf, nType, text, bShowAdd, bShowSub, bShowHead);
}

}  // namespace emberlyn
