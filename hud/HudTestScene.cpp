/*
 * Runs a small playable scene that exercises head titles and floating numbers without scripts. The
 * manager sets the asset paths, starts the atlas and then spawns or deletes cube actors as its
 * buttons are pressed. Each actor polls the manager's readiness check until the atlas
 * configuration is loaded, then registers one title and fills it. While damage display is on, the
 * manager's timed rounds make the actors add numbers to the shared number renderer.
 */
#include "hud/HudTestScene.h"

#include <vector>

#include "atlas/CAtlasMng.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Gui.h"
#include "hud/HUDMesh.h"
#include "hud/HUDNumberRender.h"
#include "hud/HUDTitleRender.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"

namespace emberlyn {

// ---------------------------------------------------------------------------------------------
// Player

void Player::Start() {
  m_szName = gameObject()->name();
  if (PlayerMng::HudReady()) RefreshTitle();
}

// An id of 0 means no title is registered yet, so an actor that started before the atlas
// configuration was loaded retries here every frame and stops once it has an id.
void Player::Update() {
  if (m_nTitleIns == 0 && PlayerMng::HudReady()) RefreshTitle();
}

// Registers a title only on the first call; later calls reuse the id and rebuild the content.
// Every BeginTitle needs its EndTitle, and the pairs divide the content into separate groups: bar,
// name, corp, designation and icon.
void Player::RefreshTitle() {
  HUDTitleRender& r = HUDTitleRender::Instance();
  if (m_nTitleIns == 0) m_nTitleIns = r.RegisterTitle(gameObject(), 1.8f, m_bMain);
  HUDTitleInfo* t = r.GetTitle(m_nTitleIns);
  if (!t) return;
  const HudSetting& s = HudSetting::Instance();
  // Without this, a second refresh would push its texts and icons on top of the earlier ones.
  t->Clear();
  t->SetOffsetY(0.5f);
  t->ShowTitle(true);
  if (m_nBloodType != HUDBloodType::Blood_None) {
    t->BeginTitle();
    t->PushBlood(m_nBloodType, m_fBloodPos);
    t->EndTitle();
  }
  t->BeginTitle();
  t->PushTitle(m_szName, static_cast<int32_t>(HUDTilteType::PlayerName), 0);
  t->PushTitle("天下无双", static_cast<int32_t>(HUDTilteType::PlayerPrestige), 1);
  if (!m_bMain) t->PushIcon(static_cast<int32_t>(HUDTilteType::PKFlag), s.m_nPKFlagPic);
  t->EndTitle();
  t->BeginTitle();
  t->PushTitle("天下第一帮", static_cast<int32_t>(HUDTilteType::PlayerCorp), 0);
  t->EndTitle();
  t->BeginTitle();
  t->PushTitle("武林蒙主", static_cast<int32_t>(HUDTilteType::PlayerDesignation), 1);
  t->EndTitle();
  t->BeginTitle();
  t->PushIcon(static_cast<int32_t>(HUDTilteType::HeadIcon), s.m_nTeamFlagPic);
  t->EndTitle();
}

void Player::ShowHurt(int32_t nHurtHp) {
  const int r = engine::Random::Range(1, 100);  // 1 .. 99
  using K = HUDNumberRenderType;
  HUDNumberRender& n = HUDNumberRender::Instance();
  // Rolls 1 to 9 out of 99 take the CT kinds, about one hit in eleven. Within either branch the
  // main actor gets the kind for being hit and the others the kind for attacking.
  if (r <= 9) {
    const K kind = m_bMain ? K::HUD_SHOW_CT_ATTACKED : K::HUD_SHOW_CT_ATTACK;
    n.AddHudNumber(gameObject(), static_cast<int32_t>(kind), true, nHurtHp, true, false, false);
  } else {
    const K kind = m_bMain ? K::HUD_SHOW_HP_HURT : K::HUD_SHOW_COMMON_ATTACK;
    n.AddHudNumber(gameObject(), static_cast<int32_t>(kind), true, nHurtHp, false, false, true);
  }
}

void Player::ShowExp(int32_t nExp) {
  HUDNumberRender::Instance().AddHudNumber(gameObject(), static_cast<int32_t>(HUDNumberRenderType::HUD_SHOW_EXP_ADD),
                                           true, nExp, true, true, false);
}

// Asks HasInstance first so that teardown does not make a renderer just to release a title.
// Zeroing the id makes a second call do nothing.
void Player::OnDestory() {
  if (m_nTitleIns == 0) return;
  if (HUDTitleRender::HasInstance()) HUDTitleRender::Instance().ReleaseTitle(m_nTitleIns);
  m_nTitleIns = 0;
}

// ---------------------------------------------------------------------------------------------
// PlayerMng

bool PlayerMng::HudReady() {
  // Uses existing() so that polling does not start the atlas manager; that is left to Start().
  CAtlasMng* mng = CAtlasMng::existing();
  if (!mng || !mng->IsCfgLoaded()) return false;
  HudSetting::Instance();  // made after the configuration, so its sprite names resolve
  return true;
}

void PlayerMng::Start() {
  // Both paths are set before the atlas and HUD are started, so that loading which follows sees
  // this scene's assets.
  UIAssetLoader::SettingTemplatePath = m_szSettingPath;
  UIAssetLoader::FontTemplatePath = m_szFontPath;
  CAtlasMng::instance()->AutoInit();
  HUDMesh::OnEnterGame();
}

void PlayerMng::Update() {
  if (!m_bShowHurt) return;
  const float now = engine::Time::time();
  // At most one round per frame, with no catching up: after a round at 10.0 the next comes on the
  // first frame past 10.3, and a frame at 11.5 still gives a single round.
  if (now > m_fLastShowTime + 0.3f) {
    m_fLastShowTime = now;
    ShowHurt();
  }
}

void PlayerMng::OnGUI() {
  using engine::GUI;
  using engine::Rect;
  if (GUI::Button(Rect(kButtonX[0], kButtonY, kButtonW, kButtonH), kAddText)) AddPlayer();
  if (GUI::Button(Rect(kButtonX[1], kButtonY, kButtonW, kButtonH), kDelText)) DelPlayer();
  // The label is chosen before the press is handled, so it shows the state from before this click.
  if (GUI::Button(Rect(kButtonX[2], kButtonY, kButtonW, kButtonH), m_bShowHurt ? kStopHurtText : kShowHurtText))
    m_bShowHurt = !m_bShowHurt;
  if (GUI::Button(Rect(kButtonX[3], kButtonY, kButtonW, kButtonH), kListText)) TestList();
}

void PlayerMng::OnDestory() { HUDMesh::OnLeaveGame(); }

engine::Vector3 PlayerMng::RandomPos() {
  const int x = engine::Random::Range(-5, 5);
  const int z = engine::Random::Range(-5, 5);
  return {static_cast<float>(x), 0, static_cast<float>(z)};
}

void PlayerMng::AddPlayer() {
  ++m_nID;
  engine::GameObject* go = engine::CreatePrimitive(engine::PrimitiveType::Cube, "Player" + std::to_string(m_nID));
  go->set_position(RandomPos());
  go->localScale = {0.2f, 1, 0.2f};
  auto* p = go->AddComponent<Player>();
  // The first actor in an empty map becomes the main one, so after DelPlayer() the next one added
  // is main again, although its number keeps counting up.
  p->m_bMain = m_Players.empty();
  p->m_nID = m_nID;
  m_Players[m_nID] = p;
  if (p->m_bMain) m_nMainID = m_nID;
  engine::Debug::Log("hud test: " + go->name() + " added" + (p->m_bMain ? " (main)" : ""));
}

void PlayerMng::DelPlayer() {
  engine::Debug::Log("hud test: " + std::to_string(m_Players.size()) + " actors deleted");
  // A handle may already be empty if its actor was destroyed elsewhere, so each is checked before
  // use.
  for (auto& [id, p] : m_Players)
    if (Player* pl = p.get()) engine::Object::Destroy(pl->gameObject());
  m_Players.clear();
}

void PlayerMng::ShowHurt() {
  ++m_nHurtRounds;
  for (auto& [id, p] : m_Players) {
    Player* pl = p.get();
    if (!pl) continue;
    pl->ShowHurt(engine::Random::Range(100, 50000));
    if (pl->m_bMain) pl->ShowExp(engine::Random::Range(1000, 5000));
  }
}

engine::GameObject* AddHudTestScene(const char* objectName) {
  // The scene's view: the actors' square (x and z from -5 to 4) seen from behind and above.
  if (engine::Camera* cam = engine::Camera::main()) {
    cam->set_position({0, 5, -14});
    cam->set_eulerAngles({18, 0, 0});
  }
  engine::GameObject* go = engine::GameObject::Create(objectName);
  go->AddComponent<PlayerMng>();
  return go;
}

// Each press adds three more values, so the list holds 3, then 6, and so on. The copy stops at
// size instead of taking the whole buffer.
void PlayerMng::TestList() {
  mIndics.Add(1);
  mIndics.Add(2);
  mIndics.Add(3);
  std::vector<int32_t> copy(mIndics.buffer.begin(), mIndics.buffer.begin() + mIndics.size);
  (void)copy;
}

}  // namespace emberlyn
