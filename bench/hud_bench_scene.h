#pragma once
// Scene set-up shared by the HUD benchmarks: fresh engine and HUD singletons on a 1280 x 720
// screen, an atlas "bench" filled by hand, and the main camera the renderers draw for.
#include <memory>
#include <string>

#include "atlas/CAtlasMng.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/font/Font.h"
#include "engine/render/Camera.h"
#include "hud/HUDMesh.h"
#include "hud/HUDTitleBase.h"
#include "hud/HudSetting.h"
#include "hud/UIFont.h"
#include "hud/UIAssetLoader.h"

namespace emberlyn::bench {

// Resets the engine and the HUD's singletons and registers an empty atlas "bench" of the given
// texture size; returns the atlas manager to add sprites to.
inline CAtlasMng* FreshHudAtlas(int texWidth, int texHeight) {
  engine::Engine::Reset();
  CAtlasMng::ResetForTests();
  UIAssetLoader::ResetForTests();
  HudSetting::ReleaseInstance();
  engine::Screen::width = 1280;
  engine::Screen::height = 720;
  CAtlasMng* mng = CAtlasMng::instance();
  auto atlas = std::make_shared<UITexAtlas>();
  atlas->m_szAtlasName = "bench";
  atlas->m_nTexWidth = texWidth;
  atlas->m_nTexHeight = texHeight;
  mng->m_TexAtlas.insert_or_assign("bench", atlas);
  return mng;
}

// A sprite of the atlas "bench"; an empty inner rectangle means no nine-slice border.
inline void AddBenchSprite(CAtlasMng* mng, const std::string& name, engine::Rect outer, engine::Rect inner) {
  auto s = std::make_shared<UISpriteInfo>();
  s->name = name;
  s->m_szAtlasName = "bench";
  s->outer = outer;
  s->inner = inner.width > 0 ? inner : outer;
  mng->m_AllSprite.insert_or_assign(name, s);
}

// The main camera, then the HUD entering the game.
inline engine::Camera* EnterHudGame() {
  auto* camGo = engine::GameObject::Create("Main Camera");
  camGo->tag = engine::Camera::kMainCameraTag;
  auto* cam = camGo->AddComponent<engine::Camera>();
  HUDMesh::OnEnterGame();
  return cam;
}

// The HUD font for the titles (16 px of the bench's font family); the caller keeps the font.
inline std::unique_ptr<engine::Font> UseBenchHudFont() {
  std::unique_ptr<engine::Font> font = engine::Font::FromFamily("WenQuanYi Micro Hei");
  auto* uiFont = engine::GameObject::Create("hud_font")->AddComponent<UIFont>();
  if (font) uiFont->set_dynamicFont(font.get());
  uiFont->set_dynamicFontSize(16);
  HUDTitleBase::s_pFont = uiFont;
  return font;
}

// A title row's look: centred white text with a shadow (shadow false: plain, for icons and bars).
inline HudTitleAttribute BenchRowAttribute(bool shadow) {
  HudTitleAttribute a;
  a.Style = shadow ? HudTitleAttribute::Effect::Shadow : HudTitleAttribute::Effect::None;
  a.OffsetX = 1;
  a.OffsetY = -1;
  a.clrShadow = {0, 0, 0, 200};
  a.clrLeftUp = a.clrLeftDown = a.clrRightUp = a.clrRightDown = engine::Color::white();
  a.AlignType = HUDAlignType::align_center;
  a.CharGap = 1;
  return a;
}

}  // namespace emberlyn::bench
