#pragma once
// The HUD test scene: PlayerMng puts four immediate-mode buttons on the screen and spawns cube
// actors; each Player builds a full head title from the HUD settings and shows damage and
// experience numbers. Lets the HUD be seen without scripts.
//
// The titles are built only once the atlas configuration is read and the settings made after it,
// so their sprites resolve; until then the actors wait.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "containers/BetterList.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "hud/HUDTitleInfo.h"
#include "hud/HudTestButtons.h"

namespace emberlyn {

class Player : public engine::Component {
 public:
  void Start() override;
  void Update() override;

  void RefreshTitle();
  void ShowHurt(int32_t nHurtHp);
  void ShowExp(int32_t nExp);
  void OnDestory();
  float GetHeadNameOffsetY() const { return 0.5f; }
  float curHpBarValue() const { return m_fBloodPos; }
  HUDBloodType GetBloodType() const { return m_nBloodType; }

  bool m_bMain = false;
  int32_t m_nID = 0;
  int32_t m_nTitleIns = 0;
  HUDBloodType m_nBloodType = HUDBloodType::Blood_Red;
  float m_fBloodPos = 1;
  std::string m_szName;
};

class PlayerMng : public engine::Component, public HudTestButtons {
 public:
  // The HUD assets this scene reads (the demo's by default).
  std::string m_szSettingPath = "Assets/ArtAssets/HudAssets/Setting/HudSetting.objtpl";
  std::string m_szFontPath = "Assets/ArtAssets/HudAssets/Font/HudFont.objtpl";

  void Start() override;
  void Update() override;
  void OnGUI() override;

  void OnDestory();
  void AddPlayer();
  void DelPlayer();
  void ShowHurt();
  void ShowExp() {}
  void TestList();
  static engine::Vector3 RandomPos();
  // True once the atlas configuration was read and the settings made after it.
  static bool HudReady();

  std::map<int32_t, engine::Handle<Player>> m_Players;
  int32_t m_nID = 0;
  int32_t m_nMainID = 0;
  bool m_bShowHurt = false;
  float m_fLastShowTime = 0;
  BetterList<int32_t> mIndics;
  int32_t m_nHurtRounds = 0;  // damage rounds shown (tests)
};

}  // namespace emberlyn
