#pragma once
// Floating numbers (damage, healing, experience, money ...) over world objects: a row of digit
// sprites with an optional head image and sign, animated by the three curves of its number kind
// and removed after its life time. All numbers share one mesh group and one command buffer on the
// HUD camera; the renderer sits in the scheduler's late list while numbers are shown and leaves it
// after 5 seconds without any.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "containers/BetterList.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDRender.h"
#include "hud/HUDVertex.h"
#include "hud/HudSetting.h"

namespace emberlyn {

class UIFont;

enum class HUDNumberRenderType : int32_t {
  HUD_SHOW_EXP_ADD = 0,
  HUD_SHOW_LIFE_EXP = 1,
  HUD_SHOW_MONEY_ADD = 2,
  HUD_SHOW_XINFA = 3,
  HUD_SHOW_HP_HURT = 4,
  HUD_SHOW_COMMON_ATTACK = 5,
  HUD_SHOW_CT_ATTACKED = 6,
  HUD_SHOW_CT_ATTACK = 7,
  HUD_SHOW_ABSORB = 8,
  HUB_SHOW_DODGE = 9,
  HUD_SHOW_RECOVER_HP = 10,
  HUD_SHOW_PET_ATTACK = 11,
};

// The sprite ids of one number kind (0 for a sprite the atlases do not know).
class HUDSprtieSetting {
 public:
  int32_t m_nHeadID = 0;
  int32_t m_nAddID = 0;
  int32_t m_nSubID = 0;
  int32_t m_NumberID[10] = {};
  std::map<char16_t, int32_t> m_spriteMap;
  bool m_bConfigured = false;  // the settings name this kind (the table has gaps between kinds)
};

class HUDNumberEntry {
 public:
  void MakeLeft() {}
  void MakeCenter();
  void MakeRight();

  engine::Handle<engine::GameObject> m_tf;
  HUDNumberEntry* m_pNext = nullptr;
  int32_t m_nType = 0;
  engine::Vector3 m_vPos;
  engine::Vector2 m_vScreenPos;
  engine::Vector2 m_vInitOffset;
  engine::Vector2 m_vMove;
  float m_fAniScale = 1;
  float m_fScale = 1;
  float m_fAlpha = 1;
  BetterList<HUDVertex*> m_aSprite;
  int32_t m_nWidth = 0, m_nHeight = 0;
  int32_t m_nSpriteGap = 0;
  float m_fStartTime = 0;
  bool m_bStop = false;

 private:
  void ShiftX(float shift);
};

class HUDNumberRender {
 public:
  static HUDNumberRender& Instance();
  static bool HasInstance();
  static void ReleaseInstance();

  void AddHudNumber(engine::GameObject* tf, int32_t nType, bool haveNumber, int32_t nNumber, bool bShowHead,
                    bool bShowAdd, bool bShowSub);
  void AddHudNumberStr(engine::GameObject* tf, int32_t nType, const std::u16string& numberStr, bool bShowAdd,
                       bool bShowSub, bool bShowHead);
  void UpdateLogic(float delta);
  void OnLeaveGame();
  // Numbers are sprites only; a font mesh of the group (quads without an atlas) follows the font.
  void OnAllFontChanged(UIFont* uiFont) { m_MeshRender.OnChangeFont(uiFont); }
  void CleanCurrentNumber();
  void OnOpenUI();
  void OnCloseUI();
  void OnStartScreenDark(float fTime);
  void OnEndScreenDark();
  void OnBeginMovie();
  void OnEndMovie();
  void InitHUDSetting(const HudSetting& hudSetting);
  static void ApplySetting(const HudAniSetting& hudSetting);
  HUDNumberEntry* QueryHudNumber(int32_t nType);
  void ReleaseHudNumber(HUDNumberEntry* entry);

  // Tests: the live entries, newest first.
  std::vector<HUDNumberEntry*> liveEntries() const;
  engine::CommandBuffer* commandBuffer() const { return s_cmdBuffer.get(); }
  const HUDRender& meshRender() const { return m_MeshRender; }

  bool m_bInit = false;
  bool m_bAddUpdateLogic = false;
  bool m_bKeep1280x720 = true;
  bool m_bAddCommandBuffer = false;
  float m_fLastUpdateLogicTime = 0;
  std::vector<HudAnimAttibute> m_aTtribute;
  HUDNumberEntry* m_aInvalid = nullptr;
  std::vector<HUDSprtieSetting> m_Settings;
  float m_fDurationTime = 2;
  HUDNumberEntry* m_ValidList = nullptr;
  BetterList<int32_t> m_tempNumb;
  HUDRender m_MeshRender;
  bool m_bMeshDirty = false;
  bool m_bCaleScreenScale = false;
  float m_fScreenScaleX = 1, m_fScreenScaleY = 1;
  bool m_bOpenUI = false, m_bOldOpenUI = false;
  bool m_bStartDark = false, m_bStartMovie = false, m_bOldStartDark = false;
  float m_fStartDarkTime = 0, m_fDarkTime = 0;
  engine::Handle<engine::Camera> m_oldCamera;
  engine::Handle<engine::Camera> m_renderCamera;
  engine::Handle<engine::CommandBuffer> s_cmdBuffer;

 private:
  HUDNumberRender() = default;
  ~HUDNumberRender();
  friend struct std::default_delete<HUDNumberRender>;

  bool Hidden() const { return m_bOpenUI || m_bStartDark || m_bStartMovie; }
  // The kind error, and once per kind a line that says why.
  void LogKind(int32_t nType);
  std::set<int32_t> m_ReportedKinds;
  void InitHUD();
  // Steps shared by both adds: the entry placed and on the screen, or null.
  HUDNumberEntry* BeginNumber(engine::GameObject* tf, int32_t nType);
  void PushSprite(HUDNumberEntry* entry, int32_t nSpriteID);
  void FinishNumber(HUDNumberEntry* entry);
  void CaleScreenScale();
  void CaleDistScale(HUDNumberEntry* entry, engine::Vector3 vCameraPos);
  void PlayAnimation(HUDNumberEntry* entry, bool first);
  void ResetEntry(HUDNumberEntry* entry);
  void ReleaseQuads(HUDNumberEntry* entry);
  void EraseAll();
  void FillMeshRender();
  void DetachBuffer();
  void OnIdle();
};

}  // namespace emberlyn
