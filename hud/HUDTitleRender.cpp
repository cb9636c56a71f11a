/*
 * Keeps head titles in a static and a dynamic batcher and records their meshes into one command
 * buffer attached to the HUD camera. The renderer owns the titles in a map by id, while the
 * batchers hold raw pointers, so a title has to leave its batcher before it is destroyed. Once per
 * frame the camera is checked, then talk bubbles and both batchers are updated, and the buffer is
 * re-recorded if something visible in it changed. Titles move between the batchers according to
 * how recently they moved, and each batcher keeps its list sorted farthest first.
 */
#include "hud/HUDTitleRender.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "hud/HudSingleton.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTalk.h"
#include "hud/HudSetting.h"
#include "hud/UIFont.h"
#include "hud/UpdateManager.h"

namespace emberlyn {

namespace {

std::unique_ptr<HUDTitleRender>& Slot() { return HudSingleton<HUDTitleRender>::slot(); }

float SqrDist(engine::Vector3 a, engine::Vector3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Blends the two scales by distance and returns the reciprocal, so with scaleMin below scaleMax
// the result grows with distance. With near 10, far 50, scaleMin 0.5 and scaleMax 1.5, distance 10
// gives 1/1.5, distance 30 gives t = 0.5 and 1/1.0, and 50 or more gives 1/0.5 = 2.
float HudDistanceScale(float dist, float nearDist, float farDist, float scaleMin, float scaleMax) {
  const float range = farDist - nearDist;
  // Equal near and far distances become a step at farDist instead of a division by zero.
  float t = range != 0 ? (dist - nearDist) / range : (dist >= farDist ? 1.0f : 0.0f);
  t = std::clamp(t, 0.0f, 1.0f);
  const float denom = scaleMin * t + scaleMax * (1 - t);
  return denom != 0 ? 1 / denom : 1;
}

// ---------------------------------------------------------------------------------------------
// Batcher

void HUDTitleBatcher::PushTitle(HUDTitleInfo* title) {
  // The quads do not join a mesh here; the last loop of UpdateLogic adds them after the sort
  // requested below.
  title->m_nBatcherIndex = m_ValidTitles.size;
  title->m_pBatcher = this;
  m_ValidTitles.Add(title);
  m_bNeedSort = true;
}

// Used when a title changes batcher: its quads join this batcher's meshes at once instead of at
// its next update.
void HUDTitleBatcher::SwitchPushTitle(HUDTitleInfo* title) {
  PushTitle(title);
  InitTitleHUDMesh(title);
}

// Empties the slot instead of closing the gap, so the other titles' indices stay valid until
// UpdateLogic compacts the list.
void HUDTitleBatcher::EraseTitle(HUDTitleInfo* title) {
  title->EraseSpriteFromMesh();
  int32_t slot = -1;
  const int32_t hint = title->m_nBatcherIndex;
  // The stored index is only a hint and counts only if the slot really holds this title; otherwise
  // the list is searched from the end.
  if (hint >= 0 && hint < m_ValidTitles.size && m_ValidTitles.buffer[hint] == title) {
    slot = hint;
  } else {
    for (int32_t i = m_ValidTitles.size - 1; i >= 0; --i)
      if (m_ValidTitles.buffer[i] == title) {
        slot = i;
        break;
      }
  }
  if (slot < 0) return;  // not ours: only its quads left the meshes
  m_ValidTitles.buffer[slot] = nullptr;
  m_bHaveNullTitle = true;
  // A title that already belongs to another batcher keeps that owner.
  if (title->m_pBatcher == this) title->m_pBatcher = nullptr;
}

void HUDTitleBatcher::InitTitleHUDMesh(HUDTitleInfo* title) {
  if (title->m_bInitHUDMesh || title->m_bNeedHide || title->m_bBadAnchor) return;
  title->m_bInitHUDMesh = true;
  for (int32_t i = 0; i < title->m_aSprite.size; ++i) {
    HUDVertex* v = title->m_aSprite.buffer[i];
    // Quads that already belong to a mesh are skipped, so none is listed twice.
    if (!v || v->hudMesh) continue;
    // Quads without a positive atlas id are drawn with the font mesh, the others with the mesh of
    // their atlas.
    HUDMesh* m = v->AtlasID <= 0 ? m_MeshRender.FontMesh() : m_MeshRender.QueryMesh(v->AtlasID);
    v->hudMesh = m;
    m->PushHUDVertex(v);
  }
}

// The order matters: compact, move, sort, join the quads still missing, then fill the meshes.
void HUDTitleBatcher::UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos) {
  // Must come first, because the loops below dereference each entry without a null check.
  if (m_bHaveNullTitle) {
    m_bHaveNullTitle = false;
    m_ValidTitles.ClearNullItem();
  }
  HUDTitleInfo* const* titles = m_ValidTitles.buffer.data();
  for (int32_t i = m_ValidTitles.size - 1; i >= 0; --i) {
    // A moving title rewrites every one of its quads: fetch, a few steps ahead, the titles, then
    // their quad lists, then the quads, so that the position updates do not wait on memory one
    // pointer at a time.
    if (i >= 6) __builtin_prefetch(titles[i - 6]);
    if (i >= 4) __builtin_prefetch(titles[i - 4]->m_aSprite.buffer.data());
    if (i >= 2) {
      const HUDTitleInfo* next = titles[i - 2];
      for (int32_t q = 0; q < next->m_aSprite.size; ++q) {
        const char* quad = reinterpret_cast<const char*>(next->m_aSprite.buffer[q]);
        __builtin_prefetch(quad + 64, 1);
        __builtin_prefetch(quad + sizeof(HUDVertex) - 1, 1);
      }
    }
    HUDTitleInfo* t = titles[i];
    // Compaction may have shifted the titles, and CompareTitleByDist needs their current slots to
    // tell which ones move.
    t->m_nBatcherIndex = i;
    if (t->m_tf && t->ApplyMove(bCameraDirty, vCameraPos)) m_bTitleMove = true;
  }
  if (m_bTitleMove) {
    m_bTitleMove = false;
    ++m_nSortVeresion;
  }
  // A pushed title forces a sort at once, while movement only counts updates: if titles move in
  // every update, the count reaches 11 on the eleventh and the sort runs then.
  if (m_bNeedSort || m_nSortVeresion > 10) {
    m_bNeedSort = false;
    m_bTitleMove = false;
    m_nSortVeresion = 0;
    CompareTitleByDist();
    // The meshes list quads in the order they were joined, so a changed title order needs them
    // emptied; the loop below then joins them again in sorted order.
    if (m_bRebuildMesh) {
      m_bRebuildMesh = false;
      PrepareRebuild();
    }
  }
  for (int32_t i = 0; i < m_ValidTitles.size; ++i) {
    HUDTitleInfo* t = m_ValidTitles.buffer[i];
    t->m_nBatcherIndex = i;
    if (!t->m_bNeedHide && !t->m_bInitHUDMesh) InitTitleHUDMesh(t);
  }
  m_MeshRender.FillMesh();
}

void HUDTitleBatcher::CompareTitleByDist() {
  m_bNeedSort = false;
  const int32_t n = m_ValidTitles.size;
  // Farthest first; titles at the same distance keep their order (a stable sort, so the order is
  // the one a swap-neighbours pass gives, in n log n even when every title changed places). The
  // keys are copied out so the comparisons do not chase the titles through memory; a NaN distance
  // counts as the farthest so the order stays a strict weak one.
  m_SortKeys.resize(static_cast<size_t>(n));
  bool sorted = true;
  for (int32_t i = 0; i < n; ++i) {
    HUDTitleInfo* t = m_ValidTitles.buffer[i];
    const float d = std::isnan(t->m_fDistToCamera) ? std::numeric_limits<float>::infinity() : t->m_fDistToCamera;
    if (i > 0 && d > m_SortKeys[static_cast<size_t>(i - 1)].first) sorted = false;
    m_SortKeys[static_cast<size_t>(i)] = {d, t};
  }
  // The common case of an unchanged order ends here, without a sort or a mesh rebuild.
  if (sorted) return;
  std::stable_sort(m_SortKeys.begin(), m_SortKeys.end(),
                   [](const SortKey& a, const SortKey& b) { return a.first > b.first; });
  int32_t moved = 0;
  for (int32_t j = n - 1; j >= 0; --j) {
    HUDTitleInfo* t = m_SortKeys[static_cast<size_t>(j)].second;
    m_ValidTitles.buffer[j] = t;
    // m_nBatcherIndex still holds the slot from before the sort. With distances 5 and 9, the title
    // at 5 goes from slot 0 to slot 1, and 0 < 1 requests the rebuild. Any real reordering moves
    // at least one title to a later slot.
    if (t->m_nBatcherIndex < j) m_bRebuildMesh = true;
    if (t->m_nBatcherIndex != j) ++moved;
    t->m_nBatcherIndex = j;
  }
  m_nMaxSortCount = std::max(m_nMaxSortCount, moved);
}

// Leaves the titles marked as not joined, so the caller has to run InitTitleHUDMesh over them
// afterwards, as UpdateLogic does.
void HUDTitleBatcher::PrepareRebuild() {
  m_MeshRender.FastClearVertex();
  for (int32_t i = 0; i < m_ValidTitles.size; ++i) {
    if (HUDTitleInfo* t = m_ValidTitles.buffer[i]) {
      t->m_bInitHUDMesh = false;
      t->PrepareRebuildMesh();
    }
  }
}

// Can run between an EraseTitle and the next compaction, hence the null check on each slot. The
// one info object is scratch space reused for all titles.
void HUDTitleBatcher::OnAllFontChanged(UIFont* uiFont) {
  engine::CharacterInfo info;
  for (int32_t i = 0; i < m_ValidTitles.size; ++i)
    if (HUDTitleInfo* t = m_ValidTitles.buffer[i]) t->RebuildCharUV(info);
  m_MeshRender.OnChangeFont(uiFont);
}

// ---------------------------------------------------------------------------------------------
// Renderer

HUDTitleRender& HUDTitleRender::Instance() {
  return HudSingleton<HUDTitleRender>::Get([] { return new HUDTitleRender(); });
}

bool HUDTitleRender::HasInstance() { return Slot() != nullptr; }

void HUDTitleRender::ReleaseInstance() {
  auto& s = Slot();
  if (!s) return;
  // Quads go back to the free list before the meshes that list them go away.
  for (auto& [id, title] : s->m_HudTitles) {
    if (title->m_pBatcher) title->m_pBatcher->EraseTitle(title.get());
    title->ClearSprite();
  }
  // The callback is bound to the raw renderer pointer, so it has to be removed before the reset
  // destroys the renderer.
  if (UpdateManager::Instance() && s->m_bAddUpdate)
    UpdateManager::DelLateUpdate(UpdateManager::OnUpdate::Of<&HUDTitleRender::UpdateLogic>(s.get()));
  s.reset();
}

// Sets position, screen point and camera scale right away, so the title has usable values before
// its first update. Without a camera only the world position is set.
int32_t HUDTitleRender::RegisterTitle(engine::GameObject* tf, float fOffsetY, bool bIsMain) {
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  // CaleNumberScale measures the camera distance from this object.
  if (bIsMain) m_tfMain = tf;
  auto title = std::make_unique<HUDTitleInfo>();
  title->m_tf = tf;
  title->m_vPos = tf ? tf->position() : engine::Vector3{};
  title->m_fOffsetY = fOffsetY;
  title->m_bIsMain = bIsMain;
  if (camera) {
    engine::Vector3 p = title->m_vPos;
    p.y += HudSetting::Instance().m_fTitleOffsetY + fOffsetY;
    const engine::Vector3 s = camera->WorldToScreenPoint(p);
    title->m_vScreenPos = {s.x, s.y};
    title->CaleCameraScale(camera->position());
  }
  const int32_t id = ++m_nHudID;
  title->m_nTitleID = id;
  // The batcher keeps this raw pointer; it stays valid when the map grows because the title itself
  // lives on the heap.
  HUDTitleInfo* raw = title.get();
  m_HudTitles[id] = std::move(title);
  // Counts as just moved, so a new title in the dynamic batcher stays there for at least a second.
  // A main title goes to the static batcher, and SwitchDynamieStatic leaves it there.
  raw->m_fLastMoveTime = engine::Time::time();
  (bIsMain ? m_StaticBatcher : m_DynamicBatcher).PushTitle(raw);
  JoinLateList();
  return id;
}

void HUDTitleRender::JoinLateList() {
  if (m_bAddUpdate) return;
  m_bAddUpdate = true;
  UpdateManager::AddLateUpdate(nullptr, 0, UpdateManager::OnUpdate::Of<&HUDTitleRender::UpdateLogic>(this));
}

// An unknown id does nothing, so releasing the same id twice is harmless.
void HUDTitleRender::ReleaseTitle(int32_t nTitleID) {
  auto it = m_HudTitles.find(nTitleID);
  if (it == m_HudTitles.end()) return;
  HUDTitleInfo* title = it->second.get();
  if (title->m_nTitleID != nTitleID) {
    engine::Debug::LogError("非法释放头顶");
    return;
  }
  if (title->m_bIsMain) m_tfMain.reset();
  // A title left without a batcher (after leaving the game) has only its own quads to drop.
  if (title->m_pBatcher) title->m_pBatcher->EraseTitle(title);
  title->OnRelease();
  m_HudTitles.erase(it);
}

// The renderer keeps ownership. The pointer ends with ReleaseTitle, which SwitchDynamieStatic also
// calls once the title's object is gone, so callers should hold the id instead.
HUDTitleInfo* HUDTitleRender::GetTitle(int32_t nTitleID) {
  auto it = m_HudTitles.find(nTitleID);
  return it == m_HudTitles.end() ? nullptr : it->second.get();
}

// The late update and the camera callback both come through here and share m_nBaseUpdateVer, so
// whichever arrives first in a frame does the work and the other returns false.
bool HUDTitleRender::RunOncePerFrame(int32_t& entryVer, float delta) {
  const int32_t frame = engine::Time::frameCount();
  entryVer = frame;
  if (m_nBaseUpdateVer == frame) return false;
  BaseUpdateLogic(delta);
  return true;
}

void HUDTitleRender::UpdateLogic(float delta) { RunOncePerFrame(m_nUpdateVer, delta); }

void HUDTitleRender::OnUpdateCameara() { RunOncePerFrame(m_nCameraUpdateVer, engine::Time::deltaTime()); }

void HUDTitleRender::BaseUpdateLogic(float /*delta*/) {
  // Set before the camera check, so a frame without a camera also counts as handled.
  m_nBaseUpdateVer = engine::Time::frameCount();
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  if (!camera) return;
  ++m_nBaseUpdates;
  const float now = engine::Time::time();
  const engine::Vector3 camPos = camera->position();
  const engine::Vector3 euler = camera->eulerAngles();
  // The limits are squared: 0.000001 means a shift of 0.001. The stored values change only when
  // the limit is passed, so slow drift adds up: at 0.0004 per frame the third frame reaches 0.0012
  // and counts as movement.
  bool moved = SqrDist(camPos, m_vLastCameraPos) > 0.000001f || SqrDist(euler, m_vLastEulerAngles) > 0.000001f;
  bool rerecord = m_bMeshDirty;
  if (camera != m_oldCamera.get()) {
    m_oldCamera = camera;
    rerecord = true;
    moved = true;
  }
  bool cameraDirty = false;
  if (moved) {
    m_vLastCameraPos = camPos;
    m_vLastEulerAngles = euler;
    m_fLastCheckMoveTime = now;
    // The larger ratio to 1280x720 wins: 2560x1080 gives max(2.0, 1.5) = 2.
    const float f = std::max(engine::Screen::width / 1280.0f, engine::Screen::height / 720.0f);
    HUDMesh::s_fCameraScaleX = HUDMesh::s_fCameraScaleY = f * HUDMesh::s_fCameraScale;
    CaleNumberScale(camPos);
    cameraDirty = true;
  } else if (now > m_fLastCheckMoveTime + 2) {
    // Camera movement also resets this timer, so titles change batcher only after the camera has
    // been still for more than two seconds, and then about every two seconds.
    m_fLastCheckMoveTime = now;
    SwitchDynamieStatic();
  }
  HUDTalkRender& talk = HUDTalkRender::Instance();
  talk.UpdateLogic(cameraDirty, camPos);
  HudSetting& settings = HudSetting::Instance();
  if (settings.HideAllTitle != m_bHideAllTitle) {
    m_bHideAllTitle = settings.HideAllTitle;
    rerecord = true;
  } else {
    rerecord = rerecord || talk.IsMeshDirty();
  }
  m_StaticBatcher.UpdateLogic(cameraDirty, camPos);
  m_DynamicBatcher.UpdateLogic(cameraDirty, camPos);
  // Read after both updates, since joining quads can bring new meshes into use that the recorded
  // buffer does not draw yet.
  const bool groupsChanged =
      m_StaticBatcher.m_MeshRender.meshSetChanged() || m_DynamicBatcher.m_MeshRender.meshSetChanged();
  if (m_bOpenUI != m_bOldOpenUI) {
    m_bOldOpenUI = m_bOpenUI;
    rerecord = true;
  } else {
    rerecord = rerecord || groupsChanged;
  }
  if (m_bStartDark != m_bOldStartDark) {
    m_bOldStartDark = m_bStartDark;
    rerecord = true;
  } else if (m_bStartDark && now > m_fStartDarkTime + m_fDarkTime) {
    // Only the flag drops here; the next update sees it differ from m_bOldStartDark and
    // re-records, which brings the titles back.
    m_bStartDark = false;
  }
  // Tested again although rerecord started from it, because SwitchDynamieStatic may have set it
  // during this update.
  if (m_bMeshDirty) {
    m_bMeshDirty = false;
    FillMeshRender();
  } else if (rerecord) {
    FillMeshRender();
  }
}

void HUDTitleRender::CaleNumberScale(engine::Vector3 vCameraPos) {
  engine::GameObject* main = m_tfMain.get();
  // Without a main object the number scale keeps its last value.
  if (!main) return;
  const HudSetting& s = HudSetting::Instance();
  HUDMesh::s_fNumberScale = HudDistanceScale(std::sqrt(SqrDist(main->position(), vCameraPos)), s.CameraNearDist,
                                             s.CameraFarDist, s.m_fNumberScaleMin, s.m_fNumberScaleMax);
}

void HUDTitleRender::SwitchDynamieStatic() {
  const float now = engine::Time::time();
  m_fLastCheckMoveTime = now;
  for (auto& [id, owned] : m_HudTitles) {
    HUDTitleInfo* t = owned.get();
    // Only collected here, since ReleaseTitle erases from the map this loop is walking. The test
    // precedes the main-title skip, so main titles are released this way too.
    if (!t->m_tf) m_DelayReleaseTitles.Add(id);
    if (t->m_bIsMain) continue;
    // After leaving the game a title has no batcher; it rejoins the static one with its text
    // rebuilt.
    if (!t->m_pBatcher) {
      m_StaticBatcher.PushTitle(t);
      t->RebuildFontUI();
      continue;
    }
    // At time 10, a static title last moved at 9.4 turns dynamic (10.4 > 10), and a dynamic one
    // last moved at 8.7 turns static (9.7 < 10).
    if (t->m_pBatcher == &m_StaticBatcher && t->m_fLastMoveTime + 1 > now) {
      m_StaticBatcher.EraseTitle(t);
      m_DynamicBatcher.SwitchPushTitle(t);
      m_bMeshDirty = true;
    } else if (t->m_pBatcher == &m_DynamicBatcher && t->m_fLastMoveTime + 1 < now) {
      m_DynamicBatcher.EraseTitle(t);
      m_StaticBatcher.SwitchPushTitle(t);
      m_bMeshDirty = true;
    }
  }
  for (int32_t i = m_DelayReleaseTitles.size - 1; i >= 0; --i) ReleaseTitle(m_DelayReleaseTitles.buffer[i]);
  m_DelayReleaseTitles.Clear();
}

void HUDTitleRender::FillMeshRender() {
  engine::Camera* camera = HUDMesh::GetHUDMainCamera();
  if (m_cmdBuffer) {
    // Detaches from the camera that holds the buffer, which may not be the current one, so the
    // buffer is never attached twice.
    if (engine::Camera* old = m_renderCameara.get())
      old->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffects, m_cmdBuffer.get());
  } else {
    m_cmdBuffer = engine::CommandBuffer::Create("hud_title");
  }
  engine::CommandBuffer* buffer = m_cmdBuffer.get();
  buffer->Clear();
  ++m_nRecordings;
  m_renderCameara.reset();
  // The buffer is already detached and empty, so returning here hides titles and talk bubbles
  // alike.
  if (m_bOpenUI || m_bStartDark) return;
  if (m_bHideAllTitle) {
    m_DynamicBatcher.m_MeshRender.OnCacelRender();
    m_StaticBatcher.m_MeshRender.OnCacelRender();
  } else {
    m_DynamicBatcher.m_MeshRender.RenderTo(buffer);
    m_StaticBatcher.m_MeshRender.RenderTo(buffer);
  }
  HUDTalkRender::Instance().TryRenderTalk(buffer);
  // An empty buffer is not attached, and m_renderCameara then stays empty, so there is nothing to
  // detach next time.
  if (buffer->sizeInBytes() > 0 && camera) {
    m_renderCameara = camera;
    camera->AddCommandBuffer(engine::CameraEvent::AfterImageEffects, buffer);
  }
}

// Takes the titles off the screen at once but keeps the buffer object for the next recording.
void HUDTitleRender::ReleaseCmmmandBuffer() {
  if (!m_cmdBuffer) return;
  if (engine::Camera* cam = m_renderCameara.get())
    cam->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffects, m_cmdBuffer.get());
  m_cmdBuffer->Clear();
  m_renderCameara.reset();
}

void HUDTitleRender::OnOpenUI() {
  m_bOpenUI = true;
  ReleaseCmmmandBuffer();
  m_bMeshDirty = true;
}

void HUDTitleRender::OnCloseUI() {
  m_bOpenUI = false;
  m_bMeshDirty = true;
}

void HUDTitleRender::ShowAllTitle(bool bShowAllTitle) {
  HudSetting::Instance().HideAllTitle = !bShowAllTitle;
  m_bMeshDirty = true;
}

void HUDTitleRender::OnStartScreenDark(float fTime) {
  m_bStartDark = true;
  m_fStartDarkTime = engine::Time::time();
  // One second is added to the requested time: a call with 2 hides the titles for 3 seconds unless
  // OnEndScreenDark comes first.
  m_fDarkTime = fTime + 1;
  ReleaseCmmmandBuffer();
  m_bMeshDirty = true;
}

void HUDTitleRender::OnEndScreenDark() {
  m_bStartDark = false;
  m_bMeshDirty = true;
}

// Clears all three reasons for hiding titles, whichever of them was set.
void HUDTitleRender::OnEndMovie() {
  m_bOpenUI = false;
  m_bStartDark = false;
  HudSetting::Instance().HideAllTitle = false;
  m_bMeshDirty = true;
}

void HUDTitleRender::OnEnterGame() {
  HUDMesh::OnEnterGame();
  // No frame number matches -1, so the next update runs even if this frame was already handled.
  m_nUpdateVer = m_nCameraUpdateVer = m_nBaseUpdateVer = -1;
  for (auto& [id, owned] : m_HudTitles) {
    HUDTitleInfo* t = owned.get();
    if (t->m_pBatcher) continue;
    m_StaticBatcher.PushTitle(t);
    t->RebuildFontUI();
  }
}

// The titles stay registered and only lose their batchers; OnEnterGame puts them back. Their quads
// have to leave the meshes before the meshes are released.
void HUDTitleRender::OnLeaveGame() {
  for (auto& [id, owned] : m_HudTitles)
    if (owned->m_pBatcher) owned->m_pBatcher->EraseTitle(owned.get());
  HUDMesh::OnLeaveGame();
  if (HUDNumberRender::HasInstance()) HUDNumberRender::Instance().OnLeaveGame();
  m_StaticBatcher.m_MeshRender.Release();
  m_DynamicBatcher.m_MeshRender.Release();
  ReleaseCmmmandBuffer();
}

// The setting passed in is not read; each title rebuilds itself.
void HUDTitleRender::ApplySetting(const HudAniSetting&) {
  for (auto& [id, owned] : m_HudTitles) owned->RebuildForEditor();
}

void HUDTitleRender::OnAllFontChanged(engine::Font* font) {
  if (!font) return;
  UIFont* uiFont = HUDTitleBase::GetHUDTitleFont();
  // Font changes for any font other than the title font are ignored.
  if (!uiFont || uiFont->dynamicFont() != font) return;
  m_StaticBatcher.OnAllFontChanged(uiFont);
  m_DynamicBatcher.OnAllFontChanged(uiFont);
  // Titles released from their batchers (after leaving the game) refresh when they are pushed again.
  if (HUDTalkRender::HasInstance()) HUDTalkRender::Instance().OnAllFontChanged(uiFont);
}

}  // namespace emberlyn
