/*
 * Checks font entries, format versions and nested template data in bundles. A font payload holds
 * either a whole font file with a face index or just a family name. A malformed payload is refused
 * when it is decoded, while a family that is not installed lets the asset load and fails only when
 * its font is asked for. The font test needs the WenQuanYi Micro Hei family to be installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/font/FontAsset.h"

using namespace engine;

namespace {

// Returns the bytes of the file that the family resolves to and sets face to the family's index in
// it, since one collection file can hold several faces. EXPECT is used because ASSERT can't appear
// in a function that returns a value; the caller stops on an empty result.
std::vector<uint8_t> CjkFontFile(int& face) {
  std::string path;
  EXPECT_TRUE(Font::ResolveFamily("WenQuanYi Micro Hei", path, face));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(BundleKinds, FontEntriesOpenAsFontsFromEmbeddedBytesOrAFamilyName) {
  int face = 0;
  auto file = CjkFontFile(face);
  ASSERT_FALSE(file.empty());
  bundle::Writer w;
  w.Add(AssetKind::Font, "Assets/Fonts/embedded.ttc", FontAsset::EncodeEmbedded(file, face));
  w.Add(AssetKind::Font, "Assets/Fonts/hud.font", FontAsset::EncodeFamily("WenQuanYi Micro Hei"));
  w.Add(AssetKind::Font, "Assets/Fonts/missing.font", FontAsset::EncodeFamily("No Such Family Emberlyn"));
  auto b = AssetBundle::LoadFromMemory(w.Build(), "fonts");
  ASSERT_TRUE(b);

  for (const char* name : {"embedded.ttc", "hud.font"}) {
    auto a = AssetCast<FontAsset>(b->LoadAsset(name, AssetType::Of<FontAsset>()));
    ASSERT_TRUE(a) << name;
    Font* f = a->font();
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f, a->font()) << "made once";
    // The glyph is requested and looked up at the same size, so a font that opens but has no
    // usable glyph fails here.
    f->RequestCharactersInTexture("字", 20);
    CharacterInfo ci;
    EXPECT_TRUE(f->GetCharacterInfo(U'字', ci, 20)) << name;
  }
  auto family = AssetCast<FontAsset>(b->LoadAsset("hud.font", AssetType::Of<FontAsset>()));
  EXPECT_EQ(family->source(), FontAsset::Source::Family);
  EXPECT_EQ(family->family(), "WenQuanYi Micro Hei");

  // A family that is not installed: the entry opens, the font cannot be made, and says why.
  LogCapture log;
  auto missing = AssetCast<FontAsset>(b->LoadAsset("missing.font", AssetType::Of<FontAsset>()));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->font());
  EXPECT_TRUE(log.Contains(LogType::Error, "No Such Family Emberlyn"));

  // Unloading the bundle with its objects destroys the fonts it made.
  Handle<Font> held(family->font());
  b->Unload(true);
  EXPECT_FALSE(held);
}

TEST(BundleKinds, DamagedFontPayloadsAreRefused) {
  // Byte 4 of a payload names its source, and 9 is none that is known. The encoders accept an
  // empty family or empty data, so the last two rows show that it is Decode that refuses them.
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"empty", {}},
      {"short head", {'E', 'M', 'B', 'F', 1}},
      {"wrong magic", {'X', 'M', 'B', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 'a'}},
      {"unknown source", {'E', 'M', 'B', 'F', 9, 0, 0, 0, 0, 0, 0, 0, 'a'}},
      {"no family", FontAsset::EncodeFamily("")},
      {"no data", FontAsset::EncodeEmbedded({})},
  };
  for (auto& c : cases) {
    std::string why;
    EXPECT_FALSE(FontAsset::Decode(c.payload, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(BundleKinds, OldBundlesOpenNewerOnesAreRefusedWithTheReason) {
  bundle::Writer w;
  w.AddText("Assets/a.txt", "hello");
  auto b = w.Build();
  // A version 1 bundle (no fonts, no materials) still opens.
  auto v1 = b;
  // Changes the low byte of the version and nothing else, so a text entry must have the same
  // layout in versions 1 and 2.
  v1[4] = 1;
  bundle::Index idx;
  std::string why;
  EXPECT_TRUE(bundle::Parse(v1.data(), v1.size(), idx, &why)) << why;

  auto v9 = b;
  v9[4] = 9;
  EXPECT_FALSE(bundle::Parse(v9.data(), v9.size(), idx, &why));
  // Compared word for word, with 2 as the current version, so raising the format version means
  // changing this text too.
  EXPECT_EQ(why, "bundle format version 9 is newer than this build reads (2)");

  // Font and material kinds came with version 2: inside a version 1 bundle they are damage.
  bundle::Writer fw;
  fw.Add(AssetKind::Font, "Assets/f.font", FontAsset::EncodeFamily("x"));
  auto f1 = fw.Build();
  f1[4] = 1;
  EXPECT_FALSE(bundle::Parse(f1.data(), f1.size(), idx, &why));
  EXPECT_EQ(why, "unknown entry kind");
}

TEST(BundleKinds, TemplateDataFieldsCarryNestedRecords) {
  // A field of type "data" keeps its JSON as it stands, here an array of one record that itself
  // holds an array. GetData gives null for a field of another type, such as the float.
  const char* text = R"({"name": "Setting", "components": [{"type": "HudAniSetting", "fields": [
      {"name": "m_fDurationTime", "type": "float", "value": 2.5},
      {"name": "PlayerTitle", "type": "data", "value": [{"Style": 1, "clrShadow": [0, 0, 0, 255]}]}]}]})";
  TemplateNode node;
  std::string why;
  ASSERT_TRUE(FromJson(nlohmann::json::parse(text), node, &why)) << why;
  const ComponentData* c = node.FindComponent("HudAniSetting");
  ASSERT_TRUE(c);
  const nlohmann::json* titles = c->GetData("PlayerTitle");
  ASSERT_TRUE(titles);
  EXPECT_EQ((*titles)[0]["Style"], 1);
  EXPECT_FALSE(c->GetData("m_fDurationTime")) << "not a data field";
  // Round trip through the stored form.
  TemplateNode again;
  // The writer has to mark the field as data again; under another type GetData would give null in
  // the comparison below.
  ASSERT_TRUE(FromJson(ToJson(node), again, &why)) << why;
  EXPECT_EQ(*again.FindComponent("HudAniSetting")->GetData("PlayerTitle"), *titles);
}
