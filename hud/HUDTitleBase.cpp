/*
 * Keeps the list of quads a title or bubble draws, and the one HUD font together with its rebuild
 * notice. The push methods take a quad from HUDVertex, stamp it with the current anchor and scale
 * and append it without a mesh; later calls address quads by index range. The shift methods add to
 * a quad's Offset, while a new anchor is stored in the members first and copied to the quads by
 * OnChangeScreenPos. Both mark the meshes of the quads they touch as dirty.
 */
#include "hud/HUDTitleBase.h"

#include <algorithm>
#include <cmath>

#include "atlas/CAtlasMng.h"
#include "engine/core/Log.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTalk.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "engine/core/Engine.h"

namespace emberlyn {

namespace {
int32_t Round(float v) { return static_cast<int32_t>(v + 0.5f); }
}  // namespace

// A failed load is tried again at the next call, and null can come back. The watch is renewed each
// time, so a changed dynamic font is noticed here.
UIFont* HUDTitleBase::GetHUDTitleFont() {
  if (!s_pFont) {
    engine::Debug::Log("LoadFont");
    s_pFont = UIAssetLoader::LoadFont();
  }
  UIFont* font = s_pFont.get();
  WatchFont(font);
  return font;
}

void HUDTitleBase::WatchFont(UIFont* font) {
  engine::Font* df = font ? font->dynamicFont() : nullptr;
  // A null font with an id left over goes on, so that the stale id is cleared.
  if (df == s_watchedFont.get() && (df || s_nWatchID == 0)) return;
  if (engine::Font* old = s_watchedFont.get()) old->RemoveTextureRebuiltListener(s_nWatchID);
  s_watchedFont.reset();
  s_nWatchID = 0;
  if (!df) return;
  s_watchedFont = df;
  s_nWatchID = df->AddTextureRebuiltListener([](engine::Font& f) { OnHudFontRebuilt(f); });
}

void HUDTitleBase::OnHudFontRebuilt(engine::Font& font) {
  // Refreshing asks the font for glyphs again, which may repack it once more (glyphs dropped at
  // the size limit): the nested notice only asks the running refresh for another pass.
  static bool running = false, again = false;
  if (running) {
    again = true;
    return;
  }
  UIFont* ui = s_pFont.get();
  if (!ui || ui->dynamicFont() != &font) return;
  running = true;
  const engine::Handle<engine::Font> alive(&font);
  // Four passes at most: a font too small for its glyphs could repack at every refresh and never
  // settle. The handle ends the loop once it is empty.
  for (int pass = 0; pass < 4 && alive; ++pass) {
    again = false;
    // The title renderer refreshes the bubbles too; without it there may still be bubbles.
    if (HUDTitleRender::HasInstance()) {
      HUDTitleRender::Instance().OnAllFontChanged(&font);
    } else if (HUDTalkRender::HasInstance()) {
      HUDTalkRender::Instance().OnAllFontChanged(ui);
    }
    if (HUDNumberRender::HasInstance()) HUDNumberRender::Instance().OnAllFontChanged(ui);
    if (!again) break;
  }
  running = false;
}

void HUDTitleBase::MarkDirty(HUDVertex* v) const {
  if (v && v->hudMesh) v->hudMesh->VertexDirty();
}

// Fields not set here keep what the reused quad held, so the caller fills them. With no mesh yet,
// MarkDirty passes the quad over.
HUDVertex* HUDTitleBase::NewQuad(float fx, float fy) {
  HUDVertex* v = HUDVertex::QueryVertex();
  v->WorldPos = m_vPos;
  v->ScreenPos = m_vScreenPos;
  v->Offset = {fx, fy};
  v->Move = {0, 0};
  v->hudMesh = nullptr;
  return v;
}

HUDVertex* HUDTitleBase::PushChar(const engine::CharacterInfo& info, char16_t ch, float fx, float fy,
                                  engine::Color32 clrLeftUp, engine::Color32 clrLeftDown, engine::Color32 clrRightUp,
                                  engine::Color32 clrRightDown) {
  HUDVertex* v = NewQuad(fx, fy);
  v->ch = ch;
  v->SpriteID = 0;
  v->clrLU = clrLeftUp;
  v->clrLD = clrLeftDown;
  v->clrRU = clrRightUp;
  v->clrRD = clrRightDown;
  v->InitChar(info);
  v->Scale = m_fScale;
  m_aSprite.Add(v);
  return v;
}

// The displacement goes into Move and not Offset, so later alignment shifts carry shadow and glyph
// alike. Push it before its glyph to have it drawn beneath.
HUDVertex* HUDTitleBase::PushShadow(const engine::CharacterInfo& info, char16_t ch, float fx, float fy,
                                    engine::Color32 clrShadow, float fMoveX, float fMoveY) {
  HUDVertex* v = PushChar(info, ch, fx, fy, clrShadow, clrShadow, clrShadow, clrShadow);
  v->Move = {fMoveX, fMoveY};
  return v;
}

HUDVertex* HUDTitleBase::PushSprite(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, float fx, float fy) {
  HUDVertex* v = NewQuad(fx, fy);
  v->SpriteID = nSpriteID;
  // A reused quad must not show its old geometry when the sprite cannot be found.
  v->width = v->height = 0;
  v->vecRU = v->vecRD = v->vecLD = v->vecLU = {0, 0};
  v->InitSprite(nWidth, nHeight);
  v->Scale = m_fScale;
  m_aSprite.Add(v);
  return v;
}

// With a sprite 30 wide, side borders of 10 and nWidth 100, a fill of 0.5 gives columns of 10, 30
// and 10. At 0.1 the borders no longer fit into 10, so they shrink to 3 and 7 with no middle.
void HUDTitleBase::SlicedFill(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, int32_t nStart, float fBloodPos) {
  CAtlasMng* mng = CAtlasMng::instance();
  const UISpriteInfo* sprite = mng ? mng->GetSafeSpriteByID(nSpriteID) : nullptr;
  if (!sprite || nStart < 0 || nStart + 9 > m_aSprite.size || !std::isfinite(fBloodPos)) return;
  engine::Rect O = sprite->outer, I = sprite->inner;
  // Border sizes are measured before the rectangles may turn into texture coordinates below;
  // afterwards they would no longer be pixels.
  int32_t L = Round(I.xMin() - O.xMin());
  int32_t R = Round(O.xMax() - I.xMax());
  int32_t T = Round(I.yMin() - O.yMin());
  int32_t B = Round(O.yMax() - I.yMax());
  const int32_t SW = Round(O.width), SH = Round(O.height);
  const int32_t FW = Round(std::clamp(fBloodPos, 0.0f, 1.0f) * static_cast<float>(nWidth));
  if (SW >= 1 && L + R > FW) {
    L = L * FW / SW;
    R = FW - L;
  }
  const int32_t M = FW - L - R;
  int32_t midH;
  if (SH >= 1 && T + B > nHeight) {
    T = T * nHeight / SH;
    B = nHeight - T;
    midH = 0;
  } else {
    midH = nHeight - T - B;
  }
  if (const UITexAtlas* atlas = mng->GetAtlasByID(sprite->m_nAtlasID);
      atlas && atlas->coordinates() == UITexAtlas::Coordinates::Pixels) {
    O = HUDVertex::ConvertToTexCoords(O, atlas->texWidth(), atlas->texHeight());
    I = HUDVertex::ConvertToTexCoords(I, atlas->texWidth(), atlas->texHeight());
  }
  const float U[4] = {O.xMin(), I.xMin(), I.xMax(), O.xMax()};
  const float V[4] = {O.yMin(), I.yMin(), I.yMax(), O.yMax()};
  const int32_t colW[3] = {L, M, R}, colX[3] = {0, L, L + M};
  const int32_t rowH[3] = {B, midH, T}, rowY[3] = {0, B, B + midH};
  for (int k = 0; k < 9; ++k) {
    // Columns run fastest and rows start at y 0: k = 5 is the right column of the middle row.
    const int c = k % 3, r = k / 3;
    HUDVertex* v = m_aSprite.buffer[nStart + k];
    if (!v) continue;
    v->SlicedFill(colW[c], rowH[r], static_cast<float>(colX[c]), static_cast<float>(rowY[r]), U[c], V[r], U[c + 1],
                  V[r + 1]);
    v->Scale = m_fScale;
  }
}

template <class Shift>
void HUDTitleBase::ShiftQuads(int32_t nStart, int32_t nEnd, Shift shift) {
  // The range is half-open and cut to the list. Shifts add up, so aligning the same quads twice
  // moves them twice.
  for (int32_t i = std::max(nStart, 0); i < std::min(nEnd, m_aSprite.size); ++i) {
    HUDVertex* v = m_aSprite.buffer[i];
    if (!v) continue;
    v->Offset = v->Offset + shift(*v);
    MarkDirty(v);
  }
}

void HUDTitleBase::Offset(int32_t nStart, int32_t nEnd, float fOffsetX, float fOffsetY) {
  ShiftQuads(nStart, nEnd, [&](const HUDVertex&) { return engine::Vector2{fOffsetX, fOffsetY}; });
}

// A quad 20 high with fOffsetY 15 moves by 5, so quads that start at y 0 get their middles on one
// line whatever their height.
void HUDTitleBase::OffsetXY(int32_t nStart, int32_t nEnd, float fOffsetX, float fOffsetY) {
  ShiftQuads(nStart, nEnd, [&](const HUDVertex& v) { return engine::Vector2{fOffsetX, fOffsetY - v.height * 0.5f}; });
}

void HUDTitleBase::AlignDown(int32_t nStart, int32_t nEnd, float fOffsetX, float fHeight) {
  ShiftQuads(nStart, nEnd, [&](const HUDVertex& v) { return engine::Vector2{fOffsetX, fHeight - v.height}; });
}

// Reads m_vPos, so set that first; the result is only stored. With m_fTitleScaleMax 1 and
// m_fTitleScaleMin 0.5 the scale is 1 at the near distance and 2 at the far one, as the blend is
// inverted.
void HUDTitleBase::CaleCameraScale(engine::Vector3 vCameraPos) {
  const HudSetting& s = HudSetting::Instance();
  const engine::Vector3 d{m_vPos.x - vCameraPos.x, m_vPos.y - vCameraPos.y, m_vPos.z - vCameraPos.z};
  const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float range = s.CameraFarDist - s.CameraNearDist;
  // Equal distances would divide by zero, so the scale then jumps at the far distance.
  float t = range != 0 ? (dist - s.CameraNearDist) / range : (dist >= s.CameraFarDist ? 1.0f : 0.0f);
  t = std::clamp(t, 0.0f, 1.0f);
  const float denom = s.m_fTitleScaleMin * t + s.m_fTitleScaleMax * (1 - t);
  m_fScale = denom != 0 ? 1 / denom : 1;
}

void HUDTitleBase::OnChangeScreenPos() {
  HUDMesh* marked = nullptr;  // a title's quads mostly share a few meshes: mark each once in a row
  for (int32_t i = 0; i < m_aSprite.size; ++i) {
    HUDVertex* v = m_aSprite.buffer[i];
    if (!v) continue;
    v->ScreenPos = m_vScreenPos;
    v->Scale = m_fScale;
    v->WorldPos = m_vPos;
    if (v->hudMesh && v->hudMesh != marked) {
      marked = v->hudMesh;
      marked->VertexDirty();
    }
  }
}

void HUDTitleBase::ClearSprite() {
  for (int32_t i = m_aSprite.size - 1; i >= 0; --i) {
    HUDVertex* v = m_aSprite.buffer[i];
    if (!v) continue;
    // Leave the mesh before the release: a mesh must not go on pointing at a quad that can be
    // handed out again.
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
    HUDVertex::ReleaseVertex(v);
    m_aSprite.buffer[i] = nullptr;
  }
  m_aSprite.Clear();
}

// Drops the mesh pointers without telling the meshes, unlike ClearSprite; the quads stay in the
// list.
void HUDTitleBase::PrepareRebuildMesh() {
  for (int32_t i = 0; i < m_aSprite.size; ++i)
    if (m_aSprite.buffer[i]) m_aSprite.buffer[i]->hudMesh = nullptr;
}

// m_fScale is left alone, so the next OnChangeScreenPos puts the title's own scale back.
void HUDTitleBase::SetScale(float fScale) {
  for (int32_t i = 0; i < m_aSprite.size; ++i) {
    if (HUDVertex* v = m_aSprite.buffer[i]) {
      v->Scale = fScale;
      MarkDirty(v);
    }
  }
}

namespace {
// Only the font handle is dropped; the next GetHUDTitleFont loads again and lets WatchFont sort
// out the listener.
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Hud, "HUDTitleBase",
                                       [] { HUDTitleBase::s_pFont.reset(); });
}  // namespace

}  // namespace emberlyn
