#pragma once
// Talk bubbles: a short wrapped multi-line text over a world object on a nine-slice background,
// shown for a limited time, able to hold icons and animated sprites. Each bubble has its own mesh
// group, so showing or expiring one rebuilds only its meshes. The title renderer updates the
// bubbles in its late update and records them into its command buffer after the titles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atlas/UISpriteGif.h"
#include "containers/BetterList.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDRender.h"
#include "hud/HUDTitleBase.h"

namespace emberlyn {

class HUDTalk : public HUDTitleBase {
 public:
  // Lines a bubble can hold (the mark-up parser's line-height table); text past them is cut.
  static constexpr int32_t kMaxLines = 100;

  HUDTalk() = default;
  ~HUDTalk();

  void ShowTalk(const std::string& szTalk, int32_t nColorIndex);
  void CheckPos(bool bCameraDirty, engine::Vector3 vCameraPos);
  void UpdateGif(bool& bMeshDirth, float deltaTime);
  void RebuildCharUV(UIFont* uiFont);
  // Drops the quads (and the animated sprites among them); the mesh group stays.
  void ClearTalk();
  void ReleaseTalk();
  void Render(engine::CommandBuffer* cmdBuffer) { m_MeshRender.RenderTo(cmdBuffer); }
  void FillMesh() { m_MeshRender.FillMesh(); }

  engine::Handle<engine::GameObject> m_tf;
  HUDRender m_MeshRender;
  BetterList<HUDVertex*> m_HyperlinkNode;
  float m_fStartTime = 0;
  float m_fEndTime = 0;
  std::string m_szTalk;
  bool m_bHaveHyperlink = false;
  int32_t m_nLines = 0;  // lines laid out (tests)

 private:
  void PutInMesh(HUDVertex* v);
  std::vector<std::unique_ptr<HUDGif>> m_gifs;  // the timers the animated-sprite quads point to
};

class HUDTalkRender {
 public:
  static HUDTalkRender& Instance();
  static bool HasInstance();
  static void ReleaseInstance();

  HUDTalk* ShowTalk(engine::GameObject* tf, const std::string& szTalk, float fOffsetY, float fShowTime,
                    int32_t nColorIndex);
  void EraseTalk(engine::GameObject* tf);
  void UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos);
  // Records the live bubbles; true when that added commands.
  bool TryRenderTalk(engine::CommandBuffer* cmdBuffer);
  void OnAllFontChanged(UIFont* uiFont);
  bool IsMeshDirty() const { return m_bMeshDirty; }
  bool IsHideAllTalk() const { return m_bHideAllTalk; }
  // Either takes effect at the renderer's next update (it records again).
  void HideAllTalk() { m_bHideAllTalk = m_bMeshDirty = true; }
  void ShowAllTalk() {
    m_bHideAllTalk = false;
    m_bMeshDirty = true;
  }

  std::vector<std::unique_ptr<HUDTalk>> m_TalkList;
  bool m_bMeshDirty = false;
  bool m_bHideAllTalk = false;

 private:
  HUDTalkRender() = default;
};

}  // namespace emberlyn
