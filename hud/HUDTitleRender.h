#pragma once
// The head-title renderer: owns every title, keeps them on their objects and draws them through
// one command buffer on the HUD camera. It is the HUD's late-update driver: once per frame it
// notices camera movement, sets the screen and number scales, moves the titles, sorts them far to
// near, refills the meshes that changed and re-records its buffer only when the set of drawn
// meshes changed. It also drives the talk bubbles.
//
// Titles are kept in two batchers: the static one holds the main title and titles still for more
// than a second, the dynamic one the others, so a moving title dirties only the dynamic meshes.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "containers/BetterList.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDRender.h"
#include "hud/HUDTitleInfo.h"

namespace emberlyn {

class UIFont;
class HudAniSetting;

// 1 / (scaleMin * t + scaleMax * (1 - t)), t the distance's place in the near .. far band clamped
// to 0 .. 1. A band of zero width counts everything at or past its end as far; a zero blend gives 1.
float HudDistanceScale(float dist, float nearDist, float farDist, float scaleMin, float scaleMax);

class HUDTitleBatcher {
 public:
  explicit HUDTitleBatcher(bool bStatic = false) : m_bStatic(bStatic) {}
  HUDTitleBatcher(const HUDTitleBatcher&) = delete;
  HUDTitleBatcher& operator=(const HUDTitleBatcher&) = delete;

  void PushTitle(HUDTitleInfo* title);
  void SwitchPushTitle(HUDTitleInfo* title);
  void EraseTitle(HUDTitleInfo* title);
  void InitTitleHUDMesh(HUDTitleInfo* title);
  void UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos);
  void CompareTitleByDist();
  void PrepareRebuild();
  void OnAllFontChanged(UIFont* uiFont);

  BetterList<HUDTitleInfo*> m_ValidTitles;
  HUDRender m_MeshRender;
  bool m_bNeedSort = false;
  bool m_bTitleMove = false;
  bool m_bStatic = false;
  bool m_bRebuildMesh = false;
  bool m_bHaveNullTitle = false;
  int32_t m_nSortVeresion = 0;
  int32_t m_nMaxSortCount = 0;  // most titles one sort moved to another slot

 private:
  using SortKey = std::pair<float, HUDTitleInfo*>;
  std::vector<SortKey> m_SortKeys;  // kept between sorts
};

class HUDTitleRender {
 public:
  // The renderer, made on first use (and forgotten by the engine's reset).
  static HUDTitleRender& Instance();
  static bool HasInstance();
  // Drops the renderer with its titles (the engine's reset does this).
  static void ReleaseInstance();

  // Ids start at 1 and are never given again.
  int32_t RegisterTitle(engine::GameObject* tf, float fOffsetY, bool bIsMain);
  void ReleaseTitle(int32_t nTitleID);
  HUDTitleInfo* GetTitle(int32_t nTitleID);
  void SetMainPlayer(engine::GameObject* tfMain) { m_tfMain = tfMain; }
  // Puts the frame update in the scheduler's late list, once; it stays there. Done by the first
  // title and by the first talk bubble (bubbles are updated and drawn by this renderer).
  void JoinLateList();

  // The two update entries: whichever comes first in an engine frame runs the frame update.
  void UpdateLogic(float delta);
  void OnUpdateCameara();
  void BaseUpdateLogic(float delta);
  void CaleNumberScale(engine::Vector3 vCameraPos);
  void SwitchDynamieStatic();
  void FillMeshRender();
  void ReleaseCmmmandBuffer();

  void OnOpenUI();
  void OnCloseUI();
  void ShowAllTitle(bool bShowAllTitle);
  void OnStartScreenDark(float fTime);
  void OnEndScreenDark();
  void OnEndMovie();
  void OnEnterGame();
  void OnLeaveGame();
  void ApplySetting(const HudAniSetting& hudSetting);
  void OnAllFontChanged(engine::Font* font);

  const std::map<int32_t, std::unique_ptr<HUDTitleInfo>>& titles() const { return m_HudTitles; }
  engine::CommandBuffer* commandBuffer() const { return m_cmdBuffer.get(); }
  engine::Camera* renderCamera() const { return m_renderCameara.get(); }
  // Engine frames in which the frame update ran (tests).
  int32_t baseUpdates() const { return m_nBaseUpdates; }
  // Times the command buffer was recorded (tests).
  int32_t recordings() const { return m_nRecordings; }

  std::map<int32_t, std::unique_ptr<HUDTitleInfo>> m_HudTitles;
  BetterList<int32_t> m_DelayReleaseTitles;
  int32_t m_nHudID = 0;
  HUDTitleBatcher m_StaticBatcher{true};
  HUDTitleBatcher m_DynamicBatcher{false};
  bool m_bAddUpdate = false;
  engine::Vector3 m_vLastCameraPos;
  engine::Vector3 m_vLastEulerAngles;
  engine::Handle<engine::Camera> m_renderCameara;
  engine::Handle<engine::CommandBuffer> m_cmdBuffer;
  engine::Handle<engine::GameObject> m_tfMain;
  engine::Handle<engine::Camera> m_oldCamera;
  bool m_bHideAllTitle = false;
  float m_fLastCheckMoveTime = 0;
  bool m_bInitFontCallback = false;
  bool m_bOpenUI = false, m_bOldOpenUI = false;
  bool m_bStartDark = false, m_bOldStartDark = false;
  float m_fStartDarkTime = 0, m_fDarkTime = 0;
  // The once-per-frame guard holds engine frame numbers: the frame each entry last ran in, and
  // the frame the update last ran in.
  int32_t m_nUpdateVer = -1, m_nCameraUpdateVer = -1, m_nBaseUpdateVer = -1;
  bool m_bMeshDirty = false;

 private:
  HUDTitleRender() = default;
  bool RunOncePerFrame(int32_t& entryVer, float delta);
  int32_t m_nBaseUpdates = 0;
  int32_t m_nRecordings = 0;
};

}  // namespace emberlyn
