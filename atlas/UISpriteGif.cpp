/*
 * Turns configured sprite animations into a table keyed by id and steps each shown instance
 * through its frames. SetSpriteCfgConfig copies the configuration records into UISpriteGif
 * objects, and HUDGif::InitGif then looks one up and shares its frame vector. From there Update
 * moves the instance's own time and index, while GetSpriteID resolves the current frame's name
 * through the atlas manager. Since the vector is shared, an id resolved for one instance serves
 * the others showing that gif.
 */
#include "atlas/UISpriteGif.h"

#include <charconv>

#include "atlas/CAtlasMng.h"
#include "engine/core/Time.h"
#include "serialize/CSerialize.h"
#include "engine/core/Engine.h"

namespace emberlyn {

void UIGifXMLFrame::Serialize(CSerialize& ar) {
  ar.ReadWriteValue(SpriteName);
  ar.ReadWriteValue(fNextGapTime);
  ar.ReadWriteValue(OffsetX);
  ar.ReadWriteValue(OffsetY);
  ar.ReadWriteValue(ScaleWidth);
  ar.ReadWriteValue(ScaleHeight);
}

void UIGifXMLList::Serialize(CSerialize& ar) {
  ar.ReadWriteValue(ID);
  ar.ReadWriteValue(Width);
  ar.ReadWriteValue(Height);
  ar.SerializeStructArray(frame);
}

void UISpriteGifConfig::Serialize(CSerialize& ar) { ar.SerializeStructArray(gifList); }

void UISpriteGifFrame::Set(const UIGifXMLFrame& frame) {
  m_fNextGapTime = frame.fNextGapTime;
  m_nOffsetX = frame.OffsetX;
  m_nOffsetY = frame.OffsetY;
  m_nScaleWidth = frame.ScaleWidth;
  m_nScaleHeight = frame.ScaleHeight;
  m_SpriteName = frame.SpriteName;
  m_nChangeSpriteID = 0;
}

// The whole text must be consumed, so "120" gives 120 while "12a" and a value beyond int32_t give
// 0.
int32_t IntParse(const std::string& s) {
  int32_t v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  // std::from_chars does not accept a leading plus sign, so it is skipped here.
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return (ec == std::errc() && p == e && b != e) ? v : 0;
}

int32_t UISpriteGifFrame::m_nSpriteID() {
  if (m_nChangeSpriteID != 0) return m_nChangeSpriteID;
  if (m_SpriteName.empty()) return 0;
  int32_t id = 0;
  // The atlas name is tried first, so a sprite actually named "120" wins over the decimal id 120.
  if (CAtlasMng* mng = CAtlasMng::existing()) id = mng->SpriteNameToID(m_SpriteName);
  if (id == 0) id = IntParse(m_SpriteName);
  m_nChangeSpriteID = id;
  // Only a resolved id settles the frame; with 0 the name stays for the next read.
  if (id != 0) m_SpriteName.clear();
  return id;
}

void UISpriteGif::Set(const UIGifXMLList& gif) {
  m_nID = gif.ID;
  m_nWidth = gif.Width;
  m_nHeight = gif.Height;
  // A new vector, not a cleared one: a HUDGif that took the old vector keeps its frames intact.
  m_FrameInfo = std::make_shared<std::vector<UISpriteGifFrame>>();
  m_FrameInfo->reserve(gif.frame.size());
  for (const UIGifXMLFrame& f : gif.frame) {
    UISpriteGifFrame fr;
    fr.Set(f);
    m_FrameInfo->push_back(std::move(fr));
  }
}

namespace {
// The function-local static is built on first use, so it does not depend on initialization order
// across files.
std::unique_ptr<UISpriteGifManager>& GifOwned() {
  static std::unique_ptr<UISpriteGifManager> p;
  return p;
}
}  // namespace

UISpriteGifManager& UISpriteGifManager::Instance() {
  if (!GifOwned()) GifOwned() = std::make_unique<UISpriteGifManager>();
  return *GifOwned();
}

void UISpriteGifManager::ResetForTests() { GifOwned().reset(); }

// Replaces the whole table; null leaves it empty. When two records share an ID, the later one
// stays.
void UISpriteGifManager::SetSpriteCfgConfig(const UISpriteGifConfig* pCfg) {
  m_SpriteGif.clear();
  if (!pCfg) return;
  for (const UIGifXMLList& g : pCfg->gifList) {
    auto gif = std::make_shared<UISpriteGif>();
    gif->Set(g);
    m_SpriteGif[g.ID] = std::move(gif);
    if (m_nMaxID <= 0) m_nMaxID = g.ID;
  }
}

// The table owns the result, so the pointer must not be kept across SetSpriteCfgConfig or
// ResetForTests.
UISpriteGif* UISpriteGifManager::GetSpriteGif(int32_t nGifID) const {
  auto it = m_SpriteGif.find(nGifID);
  return it == m_SpriteGif.end() ? nullptr : it->second.get();
}

int32_t UISpriteGifManager::GetSpriteGifWidth(int32_t nGifID) const {
  UISpriteGif* g = GetSpriteGif(nGifID);
  return g ? g->m_nWidth : 0;
}

int32_t UISpriteGifManager::GetSpriteGifHeight(int32_t nGifID) const {
  UISpriteGif* g = GetSpriteGif(nGifID);
  return g ? g->m_nHeight : 0;
}

void HUDGif::InitGif(int32_t nGifID) {
  UISpriteGif* g = UISpriteGifManager::Instance().GetSpriteGif(nGifID);
  m_FrameInfo = g ? g->m_FrameInfo : nullptr;
  m_fPassTime = 0;
  m_nCurFrame = 0;
}

bool HUDGif::Update(float /*deltaTime*/) {
  // With a single frame no time accumulates and the index stays put; GetSpriteID still returns
  // that frame's sprite.
  if (!m_FrameInfo || m_FrameInfo->size() < 2) return false;
  if (m_nCurFrame < 0 || m_nCurFrame >= static_cast<int32_t>(m_FrameInfo->size())) m_nCurFrame = 0;
  m_fPassTime += engine::Time::deltaTime();
  if (m_fPassTime > (*m_FrameInfo)[m_nCurFrame].m_fNextGapTime) {
    // Moves one frame at most per call and wraps: with 3 frames, index 2 goes to 0.
    m_nCurFrame = (m_nCurFrame + 1) % static_cast<int32_t>(m_FrameInfo->size());
    m_fPassTime -= (*m_FrameInfo)[m_nCurFrame].m_fNextGapTime;
    return true;
  }
  return false;
}

int32_t HUDGif::GetSpriteID() {
  if (!m_FrameInfo || m_nCurFrame < 0 || m_nCurFrame >= static_cast<int32_t>(m_FrameInfo->size())) return 0;
  return (*m_FrameInfo)[m_nCurFrame].m_nSpriteID();
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Atlas, "UISpriteGifManager",
                                       &UISpriteGifManager::ResetForTests);
}  // namespace

}  // namespace emberlyn
