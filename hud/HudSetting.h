#pragma once
// The process-wide HUD settings: distance scales, title text styles by title type, the animation
// and sprites of every kind of floating number, bar and talk-bubble sprites and sizes. Built-in
// defaults, then the values of the HudAniSetting component of the HUD settings asset; sprite names
// become sprite ids when they are copied.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Types.h"

namespace engine {
struct ComponentData;
}

namespace emberlyn {

enum class HUDAlignType : int32_t { align_left = 0, align_center = 1, align_right = 2 };

// Title types: the index into HudSetting::TitleSets.
enum class HUDTilteType : int32_t {
  PlayerName = 0,
  PlayerPrestige = 1,
  PlayerCorp = 2,
  PlayerDesignation = 3,
  MonsterName = 4,
  ItemName = 5,
  PetName = 6,
  Blood = 7,
  PKFlag = 8,
  HeadIcon = 9,
  Tilte_Number = 10,  // the number of title types
};

// Number kinds are 0 .. kHudNumberKinds - 1 (the floating-number kinds).
inline constexpr int32_t kHudNumberKinds = 12;

// One text style.
struct HudTitleAttribute {
  enum class Effect : int32_t { None = 0, Shadow = 1, Outline = 2 };
  Effect Style = Effect::None;
  engine::Color32 clrShadow;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  engine::Color clrLeftUp;
  engine::Color clrLeftDown;
  engine::Color clrRightUp;
  engine::Color clrRightDown;
  int32_t CharGap = 0;
  int32_t LineGap = 0;
  int32_t Height = 0;
  HUDAlignType AlignType = HUDAlignType::align_left;
  int32_t LockMaxHeight = 0;
  int32_t SpriteReduceHeight = 0;
  int32_t SpriteOffsetY = 0;
  int32_t FontOffsetY = 0;
};

using HudTitleAttributeList = std::shared_ptr<std::vector<HudTitleAttribute>>;

// The styles of one title type, by colour index.
class HudTitleLabelSet {
 public:
  explicit HudTitleLabelSet(HudTitleAttributeList data) : m_pData(std::move(data)) {}
  explicit HudTitleLabelSet(const HudTitleAttribute& one)
      : m_pData(std::make_shared<std::vector<HudTitleAttribute>>(1, one)) {}
  // Below 0: the first style; at or past the end: the last; null for a set without styles.
  const HudTitleAttribute* GetTitle(int32_t nIndex) const;
  int32_t count() const { return m_pData ? static_cast<int32_t>(m_pData->size()) : 0; }

  HudTitleAttributeList m_pData;
};

// The animation of one number kind.
struct HudAnimAttibute {
  engine::AnimationCurve AlphaCurve;
  engine::AnimationCurve ScaleCurve;
  engine::AnimationCurve MoveCurve;
  float OffsetX = 0;
  float OffsetY = 0;
  float GapTime = 0;
  int32_t SpriteGap = 0;
  HUDAlignType AlignType = HUDAlignType::align_left;
  bool ScreenAlign = false;
  HUDAlignType ScreenAlignType = HUDAlignType::align_left;
};

// One number kind.
struct HUDNumberSetting {
  int32_t NumberType = 0;
  std::string Desc;
  std::string HeaderName;
  std::string NumberPrefix;
  std::u16string SpriteList;  // characters with a sprite of their own (prefix + character)
  HudAnimAttibute AnimAttibute;
};
using HUDNumberSettingPtr = std::shared_ptr<HUDNumberSetting>;

// The settings component on the HUD settings asset (template component type "HudAniSetting").
// Structured fields are JSON values in the asset (see FromData).
class HudAniSetting : public engine::Component {
 public:
  static constexpr const char* kTypeName = "HudAniSetting";

  float m_fDurationTime = 2;
  float m_fCalbackTime = 1;
  bool m_bKeep1280x720 = true;
  std::vector<HUDNumberSettingPtr> NumberSettings;
  HudAnimAttibute HurtAnimAttibute, CommonAnimAttibute, CtAnimAttibute, RecoverAnimAttibute, ExpAnimAttibute,
      LifeExpAnimAttibute, AbsorbAnimAttibute, DodgeAnimAttibute, MoneyAnimAttibute, XinfaAnimAttibute,
      CtedAnimAttibute, PetDemAnimAttibute;
  float m_fTitleScaleMin = 0.1f;
  float m_fTitleScaleMax = 0.8f;
  float m_fTitleOffsetY = 0.5f;
  float m_fNumberScaleMin = 0.8f;
  float m_fNumberScaleMax = 0.8f;
  float CameraNearDist = 6.5f;
  float CameraFarDist = 40;
  std::string m_szBloodBk, m_szBloodRed, m_szBloodGreen, m_szBloodBlue;
  int32_t m_nBloodBkWidth = 0, m_nBloodBkHeight = 0, m_nBloodWidth = 0, m_nBloodHeight = 0;
  float m_fTestBloodPos = 1;
  std::string TeamFlagSprite, PKFlagSprite, NpcMessionSprite;
  std::string MeridianNumbHeader;
  HudTitleAttribute PlayerCorp, ItemName, PetName, Blood, PKFlag, HeadIcon;
  HudTitleAttributeList PlayerTitle, PrestigeTitle, DesignationTitle, MonsterTitle;
  std::string m_szTalkBk;
  int32_t m_nTalkWidth = 300;
  int32_t TalkBorderWidth = 15;
  int32_t TalkBorderHeight = 20;
  int32_t m_nTalkBkOffsetY = -10;
  float m_fTalkShowTime = 5;
  float m_fTalkOffsetY = 0.2f;
  engine::Vector2 m_vTalkOffset{0, 0};
  HudTitleAttributeList TalkTitle;
  bool HideAllTitle = false;
  bool CopyFirst = false;
  bool bRefresh = false;

  // Reads the fields of a template component; a field that is missing or malformed keeps its
  // default (a malformed one is logged with its name).
  void FromData(const engine::ComponentData& data);
  // Makes templates able to build this component (idempotent).
  static void RegisterTemplateComponent();
};

class HudSetting {
 public:
  // The settings; made with the defaults and then Init() on first use.
  static HudSetting& Instance();
  static bool HasInstance();
  // Copies the component's values again when the settings exist.
  static void ApplySetting(const HudAniSetting& hudSetting);
  // Forgets the settings (the engine's reset does this, so every test world starts fresh).
  static void ReleaseInstance();

  void Init();
  void InitSetting(const HudAniSetting& component);

  // Checked reads. A title type outside 0 .. 9 or a number kind outside 0 .. kHudNumberKinds - 1
  // is refused with an error log (null).
  const HudTitleLabelSet* GetTitleSet(int32_t titleType) const;
  const HudTitleAttribute* GetTitleAttribute(int32_t titleType, int32_t colorIndex) const;
  const HudAnimAttibute* GetNumberAttribute(int32_t kind) const;
  const HUDNumberSetting* GetNumberSetting(int32_t kind) const;

  float m_fDurationTime = 2;
  float m_fCalbackTime = 1;
  bool m_bKeep1280x720 = true;
  float m_fTitleScaleMin = 0.1f, m_fTitleScaleMax = 0.8f;
  float m_fNumberScaleMin = 0.8f, m_fNumberScaleMax = 0.8f;
  float CameraNearDist = 6.5f, CameraFarDist = 40;
  float m_fTitleOffsetY = 0.5f;
  int32_t m_nBloodBk = 0, m_nBloodRed = 0, m_nBloodGreen = 0, m_nBloodBlue = 0;
  int32_t m_nBloodBkWidth = 0, m_nBloodBkHeight = 0, m_nBloodWidth = 0, m_nBloodHeight = 0;
  float m_fTestBloodPos = 1;
  int32_t m_nTeamFlagPic = 0, m_nPKFlagPic = 0, m_nNpcMissionPic = 0;
  std::array<int32_t, 10> MeridianPic{};
  // By kind, one slot for every kind; a kind the asset does not name keeps the default animation.
  std::vector<HudAnimAttibute> NumberAttibute = std::vector<HudAnimAttibute>(kHudNumberKinds);
  std::array<std::shared_ptr<HudTitleLabelSet>, 10> TitleSets;
  std::map<int32_t, HUDNumberSettingPtr> NumberSettingMap;
  int32_t m_nTalkBk = 0;
  int32_t m_nTalkWidth = 300, TalkBorderWidth = 15, TalkBorderHeight = 20, m_nTalkBkOffsetY = -10;
  float m_fTalkShowTime = 5, m_fTalkOffsetY = 0.2f;
  engine::Vector2 m_vTalkOffset{0, 0};
  HudTitleAttributeList TalkTitle;
  bool HideAllTitle = false;
};

}  // namespace emberlyn
