#pragma once
// One HUD quad: four corner offsets in pixels (y up, origin at the anchor's screen point), their
// texture coordinates and colours, and the world anchor it hangs on. Quads are recycled through one
// process-wide free list and never destroyed.
//
// Corner names: vecRU is the right edge at the lower y, vecRD the right edge at the upper y, vecLD
// the left edge at the upper y, vecLU the left edge at the lower y (the names come from a y-down
// frame). The mesh pairs corner k with uv and colour as: 0 vecRU/uvRU/clrRD, 1 vecRD/uvRD/clrRU,
// 2 vecLD/uvLD/clrLU, 3 vecLU/uvLU/clrLD, so the colour named "up" lands on the upper corner.
#include <cstdint>

#include "engine/font/Font.h"
#include "engine/math/Types.h"

namespace emberlyn {

class HUDMesh;
class HUDGif;

class HUDVertex {
 public:
  HUDVertex* m_pNext = nullptr;  // while in the free list
  int32_t m_nID = 0;             // given when the object was made; kept across reuse
  engine::Vector2 vecRU, vecRD, vecLD, vecLU;
  engine::Vector2 uvRD, uvRU, uvLU, uvLD;
  engine::Color32 clrRD, clrRU, clrLU, clrLD;
  engine::Vector3 WorldPos;
  engine::Vector2 ScreenPos;
  engine::Vector2 Offset;
  engine::Vector2 Move;
  float Scale = 1;
  int32_t SpriteID = 0;
  int32_t AtlasID = 0;  // 0 for glyphs and the default sprite, -1 while a sprite lookup failed
  char16_t ch = 0;
  int16_t width = 0;
  int16_t height = 0;
  HUDMesh* hudMesh = nullptr;
  int32_t m_hudVertexIndex = 0;  // slot hint in hudMesh's quad list
  HUDGif* hudGif = nullptr;

  int32_t ID() const { return m_nID; }

  // The head of the free list, or a new quad with the next id. A reused quad keeps its fields.
  static HUDVertex* QueryVertex();
  // Back to the free list. The caller has taken the quad out of its mesh first.
  static void ReleaseVertex(HUDVertex* p);
  static int32_t FreeCount() { return s_nInvalidCount; }
  static int32_t LastID() { return s_nVertexID; }
  // Back to no quad made (a fresh world): ids start over. Quads still held somewhere stay valid.
  static void ResetPool();

  // Shows sprite SpriteID; sizes <= 0 take the sprite's own size rounded to whole pixels.
  void InitSprite(int32_t nWidth, int32_t nHeight);
  // Shows one glyph; colours, ch, offsets and position are the caller's.
  void InitChar(const engine::CharacterInfo& chInfo);
  void RebuildCharUV(const engine::CharacterInfo& chInfo);
  // One nine-slice piece: the quad spans (fOffsetX, fOffsetY) .. (+nWidth, +nHeight).
  void SlicedFill(int32_t nWidth, int32_t nHeight, float fOffsetX, float fOffsetY, float uvL, float uvT, float uvR,
                  float uvB);

  // A pixel rectangle of an atlas (y counted down from the image top) as texture coordinates
  // (v up); returned unchanged when either size is 0.
  static engine::Rect ConvertToTexCoords(engine::Rect rect, int32_t width, int32_t height);
  static int32_t GetCharWidth(const engine::CharacterInfo& chInfo);

 private:
  static inline HUDVertex* s_InvalidList = nullptr;
  static inline int32_t s_nInvalidCount = 0;
  static inline int32_t s_nVertexID = 0;
};

}  // namespace emberlyn
