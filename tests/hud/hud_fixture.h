#pragma once
// A fresh engine world with a hand-made atlas configuration and the HUD font, for the HUD's
// quad, mesh and title tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "atlas/CAtlasMng.h"
#include "engine/core/GameObject.h"
#include "engine/font/Font.h"
#include "hud/HUDMesh.h"
#include "hud/HUDRender.h"
#include "hud/HUDTitleInfo.h"
#include "hud/HUDTitleBase.h"
#include "hud/HudSetting.h"
#include "hud/UIAssetLoader.h"
#include "hud/UIFont.h"
#include "tests/engine/engine_fixture.h"

namespace emberlyn::testing {

// The CJK font installed by scripts/setup.sh.
inline constexpr const char* kHudFontFamily = "WenQuanYi Micro Hei";

// What the title batcher does with a visible title: every quad into the mesh of its atlas (glyphs
// and default-sprite quads into the font mesh).
inline void PutInMeshes(HUDTitleInfo& title, HUDRender& group) {
  for (int32_t i = 0; i < title.m_aSprite.size; ++i) {
    HUDVertex* v = title.m_aSprite.buffer[i];
    HUDMesh* m = v->AtlasID == 0 ? group.FontMesh() : group.QueryMesh(v->AtlasID);
    v->hudMesh = m;
    m->PushHUDVertex(v);
  }
  title.m_bInitHUDMesh = true;
}

class HudTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mng = CAtlasMng::instance();
    ASSERT_NE(mng, nullptr);
  }
  void TearDown() override { EngineTest::TearDown(); }

  // An atlas of the configuration (pixel coordinates unless texCoords).
  UITexAtlas* AddAtlas(const std::string& name, int w, int h, bool texCoords = false) {
    auto a = std::make_shared<UITexAtlas>();
    a->m_szAtlasName = name;
    a->m_szTexName = name;
    a->m_nTexWidth = w;
    a->m_nTexHeight = h;
    a->m_Coordinates = texCoords ? UITexAtlas::Coordinates::TexCoords : UITexAtlas::Coordinates::Pixels;
    mng->m_TexAtlas.insert_or_assign(name, a);
    return a.get();
  }
  UISpriteInfo* AddSprite(const std::string& name, const std::string& atlas, engine::Rect outer,
                          engine::Rect inner = {}) {
    auto s = std::make_shared<UISpriteInfo>();
    s->name = name;
    s->m_szAtlasName = atlas;
    s->outer = outer;
    s->inner = inner.width > 0 ? inner : outer;
    mng->m_AllSprite.insert_or_assign(name, s);
    return s.get();
  }
  // Gives the records their ids, as a configuration read does.
  void CommitAtlases() {
    mng->MakeSpriteAtlasID();
    mng->m_bInitCfg = true;
    mng->n_nObjNumb = mng->GetAllSpriteNumb() + mng->GetAllAtlasNumb() + 10;
  }
  int32_t Id(const std::string& sprite) const { return mng->SpriteNameToID(sprite); }

  // The HUD font: a UIFont over the installed CJK font.
  UIFont* UseHudFont(int size = 16) {
    if (!font) {
      std::string why;
      font = engine::Font::FromFamily(kHudFontFamily, &why);
      EXPECT_TRUE(font) << why;
    }
    auto* f = engine::GameObject::Create("hud_font")->AddComponent<UIFont>();
    f->set_dynamicFont(font.get());
    f->set_dynamicFontSize(size);
    HUDTitleBase::s_pFont = f;
    return f;
  }

  CAtlasMng* mng = nullptr;
  std::unique_ptr<engine::Font> font;
};

}  // namespace emberlyn::testing
