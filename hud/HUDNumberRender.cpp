/*
 * Turns a number or string into a row of sprite quads over a world object and animates it until
 * its life time is over. Both add calls go through BeginNumber, PushSprite and FinishNumber, which
 * place an entry, append its quads and hand them to the meshes of one shared group. From then on
 * UpdateLogic drives everything: it replays the curves, retires expired entries and refreshes the
 * command buffer on the HUD camera. Entries move between a live list and a free list that share
 * the m_pNext link, so an entry can be in only one of them. Opening UI, darkening and movies hide
 * the numbers through a common Hidden() test.
 */
#include "hud/HUDNumberRender.h"

#include <algorithm>
#include <cmath>

#include "atlas/CAtlasMng.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "hud/HudSingleton.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "hud/HUDMesh.h"
#include "hud/HUDTitleRender.h"
#include "hud/UIAssetLoader.h"
#include "hud/UpdateManager.h"

namespace emberlyn {

namespace {

std::unique_ptr<HUDNumberRender>& Slot() { return HudSingleton<HUDNumberRender>::slot(); }

constexpr float kRefWidth = 1280, kRefHeight = 720;

// Adding and removing both build their entry here, so the two name the same method and object.
UpdateManager::OnUpdate LateEntry(HUDNumberRender* r) {
  return UpdateManager::OnUpdate::Of<&HUDNumberRender::UpdateLogic>(r);
}

}  // namespace

// The first line is logged on each call; the detailed reason is held back by the insert into
// m_ReportedKinds, which succeeds once per kind.
void HUDNumberRender::LogKind(int32_t nType) {
  engine::Debug::LogError("错误的hud number类型:" + std::to_string(nType));
  // Kinds outside every table are the caller's slip; a kind the settings could hold gets the reason,
  // once.
  if (nType < 0 || nType >= kHudNumberKinds || !m_ReportedKinds.insert(nType).second) return;
  const std::string path = UIAssetLoader::SettingTemplatePath;
  const HudSetting& s = HudSetting::Instance();
  if (s.NumberSettingMap.empty())
    engine::Debug::LogError("HUD number kind " + std::to_string(nType) +
                            " cannot be shown: the HUD settings have no number kinds (settings path \"" + path +
                            "\" did not load or holds none)");
  else
    engine::Debug::LogError("HUD number kind " + std::to_string(nType) + " is not configured in the HUD settings \"" +
                            path + "\"");
}

// A positive shift moves the row left. Offsets start at 0 for the left edge, so a left-aligned row
// needs no shift.
void HUDNumberEntry::ShiftX(float shift) {
  for (int32_t i = 0; i < m_aSprite.size; ++i)
    if (HUDVertex* v = m_aSprite.buffer[i]) v->Offset.x -= shift;
}

// A row 60 wide with quads at 0, 20 and 40 ends up at -30, -10 and 10, centred on the anchor.
void HUDNumberEntry::MakeCenter() { ShiftX(m_nWidth * 0.5f); }
void HUDNumberEntry::MakeRight() { ShiftX(static_cast<float>(m_nWidth)); }

HUDNumberRender& HUDNumberRender::Instance() {
  return HudSingleton<HUDNumberRender>::Get([] { return new HUDNumberRender(); });
}

bool HUDNumberRender::HasInstance() { return Slot() != nullptr; }

void HUDNumberRender::ReleaseInstance() { Slot().reset(); }

HUDNumberRender::~HUDNumberRender() {
  // EraseAll moves the live entries to the free list, so the loop after it deletes those as well
  // as the idle ones.
  EraseAll();
  for (HUDNumberEntry* e = m_aInvalid; e;) {
    HUDNumberEntry* next = e->m_pNext;
    delete e;
    e = next;
  }
  // The scheduler holds a callback bound to this object, so it has to go before the object does.
  if (m_bAddUpdateLogic && UpdateManager::Instance()) UpdateManager::DelLateUpdate(LateEntry(this));
  DetachBuffer();
}

void HUDNumberRender::InitHUD() {
  const HudSetting& s = HudSetting::Instance();
  m_aTtribute = s.NumberAttibute;
  // Indexed by kind, like the settings: kinds may be configured sparsely (only kind 6, say).
  size_t kinds = 0;
  for (const auto& [kind, setting] : s.NumberSettingMap)
    if (kind >= 0 && setting) kinds = std::max(kinds, static_cast<size_t>(kind) + 1);
  // With only kind 6 configured the table gets 7 slots, and slots 0 to 5 keep m_bConfigured false,
  // which BeginNumber tests before any sprite is pushed.
  m_Settings.assign(kinds, HUDSprtieSetting{});
  CAtlasMng* mng = CAtlasMng::instance();
  auto id = [&](const std::string& name) { return mng ? mng->SpriteNameToID(name) : 0; };
  for (const auto& [kind, setting] : s.NumberSettingMap) {
    if (kind < 0 || kind >= static_cast<int32_t>(m_Settings.size()) || !setting) continue;
    HUDSprtieSetting& ss = m_Settings[static_cast<size_t>(kind)];
    ss.m_bConfigured = true;
    ss.m_nHeadID = id(setting->HeaderName);
    ss.m_nAddID = id(setting->NumberPrefix + "+");
    ss.m_nSubID = id(setting->NumberPrefix + "-");
    for (int d = 0; d < 10; ++d) ss.m_NumberID[d] = id(setting->NumberPrefix + static_cast<char>('0' + d));
    // Sprite names are UTF-8, so each UTF-16 unit is encoded as one to three bytes before it joins
    // the prefix. U+00D7, for example, becomes C3 97. The map stays keyed by the original unit,
    // which is what AddHudNumberStr looks up.
    for (char16_t c : setting->SpriteList) {
      std::string utf8;
      if (c < 0x80) {
        utf8 = static_cast<char>(c);
      } else if (c < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      }
      ss.m_spriteMap[c] = id(setting->NumberPrefix + utf8);
    }
  }
}

// Sprite ids in m_Settings are not touched here; they stay as InitHUD resolved them.
void HUDNumberRender::InitHUDSetting(const HudSetting& hudSetting) {
  m_aTtribute = hudSetting.NumberAttibute;
  m_fDurationTime = hudSetting.m_fDurationTime;
  m_bKeep1280x720 = hudSetting.m_bKeep1280x720;
}

// The argument is ignored and the values come from the HudSetting singleton. Both instance checks
// come first so that applying settings does not create either object.
void HUDNumberRender::ApplySetting(const HudAniSetting&) {
  if (HasInstance() && HudSetting::HasInstance()) Instance().InitHUDSetting(HudSetting::Instance());
}

// A recycled entry still carries its previous type and state; BeginNumber sets the type and calls
// ResetEntry before using it.
HUDNumberEntry* HUDNumberRender::QueryHudNumber(int32_t nType) {
  if (HUDNumberEntry* e = m_aInvalid) {
    m_aInvalid = e->m_pNext;
    e->m_pNext = nullptr;
    return e;
  }
  auto* e = new HUDNumberEntry();
  e->m_nType = nType;
  return e;
}

// Overwrites m_pNext, so the caller must already have unlinked the entry from the live list and
// saved its successor.
void HUDNumberRender::ReleaseHudNumber(HUDNumberEntry* entry) {
  entry->m_pNext = m_aInvalid;
  m_aInvalid = entry;
}

// Each quad goes back to the free list once: the entry forgets them as they go.
void HUDNumberRender::ReleaseQuads(HUDNumberEntry* entry) {
  for (int32_t i = entry->m_aSprite.size - 1; i >= 0; --i) {
    HUDVertex* v = entry->m_aSprite.buffer[i];
    if (!v) continue;
    // The mesh keeps a raw pointer to the quad and finds it by id, so it must drop the quad before
    // ReleaseVertex makes it available for reuse. hudMesh is null if the mesh was cleared first.
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
    HUDVertex::ReleaseVertex(v);
    entry->m_aSprite.buffer[i] = nullptr;
  }
  entry->m_aSprite.Clear();
}

// Leaves m_pNext alone because BeginNumber has already linked the entry into the live list. The
// gap and start time must be set after this call.
void HUDNumberRender::ResetEntry(HUDNumberEntry* e) {
  e->m_tf.reset();
  e->m_vPos = {};
  e->m_vScreenPos = {};
  e->m_vInitOffset = {};
  e->m_vMove = {};
  e->m_fAniScale = e->m_fScale = e->m_fAlpha = 1;
  ReleaseQuads(e);
  e->m_nWidth = e->m_nHeight = e->m_nSpriteGap = 0;
  e->m_bStop = false;
}

// A 1920x1080 screen with a number scale of 1 gives 1.5 on both axes. UpdateLogic repeats this on
// each run, so a resolution change is picked up.
void HUDNumberRender::CaleScreenScale() {
  m_bCaleScreenScale = true;
  m_fScreenScaleX = engine::Screen::width / kRefWidth * HUDMesh::s_fNumberScale;
  m_fScreenScaleY = engine::Screen::height / kRefHeight * HUDMesh::s_fNumberScale;
}

// Kept apart from the curve's m_fAniScale; PlayAnimation multiplies the two for each quad.
void HUDNumberRender::CaleDistScale(HUDNumberEntry* e, engine::Vector3 vCameraPos) {
  const HudSetting& s = HudSetting::Instance();
  const float dx = e->m_vPos.x - vCameraPos.x, dy = e->m_vPos.y - vCameraPos.y, dz = e->m_vPos.z - vCameraPos.z;
  e->m_fScale = HudDistanceScale(std::sqrt(dx * dx + dy * dy + dz * dz), s.CameraNearDist, s.CameraFarDist,
                                 s.m_fNumberScaleMin, s.m_fNumberScaleMax);
}

HUDNumberEntry* HUDNumberRender::BeginNumber(engine::GameObject* tf, int32_t nType) {
  if (Hidden() || !tf) return nullptr;
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  if (!camera) return nullptr;
  if (!m_bInit) {
    m_bInit = true;
    InitHUD();
  }
  // The buffer was detached while the renderer was idle, so the dirty flag forces it to be
  // recorded again even if the camera and meshes are the same.
  if (!m_bAddUpdateLogic) {
    m_bMeshDirty = true;
    UpdateManager::AddLateUpdate(nullptr, 0, LateEntry(this));
    m_bAddUpdateLogic = true;
  }
  // FinishNumber and PlayAnimation index m_aTtribute by type without a check, so a kind outside it
  // must not reach the live list.
  if (nType < 0 || nType >= static_cast<int32_t>(m_aTtribute.size())) {
    LogKind(nType);
    return nullptr;
  }
  HUDNumberEntry* e = QueryHudNumber(nType);
  e->m_nType = nType;
  e->m_pNext = m_ValidList;
  m_ValidList = e;
  ResetEntry(e);
  const HudAnimAttibute& attr = m_aTtribute[static_cast<size_t>(nType)];
  e->m_nSpriteGap = attr.SpriteGap;
  e->m_fStartTime = engine::Time::time();
  e->m_tf = tf;
  e->m_vPos = tf->position();
  const engine::Vector3 sp = camera->WorldToScreenPoint(e->m_vPos);
  if (attr.ScreenAlign) {
    // A fixed place on the reference screen, scaled to the real one: x by the width, y by the height.
    float x = attr.OffsetX;
    // An OffsetX of 100 gives 1180 when right-aligned and 740 when centred; on a screen 1920 wide
    // these become pixels 1770 and 1110.
    if (attr.ScreenAlignType == HUDAlignType::align_right)
      x = kRefWidth - x;
    else if (attr.ScreenAlignType == HUDAlignType::align_center)
      x = x + kRefWidth * 0.5f;
    const float px = x * engine::Screen::width / kRefWidth;
    const float py = attr.OffsetY * engine::Screen::height / kRefHeight;
    e->m_vScreenPos = {px, py};
    // Reuses the target's screen depth, so the anchor lies as deep in the view as the object but
    // at the fixed screen place.
    e->m_vPos = camera->ScreenToWorldPoint({px, py, sp.z});
  } else {
    e->m_vScreenPos = {sp.x, sp.y};
  }
  // Runs after a screen-aligned entry got its new anchor, so the distance is measured from where
  // the number is drawn.
  CaleDistScale(e, camera->position());
  if (nType >= static_cast<int32_t>(m_Settings.size()) || !m_Settings[static_cast<size_t>(nType)].m_bConfigured) {
    LogKind(nType);
    return nullptr;  // stays live without quads until it expires
  }
  return e;
}

// m_nWidth serves as the pen position. Three sprites 20 wide with a gap of 2 start at 0, 22 and 44
// and leave the width at 66, with a trailing gap that FinishNumber takes off again.
void HUDNumberRender::PushSprite(HUDNumberEntry* e, int32_t nSpriteID) {
  HUDVertex* v = HUDVertex::QueryVertex();
  v->WorldPos = e->m_vPos;
  v->ScreenPos = e->m_vScreenPos;
  v->Offset = {static_cast<float>(e->m_nWidth), 0};
  v->Move = {0, 0};
  v->hudMesh = nullptr;
  v->hudGif = nullptr;
  v->SpriteID = nSpriteID;
  v->width = v->height = 0;
  v->vecRU = v->vecRD = v->vecLD = v->vecLU = {0, 0};
  // Needs SpriteID set beforehand; the width and height are read only after it, to advance the
  // pen.
  v->InitSprite(0, 0);
  e->m_aSprite.Add(v);
  e->m_nWidth += v->width + e->m_nSpriteGap;
  e->m_nHeight = std::max<int32_t>(e->m_nHeight, v->height);
}

void HUDNumberRender::FinishNumber(HUDNumberEntry* e) {
  const HudAnimAttibute& attr = m_aTtribute[static_cast<size_t>(e->m_nType)];
  e->m_nWidth -= e->m_nSpriteGap;
  if (attr.AlignType == HUDAlignType::align_center)
    e->MakeCenter();
  else if (attr.AlignType == HUDAlignType::align_right)
    e->MakeRight();
  // Centres each quad vertically, which has to wait until the tallest one is known: in a row 40
  // high, a quad 30 high moves by 5. Quads without an atlas go to mesh 0. hudMesh is recorded
  // because ReleaseQuads finds the mesh through it.
  for (int32_t i = 0; i < e->m_aSprite.size; ++i) {
    HUDVertex* v = e->m_aSprite.buffer[i];
    v->Offset.y += (e->m_nHeight - v->height) * 0.5f;
    HUDMesh* m = m_MeshRender.QueryMesh(v->AtlasID > 0 ? v->AtlasID : 0);
    v->hudMesh = m;
    m->PushHUDVertex(v);
  }
  if (!m_bCaleScreenScale) CaleScreenScale();
  // Passing true writes scale, alpha and movement into the new quads without comparing them to
  // earlier values.
  PlayAnimation(e, true);
}

void HUDNumberRender::AddHudNumber(engine::GameObject* tf, int32_t nType, bool haveNumber, int32_t nNumber,
                                   bool bShowHead, bool bShowAdd, bool bShowSub) {
  HUDNumberEntry* e = BeginNumber(tf, nType);
  if (!e) return;
  const HUDSprtieSetting& ss = m_Settings[static_cast<size_t>(nType)];
  if (bShowHead && ss.m_nHeadID != 0) PushSprite(e, ss.m_nHeadID);
  if (haveNumber) {
    // The plus sign wins if it is requested and the kind has one; otherwise a negative number gets
    // its minus even without bShowSub.
    if (bShowAdd && ss.m_nAddID != 0)
      PushSprite(e, ss.m_nAddID);
    else if ((nNumber < 0 || bShowSub) && ss.m_nSubID != 0)
      PushSprite(e, ss.m_nSubID);
    // The magnitude in 64 bits: the most negative number has no 32-bit one.
    uint64_t mag = nNumber < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(nNumber)) : static_cast<uint64_t>(nNumber);
    // Digits come out lowest first: 305 is stored as 5, 0, 3 and pushed from the end. The do-while
    // gives zero its single digit.
    m_tempNumb.Clear();
    do {
      m_tempNumb.Add(static_cast<int32_t>(mag % 10));
      mag /= 10;
    } while (mag != 0);
    for (int32_t i = m_tempNumb.size - 1; i >= 0; --i) PushSprite(e, ss.m_NumberID[m_tempNumb.buffer[i]]);
  }
  FinishNumber(e);
}

// The flags come in a different order from AddHudNumber: here bShowHead is last.
void HUDNumberRender::AddHudNumberStr(engine::GameObject* tf, int32_t nType, const std::u16string& numberStr,
                                      bool bShowAdd, bool bShowSub, bool bShowHead) {
  HUDNumberEntry* e = BeginNumber(tf, nType);
  if (!e) return;
  const HUDSprtieSetting& ss = m_Settings[static_cast<size_t>(nType)];
  if (bShowHead && ss.m_nHeadID != 0) PushSprite(e, ss.m_nHeadID);
  if (bShowAdd && ss.m_nAddID != 0)
    PushSprite(e, ss.m_nAddID);
  else if (bShowSub && ss.m_nSubID != 0)
    PushSprite(e, ss.m_nSubID);
  for (char16_t c : numberStr) {
    // The kind's own character map is tried first, so a digit listed there overrides the plain
    // digit sprite.
    if (auto it = ss.m_spriteMap.find(c); it != ss.m_spriteMap.end())
      PushSprite(e, it->second);
    else if (c >= u'0' && c <= u'9')
      PushSprite(e, ss.m_NumberID[c - u'0']);
    // Anything else the kind cannot show is left out.
  }
  FinishNumber(e);
}

// Evaluates the curves at the entry's age and rewrites its quads only if something visibly
// changed, which spares the meshes a rebuild. Expiry is only flagged in m_bStop; UpdateLogic does
// the unlinking.
void HUDNumberRender::PlayAnimation(HUDNumberEntry* e, bool first) {
  const float age = engine::Time::time() - e->m_fStartTime;
  const HudAnimAttibute& attr = m_aTtribute[static_cast<size_t>(e->m_nType)];
  const float alpha = attr.AlphaCurve.Evaluate(age);
  const float aniScale = attr.ScaleCurve.Evaluate(age);
  const float move = attr.MoveCurve.Evaluate(age);
  engine::Vector2 mv;
  // A screen-aligned number already had its offsets applied when BeginNumber placed it, so only
  // the curve moves it here.
  if (attr.ScreenAlign)
    mv = {0, move * m_fScreenScaleY};
  else
    mv = {attr.OffsetX * m_fScreenScaleX, (move + attr.OffsetY) * m_fScreenScaleY};
  e->m_bStop = age > m_fDurationTime;
  const int32_t alphaByte = std::clamp(static_cast<int32_t>(alpha * 255 + 0.5f), 0, 255);
  bool update = first;
  if (!first) {
    if (!attr.ScreenAlign) {
      // If the target is gone, the number stays at its last anchor and plays on to the end.
      if (engine::GameObject* tf = e->m_tf.get()) {
        const engine::Vector3 p = tf->position();
        const float dx = p.x - e->m_vPos.x, dy = p.y - e->m_vPos.y, dz = p.z - e->m_vPos.z;
        // The limit is on the squared distance, about 0.003 units. m_vPos changes only once it is
        // passed, so slow movement adds up until it counts.
        if (dx * dx + dy * dy + dz * dz > 0.00001f) {
          if (engine::Camera* cam = HUDMesh::GetHUDMainCamera()) {
            e->m_vPos = p;
            const engine::Vector3 sp = cam->WorldToScreenPoint(p);
            e->m_vScreenPos = {sp.x, sp.y};
            CaleDistScale(e, cam->position());
            update = true;
          }
        }
      }
    }
    update = update || std::fabs(alpha - e->m_fAlpha) > 0.0001f || std::fabs(aniScale - e->m_fAniScale) > 0.0001f ||
             std::fabs(mv.x - e->m_vMove.x) > 0.0001f || std::fabs(mv.y - e->m_vMove.y) > 0.0001f;
  }
  e->m_fAlpha = alpha;
  e->m_fAniScale = aniScale;
  e->m_vMove = mv;
  if (!update) return;
  const auto a = static_cast<uint8_t>(alphaByte);
  for (int32_t i = 0; i < e->m_aSprite.size; ++i) {
    HUDVertex* v = e->m_aSprite.buffer[i];
    if (!v) continue;
    v->Move = mv;
    v->ScreenPos = e->m_vScreenPos;
    v->Scale = aniScale * e->m_fScale;
    v->clrLD.a = v->clrLU.a = v->clrRD.a = v->clrRU.a = a;
    v->WorldPos = e->m_vPos;
    if (v->hudMesh) v->hudMesh->VertexDirty();
  }
}

void HUDNumberRender::EraseAll() {
  // The head advances before the entry is released, because ReleaseHudNumber reuses its link.
  while (HUDNumberEntry* e = m_ValidList) {
    m_ValidList = e->m_pNext;
    ReleaseQuads(e);
    e->m_tf.reset();
    ReleaseHudNumber(e);
  }
}

void HUDNumberRender::DetachBuffer() {
  if (!s_cmdBuffer) return;
  // Uses the camera the buffer was attached to, which may no longer be the current HUD camera. The
  // buffer itself is kept for the next recording.
  if (engine::Camera* cam = m_renderCamera.get())
    cam->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffects, s_cmdBuffer.get());
  s_cmdBuffer->Clear();
  m_renderCamera.reset();
  m_bAddCommandBuffer = false;
}

// Vertex changes reach the meshes on every call, while the command buffer is recorded again only
// if the mesh set, the camera or the dirty flag says so.
void HUDNumberRender::FillMeshRender() {
  m_MeshRender.FillMesh();
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  if (!m_MeshRender.meshSetChanged() && !m_bMeshDirty && camera == m_oldCamera.get()) return;
  m_bMeshDirty = false;
  m_oldCamera = camera;
  if (!s_cmdBuffer) s_cmdBuffer = engine::CommandBuffer::Create("hud_number");
  // Takes the buffer off its camera and empties it, so the recording below neither adds to old
  // commands nor attaches it twice.
  DetachBuffer();
  if (camera && !Hidden()) {
    m_MeshRender.RenderTo(s_cmdBuffer.get());
    if (s_cmdBuffer->sizeInBytes() > 0) {
      camera->AddCommandBuffer(engine::CameraEvent::AfterImageEffects, s_cmdBuffer.get());
      m_renderCamera = camera;
      m_bAddCommandBuffer = true;
    }
  } else {
    m_MeshRender.OnCacelRender();
  }
}

void HUDNumberRender::UpdateLogic(float /*delta*/) {
  const float now = engine::Time::time();
  CaleScreenScale();
  HUDNumberEntry* prev = nullptr;
  for (HUDNumberEntry* e = m_ValidList; e;) {
    // Read first, since releasing the entry relinks it into the free list.
    HUDNumberEntry* next = e->m_pNext;
    PlayAnimation(e, false);
    if (e->m_bStop) {
      (prev ? prev->m_pNext : m_ValidList) = next;
      ReleaseQuads(e);
      e->m_tf.reset();
      ReleaseHudNumber(e);
    } else {
      prev = e;
    }
    e = next;
  }
  if (!m_ValidList) m_bMeshDirty = true;
  // The timer is tested only while the flag is unchanged: darkening started at 10 for 3 seconds
  // ends on the first update after 13.
  if (m_bStartDark != m_bOldStartDark) {
    m_bOldStartDark = m_bStartDark;
    m_bMeshDirty = true;
  } else if (m_bStartDark && now > m_fStartDarkTime + m_fDarkTime) {
    m_bStartDark = false;
  }
  const bool hidden = Hidden();
  // m_bOldOpenUI holds the last combined Hidden() result, so the end of a menu, darkening or movie
  // also triggers a new recording here.
  if (hidden != m_bOldOpenUI) {
    m_bOldOpenUI = hidden;
    m_bMeshDirty = true;
  }
  FillMeshRender();
  if (m_ValidList) {
    m_fLastUpdateLogicTime = now;
  } else {
    // m_fLastUpdateLogicTime stops advancing once the list is empty, so this measures the time
    // since a number was last live.
    if (now - m_fLastUpdateLogicTime > 5) {
      UpdateManager::DelLateUpdate(LateEntry(this));
      m_bAddUpdateLogic = false;
    }
    m_MeshRender.FastClearVertex();
    DetachBuffer();
  }
}

// Quads leave their meshes before the mesh group is released.
void HUDNumberRender::OnLeaveGame() {
  EraseAll();
  DetachBuffer();
  m_MeshRender.Release();
}

void HUDNumberRender::CleanCurrentNumber() {
  EraseAll();
  m_bMeshDirty = true;
}

// Detaches at once instead of waiting for an update. OnCloseUI only clears the flag, and the next
// UpdateLogic attaches the buffer again.
void HUDNumberRender::OnOpenUI() {
  m_bOpenUI = true;
  DetachBuffer();
}

void HUDNumberRender::OnCloseUI() { m_bOpenUI = false; }

void HUDNumberRender::OnStartScreenDark(float fTime) {
  m_bStartDark = true;
  m_fStartDarkTime = engine::Time::time();
  m_fDarkTime = fTime;
  DetachBuffer();
}

void HUDNumberRender::OnEndScreenDark() { m_bStartDark = false; }

// Unlike opened UI or darkening, which leave live numbers ageing while hidden, a movie discards
// them.
void HUDNumberRender::OnBeginMovie() {
  EraseAll();
  m_bStartMovie = true;
  DetachBuffer();
}

void HUDNumberRender::OnEndMovie() { m_bStartMovie = false; }

// The pointers stay owned by the renderer, and a later update may recycle the entries behind them.
std::vector<HUDNumberEntry*> HUDNumberRender::liveEntries() const {
  std::vector<HUDNumberEntry*> out;
  for (HUDNumberEntry* e = m_ValidList; e; e = e->m_pNext) out.push_back(e);
  return out;
}

}  // namespace emberlyn
