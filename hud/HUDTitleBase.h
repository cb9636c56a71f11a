#pragma once
// Common base of head titles and talk bubbles: the world anchor, its screen point, the distance
// scale, and the quad pushers for glyphs, glyph shadows, sprites and nine-slice bars. Quads are
// kept in push order, which is also their draw order inside a mesh.
#include <cstdint>

#include "containers/BetterList.h"
#include "engine/core/Object.h"
#include "engine/font/Font.h"
#include "engine/math/Types.h"
#include "hud/HUDVertex.h"

namespace emberlyn {

class UIFont;

class HUDTitleBase {
 public:
  HUDTitleBase() = default;
  HUDTitleBase(const HUDTitleBase&) = delete;
  HUDTitleBase& operator=(const HUDTitleBase&) = delete;

  // The one HUD font (titles, bubbles and font meshes), loaded on first use; logs "LoadFont".
  // Whenever its glyph texture is repacked, titles, bubbles and the font meshes fetch their glyph
  // records again (OnHudFontRebuilt).
  static UIFont* GetHUDTitleFont();
  static void OnHudFontRebuilt(engine::Font& font);

  HUDVertex* PushChar(const engine::CharacterInfo& tempCharInfo, char16_t ch, float fx, float fy,
                      engine::Color32 clrLeftUp, engine::Color32 clrLeftDown, engine::Color32 clrRightUp,
                      engine::Color32 clrRightDown);
  HUDVertex* PushShadow(const engine::CharacterInfo& tempCharInfo, char16_t ch, float fx, float fy,
                        engine::Color32 clrShadow, float fMoveX, float fMoveY);
  HUDVertex* PushSprite(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, float fx, float fy);
  // Lays out quads nStart .. nStart + 8 as a nine-slice of the sprite filled to fBloodPos (0..1),
  // shortened from the right. Nothing when those quads do not exist or there is no sprite record.
  void SlicedFill(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, int32_t nStart, float fBloodPos);
  void Offset(int32_t nStart, int32_t nEnd, float fOffsetX, float fOffsetY);
  // Adds (fOffsetX, fOffsetY - the quad's height / 2) to each quad.
  void OffsetXY(int32_t nStart, int32_t nEnd, float fOffsetX, float fOffsetY);
  void AlignDown(int32_t nStart, int32_t nEnd, float fOffsetX, float fHeight);
  void CaleCameraScale(engine::Vector3 vCameraPos);
  void OnChangeScreenPos();
  void ClearSprite();
  void PrepareRebuildMesh();
  void SetScale(float fScale);

  const BetterList<HUDVertex*>& quads() const { return m_aSprite; }

  engine::Vector3 m_vPos;
  engine::Vector2 m_vScreenPos;
  float m_fScale = 1;
  float m_fOffsetY = 0;
  BetterList<HUDVertex*> m_aSprite;

  static inline engine::Handle<UIFont> s_pFont;
  // The engine font whose "texture rebuilt" notification reaches OnHudFontRebuilt.
  static inline engine::Handle<engine::Font> s_watchedFont;
  static inline int s_nWatchID = 0;

 protected:
  HUDVertex* NewQuad(float fx, float fy);
  void MarkDirty(HUDVertex* v) const;
  static void WatchFont(UIFont* font);
  template <class Shift>
  void ShiftQuads(int32_t nStart, int32_t nEnd, Shift shift);
};

}  // namespace emberlyn
