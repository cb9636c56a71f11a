/*
 * Builds a head title from lines of segments, where a segment is a range of quads in the base
 * class's list plus its style. A line is opened with BeginTitle, filled by the push methods and
 * closed with EndTitle, whose Align moves the segments into place and advances to the next line.
 * ApplyMove then makes the finished title follow its object, refreshing position, scale and camera
 * distance. m_bInitHUDMesh tells whether the quads sit in meshes; pushing more or hiding the title
 * takes them out.
 */
#include "hud/HUDTitleInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "atlas/CAtlasMng.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "hud/HUDMesh.h"
#include "hud/HUDTextParse.h"
#include "hud/HudAssets.h"
#include "hud/UIFont.h"

namespace emberlyn {

namespace {
engine::Color32 ToColor32(engine::Color c) { return static_cast<engine::Color32>(c); }
}  // namespace

// Only the bookkeeping is reset. Segments hold indices into m_aSprite, so the callers empty that
// list first.
void HUDTitleInfo::ResetLayout(bool keepBloodType) {
  m_nTitleNumb = 0;
  m_fLineOffsetY = 0;
  m_fCurLineHeight = 0;
  m_fCurLineWidth = 0;
  m_nStartLineIndex = 0;
  m_nBloodIndex = 0;
  m_nBloodSpriteID = 0;
  m_nLines = 0;
  m_nMeridianIndex = 0;
  m_nMeridianNumb = 0;
  if (!keepBloodType) m_nBloodType = HUDBloodType::Blood_None;
  m_TitleLine.clear();
}

// Quads pushed after the title went into its meshes would never reach them: take the title out
// of its meshes (marking them dirty) so the batcher puts every quad back at its next update.
void HUDTitleInfo::BeforePush() {
  if (m_bInitHUDMesh) EraseSpriteFromMesh();
}

// LockMaxHeight works as a lower limit: at 30 a height of 20 counts as 30 and one of 40 stays. The
// row takes its tallest part.
void HUDTitleInfo::AddRowHeight(float h, const HudTitleAttribute& attr) {
  if (attr.LockMaxHeight >= 1 && h < attr.LockMaxHeight) h = static_cast<float>(attr.LockMaxHeight);
  m_fCurLineHeight = std::max(m_fCurLineHeight, h);
}

// Call it after the segment's quads are pushed, as the end is the present size of the list. The
// reference lasts until the next segment is added.
HUDTilteLine& HUDTitleInfo::AddSegment(int32_t start, float width, int32_t height, int32_t spriteID,
                                       const HudTitleAttribute& attr) {
  HUDTilteLine& seg = m_TitleLine.emplace_back();
  seg.m_fWidth = width;
  seg.m_nHeight = height;
  seg.m_nStart = start;
  seg.m_nEnd = m_aSprite.size;
  seg.m_nSpriteID = spriteID;
  seg.titleInfo = attr;
  return seg;
}

int32_t HUDTitleInfo::PushBar(int32_t bgID, int32_t bgWidth, int32_t bgHeight, int32_t fillID, int32_t width,
                              int32_t height, float fBloodPos, const HudTitleAttribute& attr) {
  BeforePush();
  const int32_t start = m_aSprite.size;
  PushSprite(bgID, bgWidth, bgHeight, (width - bgWidth) * 0.5f, 0);  // centred on the fill
  PushSliceTitle(fillID, width, height, 0, 0, fBloodPos);
  HUDTilteLine& seg = AddSegment(start, static_cast<float>(width), height, fillID, attr);
  // One background quad and nine fill quads make ten. Without a fill sprite there are fewer, and
  // the flag stays off so that SetBloodProgress and SetBloodPos leave the segment alone.
  seg.m_bBlood = seg.m_nEnd - seg.m_nStart == 10;
  // The bar replaces the line's size so far instead of taking the larger one.
  m_fCurLineHeight = static_cast<float>(height);
  m_fCurLineWidth = static_cast<float>(width);
  m_nBloodIndex = m_nTitleNumb;
  ++m_nTitleNumb;
  return m_nBloodIndex;
}

void HUDTitleInfo::ShowTitle(bool bShow) {
  // The flag is the reverse of bShow, so unequal values mean the title is already in that state.
  // Showing again only clears the flag; the quads are not put back here.
  if (m_bNeedHide != bShow) return;  // no change
  m_bNeedHide = !bShow;
  if (!bShow) EraseSpriteFromMesh();
}

void HUDTitleInfo::BeginTitle() {
  m_fCurLineHeight = 0;
  m_fCurLineWidth = 0;
}

void HUDTitleInfo::EndTitle() {
  ++m_nLines;
  Align();
}

void HUDTitleInfo::PushText(const std::string& szText, const HudTitleAttribute& attr) {
  BeforePush();
  UIFont* font = GetHUDTitleFont();
  HUDTextParse& parse = HUDTextParse::Instance();
  // The parser is shared and its results last until the next ParseText, so nothing in the loop
  // below may parse another text.
  parse.ParseText(std::string_view(szText));
  const std::string plain = parse.ValidText();
  if (font) font->PrepareQueryText(plain);
  const int32_t start = m_aSprite.size;
  float segHeight = font ? static_cast<float>(font->GetFontHeight()) : 0.0f;
  float fx = 0;
  const engine::Color32 lu = ToColor32(attr.clrLeftUp), ld = ToColor32(attr.clrLeftDown),
                        ru = ToColor32(attr.clrRightUp), rd = ToColor32(attr.clrRightDown);
  const engine::Color32 shadow = attr.clrShadow;
  engine::CharacterInfo info;
  for (int32_t i = 0; i < parse.m_SpriteCount; ++i) {
    const HUDCharInfo& u = parse.Unit(i);
    if (u.bChar) {
      if (!font || !font->GetCharacterInfo(u.ch, info)) continue;  // a glyph the font cannot give
      // Splits the difference to attr.Height evenly: a glyph 20 high against a Height of 16 moves
      // by 2.
      const float fy = static_cast<float>(attr.FontOffsetY + (info.glyphHeight - attr.Height) / 2);
      // Shadows go first so the glyph covers them. An outline is four copies: offsets of 1 and 1
      // put them at (1,1), (1,-1), (-1,1) and (-1,-1); another style uses the first alone.
      if (attr.Style != HudTitleAttribute::Effect::None) {
        const float ox = static_cast<float>(attr.OffsetX), oy = static_cast<float>(attr.OffsetY);
        PushShadow(info, u.ch, fx, fy, shadow, ox, oy);
        if (attr.Style == HudTitleAttribute::Effect::Outline) {
          PushShadow(info, u.ch, fx, fy, shadow, ox, -oy);
          PushShadow(info, u.ch, fx, fy, shadow, -ox, oy);
          PushShadow(info, u.ch, fx, fy, shadow, -ox, -oy);
        }
      }
      HUDVertex* v = u.bCustomColor
                         ? PushChar(info, u.ch, fx, fy, u.CustomColor, u.CustomColor, u.CustomColor, u.CustomColor)
                         : PushChar(info, u.ch, fx, fy, lu, ld, ru, rd);
      // A glyph that draws nothing (a space) still takes its advance.
      const bool drawn = info.glyphWidth > 0 && info.glyphHeight > 0;
      fx += (drawn ? v->width : info.advance) + attr.CharGap;
    } else if (u.CharType == UIFontUnitType::UnitType_Icon) {
      HUDVertex* v = PushSprite(u.SpriteID, u.SpriteWidth, u.SpriteHeight, fx, static_cast<float>(attr.SpriteOffsetY));
      segHeight = std::max(segHeight, static_cast<float>(v->height - attr.SpriteReduceHeight));
      fx += v->width + attr.CharGap;
    }
    // Animated sprites, spaces and line breaks add nothing: a title segment is one line.
  }
  // Takes off the gap after the last unit: two glyphs of width 10 with CharGap 2 leave fx at 24
  // and a width of 22.
  HUDTilteLine& seg = AddSegment(start, fx - attr.CharGap, static_cast<int32_t>(segHeight), 0, attr);
  seg.m_szText = szText;
  seg.m_szValidText = plain;
  seg.m_nLine = m_nLines;
  // Among texts and icons only a centred one sets the line width, which Align uses to place left
  // and right segments around it; the last one pushed counts.
  if (attr.AlignType == HUDAlignType::align_center) m_fCurLineWidth = seg.m_fWidth;
  AddRowHeight(segHeight, attr);
  ++m_nTitleNumb;
}

void HUDTitleInfo::PushTitle(const std::string& szText, int32_t titleType, int32_t nColorIndex) {
  const HudTitleAttribute* attr = HudSetting::Instance().GetTitleAttribute(titleType, nColorIndex);
  if (!attr) {
    engine::Debug::LogError("HUDTitleInfo: no text style for title type " + std::to_string(titleType));
    return;
  }
  PushText(szText, *attr);
}

void HUDTitleInfo::PushIcon(const std::string& spriteName, const HudTitleAttribute& attr, std::string_view usedBy) {
  PushIconSegment(HudSpriteNameToID(spriteName, usedBy), attr);
}

void HUDTitleInfo::PushIcon(int32_t titleType, int32_t nSpriteID) {
  const HudTitleAttribute* attr = HudSetting::Instance().GetTitleAttribute(titleType, 0);
  if (!attr) {
    engine::Debug::LogError("HUDTitleInfo: no text style for title type " + std::to_string(titleType));
    return;
  }
  PushIconSegment(nSpriteID, *attr);
}

void HUDTitleInfo::PushIconSegment(int32_t id, const HudTitleAttribute& attr) {
  BeforePush();
  CAtlasMng* mng = CAtlasMng::instance();
  const UISpriteInfo* sprite = mng ? mng->GetSafeSpriteByID(id) : nullptr;
  const int32_t start = m_aSprite.size;
  int32_t w = 0, h = 0;
  // Without a sprite the segment is still added, with size 0 and no quads, so m_nTitleNumb keeps
  // matching m_TitleLine.
  if (sprite) {
    w = static_cast<int32_t>(sprite->outer.width);
    h = static_cast<int32_t>(sprite->outer.height);
    PushSprite(id, w, h, 0, static_cast<float>(attr.SpriteOffsetY));
  }
  AddSegment(start, static_cast<float>(w), h, id, attr).m_nLine = m_nLines;
  if (attr.AlignType == HUDAlignType::align_center) m_fCurLineWidth = static_cast<float>(w);
  AddRowHeight(static_cast<float>(h + attr.SpriteReduceHeight), attr);
  ++m_nTitleNumb;
}

int32_t HUDTitleInfo::PushBlood(int32_t bgWidth, int32_t bgHeight, const std::string& bgSpriteName,
                                int32_t progressWidth, int32_t progressHeight, const std::string& progressSpriteName,
                                const HudTitleAttribute& attr, std::string_view usedBy) {
  const std::string bgUse = std::string(usedBy) + ", background", fillUse = std::string(usedBy) + ", fill";
  // The answer is the segment index that SetBloodProgress takes.
  return PushBar(HudSpriteNameToID(bgSpriteName, bgUse), bgWidth, bgHeight,
                 HudSpriteNameToID(progressSpriteName, fillUse), progressWidth, progressHeight, 0,
                 attr);  // an empty bar
}

void HUDTitleInfo::PushBlood(HUDBloodType nType, float fBloodPos) {
  const HudSetting& s = HudSetting::Instance();
  const HudTitleAttribute* attr = s.GetTitleAttribute(static_cast<int32_t>(HUDTilteType::Blood), 0);
  switch (nType) {
    case HUDBloodType::Blood_Red:
      m_nBloodSpriteID = s.m_nBloodRed;
      break;
    case HUDBloodType::Blood_Blue:
      m_nBloodSpriteID = s.m_nBloodBlue;
      break;
    case HUDBloodType::Blood_Green:
      m_nBloodSpriteID = s.m_nBloodGreen;
      break;
    default:
      m_nBloodSpriteID = 0;
      break;
  }
  PushBar(s.m_nBloodBk, s.m_nBloodBkWidth, s.m_nBloodBkHeight, m_nBloodSpriteID, s.m_nBloodWidth, s.m_nBloodHeight,
          fBloodPos, attr ? *attr : HudTitleAttribute{});
  m_nBloodType = nType;
}

void HUDTitleInfo::PushSliceTitle(int32_t nSpriteID, int32_t nWidth, int32_t nHeight, float fx, float fy,
                                  float fBloodPos) {
  CAtlasMng* mng = CAtlasMng::instance();
  const UISpriteInfo* sprite = mng ? mng->GetSafeSpriteByID(nSpriteID) : nullptr;
  // No sprite, no quads: PushBar sees this in its count.
  if (!sprite) return;
  const int32_t first = m_aSprite.size;
  for (int k = 0; k < 9; ++k) {
    HUDVertex* v = NewQuad(fx, fy);
    v->SpriteID = nSpriteID;
    v->AtlasID = sprite->m_nAtlasID;
    v->Scale = m_fScale;
    v->ch = 0;
    v->width = static_cast<int16_t>(nWidth);
    v->height = static_cast<int16_t>(nHeight);
    m_aSprite.Add(v);
  }
  // Comes after the loop because SlicedFill refuses a range that runs past the list.
  SlicedFill(nSpriteID, nWidth, nHeight, first, fBloodPos);
}

// False only for a value that is not finite; an index or segment that has no bar is passed over
// with true. Finite values outside 0..1 are clamped in SlicedFill.
bool HUDTitleInfo::SetBloodProgress(int32_t bloodIndex, float progress) {
  if (!std::isfinite(progress)) return false;  // NaN passes any clamp
  if (bloodIndex < 0 || bloodIndex >= m_nTitleNumb) return true;
  const HUDTilteLine& seg = m_TitleLine[bloodIndex];
  if (!seg.m_bBlood) return true;  // a text or icon segment has no bar behind it
  // The + 1 steps over the background quad.
  SlicedFill(seg.m_nSpriteID, static_cast<int32_t>(std::floor(seg.m_fWidth)), seg.m_nHeight, seg.m_nStart + 1,
             progress);
  return true;
}

// Works on the bar pushed last, with the sprite and size of the HUDBloodType overload; a bar from
// the other overload is set through SetBloodProgress.
void HUDTitleInfo::SetBloodPos(float fBloodPos) {
  if (!std::isfinite(fBloodPos)) return;
  if (m_nBloodIndex < 0 || m_nBloodIndex >= m_nTitleNumb || !m_TitleLine[m_nBloodIndex].m_bBlood) return;
  const HudSetting& s = HudSetting::Instance();
  SlicedFill(m_nBloodSpriteID, s.m_nBloodWidth, s.m_nBloodHeight, m_TitleLine[m_nBloodIndex].m_nStart + 1, fBloodPos);
}

void HUDTitleInfo::Align() {
  // The middle of the line; OffsetXY takes half a quad's height off again. At offset 30 and height
  // 20 this is 40, so a quad 10 high moves by 35.
  const float baseY = m_fLineOffsetY + m_fCurLineHeight * 0.5f;
  int32_t gap = 0;
  for (int32_t i = m_nStartLineIndex; i < m_nTitleNumb; ++i) {
    const HUDTilteLine& seg = m_TitleLine[i];
    const HudTitleAttribute& a = seg.titleInfo;
    float x = 0;
    // With line width 100, CharGap 2 and segment width 20, left gives -72, centre -10 and right
    // 52.
    switch (a.AlignType) {
      case HUDAlignType::align_left:
        x = -m_fCurLineWidth * 0.5f - seg.m_fWidth - a.CharGap;
        break;
      case HUDAlignType::align_center:
        x = -seg.m_fWidth * 0.5f;
        break;
      case HUDAlignType::align_right:
        x = m_fCurLineWidth * 0.5f + a.CharGap;
        break;
    }
    OffsetXY(seg.m_nStart, seg.m_nEnd, x, baseY);
    gap = std::max(gap, a.LineGap);
  }
  // The next line starts after this line's height and its largest gap. Moving the start index
  // keeps a later Align from shifting these quads a second time.
  m_fLineOffsetY += m_fCurLineHeight + gap;
  m_nStartLineIndex = m_nTitleNumb;
}

// True is for a refresh that found the anchor moved or the title outside its meshes. One forced by
// the camera or m_bDirty answers false and leaves m_fLastMoveTime as it was.
bool HUDTitleInfo::ApplyMove(bool bCameraDirty, engine::Vector3 vCameraPos) {
  engine::GameObject* tf = m_tf.get();
  if (!tf) return false;
  const engine::Vector3 p = tf->position();
  // The offsets grow with the object: height 1, scale 2 and offsets adding up to 1.5 give 4.
  const float y = p.y + tf->localScale.y * (m_fOffsetY + HudSetting::Instance().m_fTitleOffsetY);
  const engine::Vector3 pos{p.x, y, p.z};
  bool moved = false;
  if (!bCameraDirty && !m_bDirty) {
    const float dx = pos.x - m_vPos.x, dy = pos.y - m_vPos.y, dz = pos.z - m_vPos.z;
    if (m_bInitHUDMesh && dx * dx + dy * dy + dz * dz <= 0.00001f) return false;
    moved = true;
    m_fLastMoveTime = engine::Time::time();
  }
  m_bDirty = false;
  engine::Vector2 screen = m_vScreenPos;
  if (engine::Camera* cam = HUDMesh::GetHUDMainCamera()) {
    const engine::Vector3 s = cam->WorldToScreenPoint(pos);
    screen = {s.x, s.y};
  }
  const float dx = vCameraPos.x - pos.x, dy = vCameraPos.y - pos.y, dz = vCameraPos.z - pos.z;
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A NaN or infinity in one term makes the sum non-finite, so one test covers several numbers.
  // m_vPos and m_vScreenPos keep their last good values on this path.
  if (!std::isfinite(pos.x + pos.y + pos.z) || !std::isfinite(screen.x + screen.y) || !std::isfinite(dist)) {
    // Nothing sensible to draw: hide the quads rather than scatter them, and keep the sort sound.
    m_bBadAnchor = true;
    EraseSpriteFromMesh();
    m_fDistToCamera = std::numeric_limits<float>::max();
    return moved;
  }
  m_bBadAnchor = false;
  m_vPos = pos;
  m_vScreenPos = screen;
  // Makes the main title count as nearer: a distance of 12 becomes -988, while other titles never
  // go below zero.
  m_fDistToCamera = dist - (m_bIsMain ? 1000.0f : 0.0f);
  // Needs m_vPos from above, and OnChangeScreenPos then copies position and scale to the quads, so
  // the order matters.
  CaleCameraScale(vCameraPos);
  OnChangeScreenPos();
  return moved;
}

// The quads stay in m_aSprite and can go into meshes again, unlike after ClearSprite. The flag
// makes a second call do nothing.
void HUDTitleInfo::EraseSpriteFromMesh() {
  if (!m_bInitHUDMesh) return;
  m_bInitHUDMesh = false;
  for (int32_t i = m_aSprite.size - 1; i >= 0; --i) {
    HUDVertex* v = m_aSprite.buffer[i];
    if (!v) continue;
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
  }
}

void HUDTitleInfo::RebuildCharUV(engine::CharacterInfo& tempCharInfo) {
  if (m_aSprite.size == 0) return;
  UIFont* font = GetHUDTitleFont();
  if (!font) return;
  for (int32_t i = 0; i < m_nTitleNumb && i < static_cast<int32_t>(m_TitleLine.size()); ++i) {
    const HUDTilteLine& seg = m_TitleLine[i];
    if (seg.m_szValidText.empty()) continue;
    font->PrepareQueryText(seg.m_szValidText);
    for (int32_t q = seg.m_nStart; q < seg.m_nEnd && q < m_aSprite.size; ++q) {
      HUDVertex* v = m_aSprite.buffer[q];
      // Inline icons can share the range with glyphs; a quad with a non-zero atlas id is passed
      // over and keeps its geometry.
      if (!v || v->AtlasID != 0) continue;
      if (!font->GetCharacterInfo(v->ch, tempCharInfo)) continue;
      v->RebuildCharUV(tempCharInfo);
      MarkDirty(v);
    }
  }
}

void HUDTitleInfo::RebuildFontUI() {
  engine::CharacterInfo info;
  RebuildCharUV(info);
}

// Marks the title dirty so that the next ApplyMove does not stop at its distance test; a change of
// 0.0001 or less is stored without that.
void HUDTitleInfo::SetOffsetY(float fOffsetY) {
  if (std::fabs(m_fOffsetY - fOffsetY) > 0.0001f) m_bDirty = true;
  m_fOffsetY = fOffsetY;
}

// Keeps the followed object and the hidden and main flags, which OnRelease also resets.
// ClearSprite takes the quads out of their meshes itself, so the flag can simply be cleared.
void HUDTitleInfo::Clear() {
  ClearSprite();
  m_bInitHUDMesh = false;
  ResetLayout(false);
}

void HUDTitleInfo::OnRelease() {
  ClearSprite();
  m_bInitHUDMesh = false;
  m_bNeedHide = false;
  m_bIsMain = false;
  m_tf.reset();
  ResetLayout(false);
}

// Keeps m_nBloodType; nothing is pushed here, so the content has to be pushed again afterwards.
void HUDTitleInfo::RebuildForEditor() {
  ClearSprite();
  m_bInitHUDMesh = false;
  ResetLayout(true);
}

}  // namespace emberlyn
