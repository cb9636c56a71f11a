// emberlyn pack turns the HUD's readable sources into the kinds the atlas manager and the HUD font
// read: font entries, material entries and the binary atlas configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "atlas/CAtlasMng.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Engine.h"
#include "engine/font/FontAsset.h"
#include "engine/render/MaterialAsset.h"
#include "engine/render/Texture2D.h"
#include "serialize/CSerialize.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "tools/pack_inspect.h"

using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using namespace emberlyn;
namespace fs = std::filesystem;

namespace {

// The tests look at the size of these images, not at their pixels. Building the string from a byte
// range keeps the zero bytes that a PNG contains.
std::string Png(int w, int h) {
  engine::Texture2D t(w, h);
  auto b = t.EncodeToPNG();
  return {b.begin(), b.end()};
}

// The gaps are deliberate. "main" has no size, so the packer has to read it from main.png, while
// "plain" states its size and needs no image. "plain", "mp" and "dot" have no id, so the packed
// configuration has to supply usable ones beside the fixed ids of "main" and "hp".
constexpr const char* kAtlasSource = R"({"saveCount": 3,
  "atlases": [{"name": "main", "id": 1, "shader": "Unlit/Transparent Colored MainAlpha"},
              {"name": "plain", "width": 32, "height": 16, "coordinates": "TexCoords"}],
  "sprites": [{"name": "hp", "atlas": "main", "rect": [0, 0, 10, 4], "padding": [1, 0, 0, 0], "id": 2},
              {"name": "mp", "atlas": "main", "rect": [0, 4, 10, 4]},
              {"name": "dot", "atlas": "plain", "rect": [0, 0, 0.5, 0.5]}]})";

// The engine is state shared by the whole process, so it is reset on both sides of a test. Sources
// go into Assets/Hud, but the pack starts at "src" above it; the folder path becomes the bundle
// name assets_hud.content.
class PackHudKinds : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
  fs::path Src() { return dir / "src" / "Assets" / "Hud"; }
  tools::PackResult Pack() { return tools::PackContent((dir / "src").string(), (dir / "out").string(), 1); }
  // Takes its path from the pack result, so check that the pack succeeded before calling this.
  std::shared_ptr<engine::AssetBundle> Bundle(const tools::PackResult& r) {
    return engine::AssetBundle::LoadFromFile(r.platformDir + "/assets_hud.content");
  }
  TempDir dir;
};

}  // namespace

TEST_F(PackHudKinds, FontsMaterialsAndTheAtlasConfigurationComeOutReadable) {
  // main.png serves twice: as the material's main texture and as the source of the size of atlas
  // "main". The alpha image has the same size.
  WriteFile(Src() / "main.png", Png(16, 8));
  WriteFile(Src() / "main_alpha.png", Png(16, 8));
  WriteFile(Src() / "assets_all.atlas.json", kAtlasSource);
  WriteFile(Src() / "hud.font.json", R"({"family": "WenQuanYi Micro Hei"})");
  WriteFile(Src() / "sprite.mat.json", R"({"shader": "Unlit/HUDSprite", "keywords": ["MAIN_ALPHA_ON"],
      "textures": {"_MainTex": {"texture": "Assets/Hud/main.png", "scale": [2, 1]},
                   "_MainAlpha": {"texture": "Assets/Hud/main_alpha.png"}},
      "floats": {"_ReverseY": 1}, "colors": {"_Color": [1, 0.5, 0.5, 1]}})");
  auto r = Pack();
  ASSERT_TRUE(r.ok) << r.error;
  auto b = Bundle(r);
  ASSERT_TRUE(b);

  // Entry names lose the ".json" of the source, so hud.font.json is loaded as "hud.font". The
  // atlas source is the exception: assets_all.atlas.json becomes "assets_all.bytes".
  auto font =
      engine::AssetCast<engine::FontAsset>(b->LoadAsset("hud.font", engine::AssetType::Of<engine::FontAsset>()));
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->font());
  // A Chinese character shows that a font covering the requested family's script was loaded; a
  // font with Latin letters alone would fail here.
  EXPECT_TRUE(font->font()->HasCharacter(U'勇'));

  auto mat = engine::AssetCast<engine::MaterialAsset>(
      b->LoadAsset("sprite.mat", engine::AssetType::Of<engine::MaterialAsset>()));
  ASSERT_TRUE(mat);
  engine::Material* m = mat->material();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shader(), engine::Shader::Find("Unlit/HUDSprite"));
  EXPECT_TRUE(m->IsKeywordEnabled("MAIN_ALPHA_ON"));
  ASSERT_TRUE(m->mainTexture());
  EXPECT_EQ(m->mainTexture()->width(), 16);
  // Both textures are 16x8, so their size could not reveal a mix-up. Comparing the pointers does.
  EXPECT_NE(m->GetTexture("_MainAlpha"), m->mainTexture());
  EXPECT_EQ(m->mainTextureScale(), engine::Vector2(2, 1));
  EXPECT_EQ(m->GetFloat("_ReverseY"), 1);
  EXPECT_EQ(m->GetColor("_Color").g, 0.5f);

  auto cfg = engine::AssetCast<engine::TextAsset>(
      b->LoadAsset("assets_all.bytes", engine::AssetType::Of<engine::TextAsset>()));
  ASSERT_TRUE(cfg);
  // Has to stop the test when there are no bytes, since the next check reads the first one.
  ASSERT_FALSE(cfg->bytes().empty());
  EXPECT_EQ(cfg->bytes()[0], 4) << "written as format version 4";
  CAtlasMng mng;
  // The archive reads straight from the asset's bytes, so cfg has to stay alive until Serialize is
  // done.
  CSerialize ar(SerializeType::read, cfg->bytes().data(), static_cast<int64_t>(cfg->bytes().size()));
  mng.Serialize(ar);
  // Comes after Serialize has filled in the atlases and sprites, and before the lookups between
  // names and ids below.
  mng.MakeSpriteAtlasID();
  // This is the source's saveCount of 3, not the format version 4 held in the first byte. The two
  // numbers differ so that swapping them would show.
  EXPECT_EQ(mng.m_nFileVersion, 3);
  const UITexAtlas* main = mng.GetAltas("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->m_nTexWidth, 16) << "size read from main.png";
  EXPECT_EQ(main->m_nTexHeight, 8);
  EXPECT_EQ(main->m_szShaderName, "Unlit/Transparent Colored MainAlpha");
  EXPECT_EQ(mng.GetAltas("plain")->m_Coordinates, UITexAtlas::Coordinates::TexCoords);
  EXPECT_EQ(mng.SpriteNameToID("hp"), 2);
  EXPECT_EQ(mng.GetSprite("hp")->paddingLeft, 1);
  // "mp" has no id in the source, so the test asks for it by name first; its atlas must still be
  // "main" with the fixed id 1.
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("mp")), 1);
  // Neither "dot" nor "plain" has a fixed id, so both sides come from the manager and the check
  // does not depend on the number chosen.
  EXPECT_EQ(mng.GetAtlasIDBySpriteID(mng.SpriteNameToID("dot")), mng.AtlasNameToID("plain"));

  // inspect tells what the entries hold.
  std::ostringstream out;
  std::string why;
  ASSERT_TRUE(tools::InspectFile(r.platformDir + "/assets_hud.content", out, &why)) << why;
  const std::string text = out.str();
  EXPECT_NE(text.find("font family \"WenQuanYi Micro Hei\""), std::string::npos) << text;
  EXPECT_NE(text.find("material shader \"Unlit/HUDSprite\""), std::string::npos) << text;
  // The counts follow from kAtlasSource: "main" and "plain" are the 2 atlases; "hp", "mp" and
  // "dot" are the 3 sprites.
  EXPECT_NE(text.find("atlas configuration: version 4, save count 3, 2 atlases, 3 sprites"), std::string::npos) << text;
}

TEST_F(PackHudKinds, BadSourcesStopThePackWithTheFileAndTheReason) {
  // Each case is one source file with one mistake in it, and the reason is a piece of the expected
  // message rather than all of it. In "rect outside", for example, the sprite starts at x 4 and is
  // 8 wide, so it ends at 12 in a texture 8 wide.
  struct Case {
    const char* what;
    const char* file;
    const char* content;
    const char* reason;
  } cases[] = {
      {"font without a source", "x.font.json", R"({"size": 3})", "needs \"family\" or \"file\""},
      {"font file missing", "x.font.json", R"({"file": "nope.ttf"})", "cannot read the font file"},
      {"font file outside", "x.font.json", R"({"file": "../../x.ttf"})", "must lie in the source's folder"},
      {"font file absolute", "x.font.json", R"({"file": "/usr/share/fonts/x.ttf"})", "must lie in the source's folder"},
      {"unknown shader", "x.mat.json", R"({"shader": "Nope"})", "no shader named \"Nope\""},
      {"texture of another folder", "x.mat.json",
       R"({"shader": "Unlit/HUDFont", "textures": {"_MainTex": {"texture": "Assets/Other/a.png"}}})",
       "which is no PNG texture of its folder"},
      {"material key", "x.mat.json", R"({"shader": "Unlit/HUDFont", "colour": 1})", "unknown material key"},
      {"unknown atlas", "a.atlas.json",
       R"({"atlases": [{"name": "m", "width": 8, "height": 8}], "sprites": [{"name": "s", "atlas": "q", "rect": [0,0,1,1]}]})",
       "unknown atlas \"q\""},
      {"rect outside", "a.atlas.json",
       R"({"atlases": [{"name": "m", "width": 8, "height": 8}], "sprites": [{"name": "s", "atlas": "m", "rect": [4,4,8,1]}]})",
       "outside its atlas texture"},
      {"no size and no png", "a.atlas.json", R"({"atlases": [{"name": "m"}], "sprites": []})", "no readable m.png"},
      {"wrong type", "a.atlas.json", R"({"atlases": [{"name": "m", "width": "wide", "height": 8}], "sprites": []})",
       "wrong type"},
      {"twice", "a.atlas.json",
       R"({"atlases": [{"name": "m", "width": 8, "height": 8}, {"name": "m", "width": 8, "height": 8}], "sprites": []})",
       "listed twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file of the case before. A leftover x.font.json, for instance, could stop the
    // pack before x.mat.json is reached, and the error would name the wrong file.
    fs::remove_all(dir / "src");
    WriteFile(Src() / c.file, c.content);
    auto r = Pack();
    EXPECT_FALSE(r.ok);
    // The message has to name the file as well as the reason, so that whoever packs a large tree
    // can find the source to correct.
    EXPECT_NE(r.error.find(c.file), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}
