#pragma once
// One head title: segments (text, icon or bar) grouped into rows, centred on the anchor's screen
// point; the first row sits lowest and each later row above it. Filled by the title facade or the
// test scene, batched and drawn by the title renderer; the per-frame position update keeps it on
// its object.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "hud/HUDTitleBase.h"
#include "hud/HudSetting.h"

namespace emberlyn {

class HUDTitleBatcher;

enum class HUDBloodType : int32_t { Blood_None = 0, Blood_Red = 1, Blood_Green = 2, Blood_Blue = 3 };

// One segment and the quads it produced: m_aSprite[m_nStart] .. m_aSprite[m_nEnd - 1].
struct HUDTilteLine {
  std::string m_szText;       // as pushed, mark-up included; "" for icons and bars
  std::string m_szValidText;  // the visible text of a text segment
  float m_fWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nSpriteID = 0;  // the icon, or the bar's fill
  int32_t m_nStart = 0;
  int32_t m_nEnd = 0;
  int32_t m_nLine = 0;
  HudTitleAttribute titleInfo;
  bool m_bBlood = false;  // a bar with its background and nine fill quads
};

class HUDTitleInfo : public HUDTitleBase {
 public:
  HUDTitleInfo() = default;

  void ShowTitle(bool bShow);
  void BeginTitle();
  void EndTitle();
  void PushText(const std::string& szText, const HudTitleAttribute& titleAttrib);
  // The style of the settings' title type and colour index; a title type out of range (or one
  // without styles) is refused with an error and pushes nothing.
  void PushTitle(const std::string& szText, int32_t titleType, int32_t nColorIndex);
  // usedBy names the caller in the line logged for an unknown sprite name.
  void PushIcon(const std::string& spriteName, const HudTitleAttribute& titleAttrib,
                std::string_view usedBy = "PushIcon");
  void PushIcon(int32_t titleType, int32_t nSpriteID);
  // Returns the new bar's segment index.
  int32_t PushBlood(int32_t bgWidth, int32_t bgHeight, const std::string& bgSpriteName, int32_t progressWidth,
                    int32_t progressHeight, const std::string& progressSpriteName, const HudTitleAttribute& titleAttrib,
                    std::string_view usedBy = "PushBlood");
  void PushBlood(HUDBloodType nType, float fBloodPos);
  void PushSliceTitle(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, float fx, float fy, float fBloodPos);
  // Re-fills the bar of a segment; an index that names no bar does nothing.
  // Non-finite progress is refused (false) and changes nothing.
  bool SetBloodProgress(int32_t bloodIndex, float progress);
  void SetBloodPos(float fBloodPos);
  HUDBloodType GetBloodType() const { return m_nBloodType; }
  void Align();
  // The per-frame position update. Answers whether the title counts as moved (its batcher then
  // sets its move flag).
  bool ApplyMove(bool bCameraDirty, engine::Vector3 vCameraPos);
  void EraseSpriteFromMesh();
  void RebuildCharUV(engine::CharacterInfo& tempCharInfo);
  void RebuildFontUI();
  void OnScale() { m_bDirty = true; }
  void SetOffsetY(float fOffsetY);
  void Clear();
  void OnRelease();
  void RebuildForEditor();

  engine::Handle<engine::GameObject> m_tf;
  float m_fDistToCamera = 0;
  bool m_bInitHUDMesh = false;
  bool m_bNeedHide = false;
  bool m_bDirty = false;
  // The anchor or its screen point is not finite (a broken transform): the title is kept out of
  // the meshes until the anchor is sound again.
  bool m_bBadAnchor = false;
  bool m_bIsMain = false;
  std::vector<HUDTilteLine> m_TitleLine;
  int32_t m_nTitleNumb = 0;
  float m_fLineOffsetY = 0;
  float m_fCurLineHeight = 0;
  float m_fCurLineWidth = 0;
  int32_t m_nStartLineIndex = 0;
  int32_t m_nBloodIndex = 0;
  int32_t m_nBloodSpriteID = 0;
  HUDBloodType m_nBloodType = HUDBloodType::Blood_None;
  int32_t m_nLines = 0;
  int32_t m_nMeridianIndex = 0;
  int32_t m_nMeridianNumb = 0;
  HUDTitleBatcher* m_pBatcher = nullptr;
  int32_t m_nBatcherIndex = 0;
  float m_fLastMoveTime = 0;
  int32_t m_nTitleID = 0;

 private:
  void ResetLayout(bool keepBloodType);
  void BeforePush();
  void PushIconSegment(int32_t id, const HudTitleAttribute& attr);
  // A new segment over the quads from `start` to the current end.
  HUDTilteLine& AddSegment(int32_t start, float width, int32_t height, int32_t spriteID, const HudTitleAttribute& attr);
  // A background quad centred on a nine-slice fill; returns the segment index.
  int32_t PushBar(int32_t bgID, int32_t bgWidth, int32_t bgHeight, int32_t fillID, int32_t width, int32_t height,
                  float fBloodPos, const HudTitleAttribute& attr);
  void AddRowHeight(float h, const HudTitleAttribute& attr);
};

}  // namespace emberlyn
