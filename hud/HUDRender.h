#pragma once
// A mesh group: one HUDMesh per atlas id plus one font mesh. Rebuilds its dirty meshes, tracks
// which meshes are drawn now and records their draws into a command buffer, atlas meshes first
// and the font mesh last.
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/BetterList.h"
#include "engine/render/CommandBuffer.h"
#include "hud/HUDMesh.h"

namespace emberlyn {

class HUDRender {
 public:
  HUDRender() = default;
  ~HUDRender();
  HUDRender(const HUDRender&) = delete;
  HUDRender& operator=(const HUDRender&) = delete;

  HUDMesh* QueryMesh(int32_t nAtlasID);
  HUDMesh* FontMesh();
  void FillMesh();
  void RenderTo(engine::CommandBuffer* cmdBuffer);
  void FastClearVertex();
  void Release();
  void OnChangeFont(UIFont* uiFont);
  void OnCacelRender() { m_bMeshDirty = false; }

  bool meshSetChanged() const { return m_bMeshDirty; }
  const BetterList<HUDMesh*>& drawnMeshes() const { return m_ValidList; }
  const BetterList<HUDMesh*>& allMeshes() const { return m_MeshList; }

 private:
  BetterList<HUDMesh*> m_MeshList;
  BetterList<HUDMesh*> m_ValidList;
  HUDMesh* m_MeshFont = nullptr;
  HUDMesh* m_curFontMesh = nullptr;
  bool m_bMeshDirty = false;
  std::vector<std::unique_ptr<HUDMesh>> m_owned;
};

}  // namespace emberlyn
