/*
 * Lays marked-up text out as wrapped quads over a nine-slice background, then moves, animates and
 * expires the resulting bubbles. HUDTalkRender::ShowTalk makes a bubble and sets its times and
 * screen position before HUDTalk::ShowTalk parses, measures and pushes the text. After that
 * UpdateLogic follows the target and empties bubbles whose time is up, while TryRenderTalk removes
 * them from the list and records the rest. The two are linked by m_bMeshDirty, which is raised
 * when a new recording is needed and lowered when one starts.
 */
#include "hud/HUDTalk.h"

#include <algorithm>

#include "atlas/CAtlasMng.h"
#include "engine/core/Engine.h"
#include "hud/HudSingleton.h"
#include "engine/core/Time.h"
#include "hud/HUDMesh.h"
#include "hud/HUDTextParse.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIFont.h"

namespace emberlyn {

namespace {

std::unique_ptr<HUDTalkRender>& Slot() { return HudSingleton<HUDTalkRender>::slot(); }

engine::Color32 ToColor32(engine::Color c) { return static_cast<engine::Color32>(c); }

// One unit of a bubble as laid out: the parser's unit with its measured size and place.
struct TalkUnit {
  HUDCharInfo unit;
  int32_t w = 0, h = 0, x = 0, y = 0, line = 0;
};

}  // namespace

// Runs before the members are destroyed, so the quads are given up while the mesh group and the
// animation timers still exist.
HUDTalk::~HUDTalk() { ReleaseTalk(); }

// An atlas id of 0 or less means the font mesh. The mesh is remembered in the quad so that
// UpdateGif can later take it out of the right one.
void HUDTalk::PutInMesh(HUDVertex* v) {
  HUDMesh* m = v->AtlasID <= 0 ? m_MeshRender.FontMesh() : m_MeshRender.QueryMesh(v->AtlasID);
  v->hudMesh = m;
  m->PushHUDVertex(v);
}

void HUDTalk::ShowTalk(const std::string& szTalk, int32_t nColorIndex) {
  const HudSetting& s = HudSetting::Instance();
  HudTitleAttribute attr;
  // An index outside the list falls back to the nearest end: with 3 styles, -1 picks the first and
  // 7 the last. Without any styles the default attribute stays.
  if (s.TalkTitle && !s.TalkTitle->empty())
    attr = (*s.TalkTitle)[std::clamp<size_t>(nColorIndex < 0 ? 0 : static_cast<size_t>(nColorIndex), 0,
                                             s.TalkTitle->size() - 1)];
  const int32_t width = s.m_nTalkWidth;
  const int32_t bk = s.m_nTalkBk;
  CAtlasMng* mng = CAtlasMng::instance();
  const UISpriteInfo* bkSprite = mng ? mng->GetSafeSpriteByID(bk) : nullptr;
  const int32_t bkAtlas = bkSprite ? bkSprite->m_nAtlasID : 0;

  HUDTextParse& parse = HUDTextParse::Instance();
  parse.ParseText(std::string_view(szTalk));
  UIFont* font = GetHUDTitleFont();
  // The text without its mark-up is kept because RebuildCharUV has to request the same glyphs
  // again after a font change.
  m_szTalk = parse.ValidText();
  if (font) font->PrepareQueryText(m_szTalk);
  const int32_t fontHeight = font ? font->GetFontHeight() : 0;
  m_HyperlinkNode.Clear();

  // Nine background quads; their size is known once the text is measured.
  for (int k = 0; k < 9; ++k) {
    // These must remain the first nine entries of m_aSprite: the fill and the two Offset calls
    // below tell background from text by index alone.
    HUDVertex* v = NewQuad(0, 0);
    v->SpriteID = bk;
    v->AtlasID = bkAtlas;
    v->Scale = 1;
    v->ch = 0;
    v->width = static_cast<int16_t>(width);
    v->height = 100;
    m_aSprite.Add(v);
  }

  // Measure and wrap. A text that wraps past the line table is cut at its last line.
  const int32_t maxLines = std::min<int32_t>(kMaxLines, static_cast<int32_t>(parse.LineHeight.size()));
  std::vector<TalkUnit> units;
  units.reserve(static_cast<size_t>(parse.m_SpriteCount));
  std::vector<int32_t> lineHeights;
  int32_t x = 0, y = 0, line = 0, lineH = fontHeight, maxW = 0;
  int32_t spaceW = -1;
  engine::CharacterInfo info;
  bool cut = false;
  for (int32_t i = 0; i < parse.m_SpriteCount && !cut; ++i) {
    TalkUnit u;
    u.unit = parse.Unit(i);
    const HUDCharInfo& c = u.unit;
    u.w = c.SpriteWidth;
    u.h = c.SpriteHeight;
    if (c.bChar) {
      if (c.ch == 32) {
        // A space is as wide as the letter o, measured at the first space and reused; -1 means not
        // measured yet.
        if (spaceW < 0) spaceW = font ? font->GetCharWidth(U'o') : 0;
        u.w = spaceW;
        u.h = fontHeight;
      } else if (font) {
        u.w = font->GetCharWidth(c.ch);
        u.h = font->GetCharacterInfo(c.ch, info) ? info.glyphHeight : 0;
      }
    } else if (c.CharType == UIFontUnitType::UnitType_Gif) {
      u.w = UISpriteGifManager::Instance().GetSpriteGifWidth(c.SpriteID);
      u.h = UISpriteGifManager::Instance().GetSpriteGifHeight(c.SpriteID);
    } else if (c.CharType == UIFontUnitType::UnitType_Icon) {
      if (const UISpriteInfo* sp = mng ? mng->GetSpriteByID(c.SpriteID) : nullptr) {
        // Adding 0.5 before the cast rounds to the nearest pixel, so 23.6 becomes 24. An icon
        // whose sprite is not found keeps the size the parser gave it.
        u.w = static_cast<int32_t>(sp->outer.width + 0.5f);
        u.h = static_cast<int32_t>(sp->outer.height + 0.5f);
      }
    }
    // A unit moves down when it would cross the right edge: at width 200, x 190 and a unit 16 wide
    // make 206, so it starts the next line. A line break unit does the same at any x.
    if (x + u.w > width || c.CharType == UIFontUnitType::UnitType_Enter) {
      if (line + 1 >= maxLines) {
        cut = true;
        break;
      }
      lineHeights.push_back(lineH);
      y += lineH + attr.LineGap;
      lineH = fontHeight;
      x = 0;
      ++line;
    }
    u.x = x;
    u.y = y;
    u.line = line;
    x += attr.CharGap + u.w;
    lineH = std::max(lineH, u.h);
    maxW = std::max(maxW, x);
    units.push_back(u);
  }
  // The last line is never closed inside the loop, not even when the text is cut, so its height is
  // added here. That makes one height per line, which the lookups by line below rely on.
  lineHeights.push_back(lineH);
  m_nLines = line + 1;
  const int32_t total = y + lineH;
  for (int32_t l = 0; l < m_nLines; ++l)
    parse.LineHeight[static_cast<size_t>(l)] = static_cast<int16_t>(lineHeights[l]);

  // Push, the first line at the top.
  const engine::Color32 lu = ToColor32(attr.clrLeftUp), ld = ToColor32(attr.clrLeftDown),
                        ru = ToColor32(attr.clrRightUp), rd = ToColor32(attr.clrRightDown);
  const float ox = static_cast<float>(attr.OffsetX), oy = static_cast<float>(attr.OffsetY);
  for (TalkUnit& u : units) {
    // Turns the downward y into one that grows upwards. With heights 20 and 30 and a gap of 4, the
    // total is 54: the first line lands at 54 - 0 - 20 = 34 and the second at 54 - 24 - 30 = 0.
    u.y = total - u.y - lineHeights[static_cast<size_t>(u.line)];
    const HUDCharInfo& c = u.unit;
    const float fx = static_cast<float>(u.x), fy = static_cast<float>(u.y);
    if (c.bChar) {
      // A glyph the font cannot supply is left out, but the others do not close up, as its width
      // was already counted.
      if (!font || !font->GetCharacterInfo(c.ch, info)) continue;
      if (attr.Style == HudTitleAttribute::Effect::Shadow) {
        PushShadow(info, c.ch, fx, fy, attr.clrShadow, ox, oy);
      } else if (attr.Style == HudTitleAttribute::Effect::Outline) {
        // The outline is four shadow copies, one towards each corner: offsets of 1 and 1 give
        // (1,1), (1,-1), (-1,1) and (-1,-1). They are pushed ahead of the glyph itself.
        PushShadow(info, c.ch, fx, fy, attr.clrShadow, ox, oy);
        PushShadow(info, c.ch, fx, fy, attr.clrShadow, ox, -oy);
        PushShadow(info, c.ch, fx, fy, attr.clrShadow, -ox, oy);
        PushShadow(info, c.ch, fx, fy, attr.clrShadow, -ox, -oy);
      }
      // A colour from the mark-up replaces all four corner colours of the glyph, while its shadow
      // keeps the style's colour.
      if (c.bCustomColor)
        PushChar(info, c.ch, fx, fy, c.CustomColor, c.CustomColor, c.CustomColor, c.CustomColor);
      else
        PushChar(info, c.ch, fx, fy, lu, ld, ru, rd);
    } else if (c.CharType == UIFontUnitType::UnitType_Gif) {
      // Set for animated sprites, and UpdateLogic calls UpdateGif only for bubbles that have it.
      m_bHaveHyperlink = true;
      auto gif = std::make_unique<HUDGif>();
      gif->InitGif(c.SpriteID);
      HUDVertex* v = PushSprite(gif->GetSpriteID(), u.w, u.h, fx, fy);
      // The quad holds a bare pointer and m_gifs owns the timer. Each timer is allocated
      // separately, so growing the vector does not move it.
      v->hudGif = gif.get();
      m_gifs.push_back(std::move(gif));
      m_HyperlinkNode.Add(v);
    } else if (c.CharType == UIFontUnitType::UnitType_Icon) {
      PushSprite(c.SpriteID, u.w, u.h, fx, fy);
    }
  }

  // The background spans the text and its borders.
  const int32_t bw = s.TalkBorderWidth, bh = s.TalkBorderHeight;
  HUDTitleBase::SlicedFill(bk, maxW + 2 * bw, total + 2 * bh, 0, 1.0f);
  const int32_t half = maxW / 2;
  // Centres both parts on the anchor. With a text width of 120 and a border of 10, the background
  // is 140 wide and shifts by -70, the text by -60.
  Offset(0, 9, static_cast<float>(-half - bw), static_cast<float>(s.m_nTalkBkOffsetY - bh));
  Offset(9, m_aSprite.size, static_cast<float>(-half), 0);
  // Quads join their meshes last, once sizes and offsets are final. The hudMesh test keeps one
  // from being pushed twice.
  for (int32_t i = 0; i < m_aSprite.size; ++i)
    if (HUDVertex* v = m_aSprite.buffer[i]; v && !v->hudMesh) PutInMesh(v);
}

void HUDTalk::CheckPos(bool bCameraDirty, engine::Vector3 vCameraPos) {
  engine::GameObject* tf = m_tf.get();
  if (!tf) {
    // An end time of 0 makes a bubble without its target count as expired, so UpdateLogic clears
    // it in the same pass.
    m_fEndTime = 0;
    return;
  }
  const engine::Vector3 p = tf->position();
  const engine::Vector3 pos{p.x, p.y + m_fOffsetY, p.z};
  const float dx = pos.x - m_vPos.x, dy = pos.y - m_vPos.y, dz = pos.z - m_vPos.z;
  // The limit is a squared distance, so moves below 0.001 units are ignored unless the camera
  // changed.
  if (!bCameraDirty && dx * dx + dy * dy + dz * dz < 0.000001f) return;
  m_vPos = pos;
  CaleCameraScale(vCameraPos);
  if (engine::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    const engine::Vector3 sp = cam->WorldToScreenPoint(m_vPos);
    m_vScreenPos = {sp.x, sp.y};
    OnChangeScreenPos();
  }
}

void HUDTalk::UpdateGif(bool& bMeshDirth, float deltaTime) {
  CAtlasMng* mng = CAtlasMng::instance();
  for (int32_t i = 0; i < m_HyperlinkNode.size; ++i) {
    HUDVertex* v = m_HyperlinkNode.buffer[i];
    if (!v || !v->hudGif) continue;
    v->hudGif->Update(deltaTime);
    const int32_t id = v->hudGif->GetSpriteID();
    // A quad that is not in a mesh yet is moved once it is; the timer keeps running meanwhile.
    if (id == v->SpriteID || !v->hudMesh) continue;
    bMeshDirth = true;
    // The quad leaves its old mesh before its atlas id changes, as the next frame may live in
    // another atlas. Width and height are carried over, so the text around it is not laid out
    // again.
    v->hudMesh->EraseHUDVertex(v);
    const int32_t atlas = mng ? mng->GetAtlasIDBySpriteID(id) : 0;
    HUDMesh* m = atlas <= 0 ? m_MeshRender.FontMesh() : m_MeshRender.QueryMesh(atlas);
    v->hudMesh = m;
    m->PushHUDVertex(v);
    v->SpriteID = id;
    v->AtlasID = atlas;
    v->InitSprite(v->width, v->height);
    v->Scale = m_fScale;
  }
}

void HUDTalk::RebuildCharUV(UIFont* uiFont) {
  if (!uiFont) return;
  uiFont->PrepareQueryText(m_szTalk);
  engine::CharacterInfo info;
  for (int32_t i = m_aSprite.size - 1; i >= 0; --i) {
    HUDVertex* v = m_aSprite.buffer[i];
    // Only quads with atlas id 0 are treated as glyphs; sprites from an atlas keep their
    // coordinates when the font changes.
    if (!v || v->AtlasID != 0 || !uiFont->GetCharacterInfo(v->ch, info)) continue;
    v->RebuildCharUV(info);
    MarkDirty(v);
  }
  m_MeshRender.OnChangeFont(uiFont);
}

// The animated-sprite list names quads of this bubble only: once they are back in the free list
// (and perhaps someone else's), the list must not reach them.
void HUDTalk::ClearTalk() {
  ClearSprite();
  for (int32_t i = 0; i < m_HyperlinkNode.size; ++i) m_HyperlinkNode.buffer[i] = nullptr;
  m_HyperlinkNode.Clear();
  m_bHaveHyperlink = false;
  // The timers go last, after the quads that point to them have been given up.
  m_gifs.clear();
}

void HUDTalk::ReleaseTalk() {
  ClearTalk();
  m_MeshRender.Release();
}

// ---------------------------------------------------------------------------------------------

HUDTalkRender& HUDTalkRender::Instance() {
  // The constructor is private, so the singleton helper is handed a lambda that may call it.
  return HudSingleton<HUDTalkRender>::Get([] { return new HUDTalkRender(); });
}

bool HUDTalkRender::HasInstance() { return Slot() != nullptr; }

void HUDTalkRender::ReleaseInstance() { Slot().reset(); }

HUDTalk* HUDTalkRender::ShowTalk(engine::GameObject* tf, const std::string& szTalk, float fOffsetY, float fShowTime,
                                 int32_t nColorIndex) {
  // Empties any earlier bubble of the same object, so a new talk replaces the old one.
  EraseTalk(tf);
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  const HudSetting& s = HudSetting::Instance();
  // Times under one second mean the default from the settings: 0.5 is replaced, 3 is kept.
  if (fShowTime < 1) fShowTime = s.m_fTalkShowTime;
  auto talk = std::make_unique<HUDTalk>();
  const float now = engine::Time::time();
  talk->m_tf = tf;
  talk->m_vPos = tf ? tf->position() : engine::Vector3{};
  talk->m_fOffsetY = s.m_fTalkOffsetY + fOffsetY;
  talk->m_fStartTime = now;
  talk->m_fEndTime = now + fShowTime;
  if (camera) {
    engine::Vector3 p = talk->m_vPos;
    p.y += talk->m_fOffsetY;
    const engine::Vector3 sp = camera->WorldToScreenPoint(p);
    talk->m_vScreenPos = {sp.x, sp.y};
    talk->CaleCameraScale(camera->position());
  }
  talk->ShowTalk(szTalk, nColorIndex);
  m_TalkList.push_back(std::move(talk));
  m_bMeshDirty = true;
  HUDTitleRender::Instance().JoinLateList();
  return m_TalkList.back().get();
}

void HUDTalkRender::EraseTalk(engine::GameObject* tf) {
  for (auto& t : m_TalkList) {
    if (t->m_tf.get() != tf) continue;
    t->ClearTalk();
    // The bubble is only marked as over here; it stays in the list until TryRenderTalk removes it.
    t->m_fEndTime = 0;
    m_bMeshDirty = true;
  }
}

void HUDTalkRender::UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos) {
  const float now = engine::Time::time();
  for (size_t i = m_TalkList.size(); i-- > 0;) {
    HUDTalk* t = m_TalkList[i].get();
    t->CheckPos(bCameraDirty, vCameraPos);
    t->m_MeshRender.FillMesh();
    if (t->m_bHaveHyperlink) t->UpdateGif(m_bMeshDirty, engine::Time::deltaTime());
    if (now > t->m_fEndTime) {
      // A bubble that is already empty does not raise the flag again, so waiting for removal
      // causes no repeated recording.
      if (t->m_aSprite.size > 0) m_bMeshDirty = true;
      t->ClearTalk();
    }
  }
}

bool HUDTalkRender::TryRenderTalk(engine::CommandBuffer* cmdBuffer) {
  m_bMeshDirty = false;
  if (m_bHideAllTalk) return false;
  const float now = engine::Time::time();
  // Walking backwards lets erase shift the later entries without skipping one that is still to be
  // checked.
  for (size_t i = m_TalkList.size(); i-- > 0;) {
    if (now > m_TalkList[i]->m_fEndTime) {
      m_TalkList[i]->ReleaseTalk();
      m_TalkList.erase(m_TalkList.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (!cmdBuffer) return false;
  const size_t size = cmdBuffer->sizeInBytes();
  for (auto& t : m_TalkList) t->m_MeshRender.RenderTo(cmdBuffer);
  // Success is judged by growth of the buffer, so bubbles that record nothing give false.
  return cmdBuffer->sizeInBytes() > size;
}

void HUDTalkRender::OnAllFontChanged(UIFont* uiFont) {
  for (auto& t : m_TalkList) t->RebuildCharUV(uiFont);
  if (!m_TalkList.empty()) m_bMeshDirty = true;
}

}  // namespace emberlyn
