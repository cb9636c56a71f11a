#pragma once
// A batch of HUD quads that share one texture, drawn as one engine mesh with one material: one
// per sprite atlas ("Unlit/HUDSprite") or the HUD font's ("Unlit/HUDFont"). The vertex streams are
// rebuilt, in full, only when a quad changed. Vertex positions are the anchors' world positions;
// the second texture-coordinate stream carries each corner's scaled pixel offset, which the HUD
// shaders add to the projected anchor.
//
// Streams only grow, to exactly the size asked for; after a shrink the trailing quads collapse onto
// the last written vertex, so the index list is rebuilt only when the capacity changes. A rebuild
// writes the vertex streams straight into the engine mesh's storage (no copy; the engine mesh's
// vertex count is the capacity), gives it the anchors' box as its bounds, and sends the index list
// only when it changed.
#include <cstdint>
#include <memory>

#include "containers/BetterList.h"
#include "engine/core/Object.h"
#include "engine/font/Font.h"
#include "engine/math/Types.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "hud/HUDVertex.h"

namespace emberlyn {

class UIFont;

class HUDMesh {
 public:
  static constexpr const char* kSpriteShader = "Unlit/HUDSprite";
  static constexpr const char* kFontShader = "Unlit/HUDFont";
  static constexpr const char* kMeshName = "hud_mesh";
  static constexpr const char* kAlphaKeyword = "MAIN_ALPHA_ON";

  HUDMesh();
  ~HUDMesh();
  HUDMesh(const HUDMesh&) = delete;
  HUDMesh& operator=(const HUDMesh&) = delete;

  // The HUD camera, process-wide: found by tag between OnEnterGame and OnLeaveGame.
  static void OnEnterGame();
  static void OnLeaveGame();
  static engine::Camera* GetHUDMainCamera();

  void SetAtlasID(int32_t nAtlasID);
  int32_t AtlasID() const { return mAtlasID; }
  void QueryTexture();
  void ReleaseTexture();
  void OnLoadHudAtlas();
  static float GetReserveY();
  void SetFont(UIFont* font);
  void Release();
  void CleanAllVertex();
  void FastClearVertex();
  void PushHUDVertex(HUDVertex* v);
  void EraseHUDVertex(HUDVertex* v);
  void VertexDirty() { mDirty = true; }
  bool IsDirty() const { return mDirty; }
  int32_t SpriteNumb() const { return m_SpriteVertex.size; }
  int32_t OldSpriteNumb() const { return m_nOldSpriteNumb; }
  void UpdateLogic();
  void PushChar(engine::Vector3 vWorld, float fScreenX, float fScreenY, float fLocalX, float fLocalY, char16_t ch,
                engine::Color clrLeftUp, engine::Color clrLeftDown, engine::Color clrRightUp,
                engine::Color clrRightDown);

  engine::Mesh* mesh() const { return m_Mesh.get(); }
  engine::Material* material() const { return m_mat.get(); }
  bool holdsAtlasReference() const { return m_bQueryTexture; }
  const BetterList<HUDVertex*>& quads() const { return m_SpriteVertex; }
  const BetterList<int32_t>& indices() const { return mIndices; }

  // Process-wide camera and scale values (the title renderer writes the scales).
  static inline engine::Handle<engine::Camera> s_mainCamera;
  static inline bool s_bEnterGame = false;
  static inline float s_fCameraScale = 0.8f;
  static inline float s_fCameraScaleX = 0.8f;
  static inline float s_fCameraScaleY = 0.8f;
  static inline float s_fNumberScale = 1;

 private:
  void UpdateMesh();
  void FillVertex(const engine::Mesh::StreamWriter& out, int32_t capacity);
  void AdjustIndexs(int32_t nVertexCount);
  void MakeMaterial(const char* shader);
  static bool AlphaKeywordAllowed();
  void ApplyFontTexture();

  engine::Handle<engine::Mesh> m_Mesh;
  engine::Handle<engine::Material> m_mat;
  engine::Handle<UIFont> mFont;
  // Glyphs appended by PushChar; the rebuild writes the engine mesh's streams directly instead.
  BetterList<engine::Vector3> mVerts;
  BetterList<engine::Vector2> mOffset;
  BetterList<engine::Vector2> mUvs;
  BetterList<engine::Color32> mCols;
  BetterList<int32_t> mIndices;
  float m_Scale = 1;
  [[maybe_unused]] int32_t m_nVertexExt = 0;  // kept in the record's layout; nothing reads it
  int32_t m_nOldSpriteNumb = 0;
  engine::CharacterInfo m_tempCharInfo;
  BetterList<HUDVertex*> m_SpriteVertex;
  bool m_bQueryTexture = false;
  int32_t mAtlasID = 0;
  bool mDirty = false;
  bool mHaveNullVertex = false;
  engine::Bounds mAnchorBounds;  // box of the quads' anchors at the last fill
  // Atlas-loaded callbacks hold this weakly: a released or freed mesh is never reached by one.
  std::shared_ptr<char> m_callbackLife;
};

}  // namespace emberlyn
