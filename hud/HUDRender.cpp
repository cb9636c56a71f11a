/*
 * Keeps a pool of HUD meshes and the subset that is drawn now. QueryMesh and FontMesh put a mesh
 * into that subset, FillMesh rebuilds dirty ones and drops those left empty, and RenderTo records
 * the rest. m_bMeshDirty tells the caller that recorded draws are out of date.
 */
#include "hud/HUDRender.h"

#include "hud/HUDTitleBase.h"

namespace emberlyn {

HUDRender::~HUDRender() { Release(); }

HUDMesh* HUDRender::QueryMesh(int32_t nAtlasID) {
  for (int32_t i = m_ValidList.size - 1; i >= 0; --i)
    if (m_ValidList.buffer[i] && m_ValidList.buffer[i]->AtlasID() == nAtlasID) return m_ValidList.buffer[i];
  // An idle mesh for this atlas is taken back into use before a new one is made.
  for (int32_t i = m_MeshList.size - 1; i >= 0; --i) {
    HUDMesh* m = m_MeshList.buffer[i];
    if (m && m->AtlasID() == nAtlasID) {
      m_ValidList.Add(m);
      m->SetAtlasID(nAtlasID);
      m_bMeshDirty = true;
      return m;
    }
  }
  m_owned.push_back(std::make_unique<HUDMesh>());
  HUDMesh* m = m_owned.back().get();
  m->SetAtlasID(nAtlasID);
  m_MeshList.Add(m);
  m_ValidList.Add(m);
  m_bMeshDirty = true;
  return m;
}

HUDMesh* HUDRender::FontMesh() {
  if (m_curFontMesh) return m_curFontMesh;
  if (!m_MeshFont) {
    m_owned.push_back(std::make_unique<HUDMesh>());
    m_MeshFont = m_owned.back().get();
    m_MeshList.Add(m_MeshFont);
  }
  m_curFontMesh = m_MeshFont;
  m_ValidList.Add(m_MeshFont);
  m_bMeshDirty = true;
  m_MeshFont->SetFont(HUDTitleBase::GetHUDTitleFont());
  return m_MeshFont;
}

void HUDRender::FillMesh() {
  // Runs backwards so that RemoveAt does not make the loop skip a mesh.
  for (int32_t i = m_ValidList.size - 1; i >= 0; --i) {
    HUDMesh* m = m_ValidList.buffer[i];
    if (!m || !m->IsDirty()) continue;
    const int32_t oldNumb = m->OldSpriteNumb();
    m->UpdateLogic();
    const int32_t newNumb = m->SpriteNumb();
    // Only a change between empty and filled counts: 0 to 5 quads needs a new recording, 5 to 7
    // does not.
    if ((oldNumb == 0) != (newNumb == 0)) m_bMeshDirty = true;
    if (newNumb == 0) {
      m_ValidList.RemoveAt(i);
      // With the pointer cleared, the next FontMesh call adds the mesh to the drawn list again.
      if (m == m_MeshFont)
        m_curFontMesh = nullptr;
      else
        m->CleanAllVertex();
    }
  }
}

void HUDRender::RenderTo(engine::CommandBuffer* cmdBuffer) {
  m_bMeshDirty = false;
  if (!cmdBuffer || m_ValidList.size == 0) return;
  const engine::Matrix4x4 identity = engine::Matrix4x4::identity();
  // The first pass draws meshes with a nonzero atlas id, the second those with id 0, which puts
  // the font on top.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < m_ValidList.size; ++i) {
      HUDMesh* m = m_ValidList.buffer[i];
      if (!m || m->SpriteNumb() <= 0) continue;
      if ((pass == 0) != (m->AtlasID() != 0)) continue;
      cmdBuffer->DrawMesh(m->mesh(), identity, m->material());
    }
  }
}

// Meshes stay pooled for reuse. m_bMeshDirty is not set, so the caller must deal with its command
// buffer itself.
void HUDRender::FastClearVertex() {
  m_curFontMesh = nullptr;
  for (int32_t i = 0; i < m_ValidList.size; ++i)
    if (m_ValidList.buffer[i]) m_ValidList.buffer[i]->FastClearVertex();
  m_ValidList.Clear();
}

void HUDRender::Release() {
  for (int32_t i = 0; i < m_MeshList.size; ++i) {
    if (m_MeshList.buffer[i]) m_MeshList.buffer[i]->Release();
    m_MeshList.buffer[i] = nullptr;
  }
  m_MeshFont = nullptr;
  m_curFontMesh = nullptr;
  m_MeshList.Clear();
  m_ValidList.Clear();
  // Comes last because the other lists and font pointers only borrow these meshes.
  m_owned.clear();
}

void HUDRender::OnChangeFont(UIFont* uiFont) {
  if (m_MeshFont) m_MeshFont->SetFont(uiFont);
}

}  // namespace emberlyn
