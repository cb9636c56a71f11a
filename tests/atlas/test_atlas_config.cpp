/*
 * Checks the atlas configuration from raw bytes up to lookups by name and id. Some tests pass the
 * bytes of ConfigBytes straight to a bare manager and look at the stored values, or assign ids by
 * calling MakeSpriteAtlasID themselves. The others put the bytes in the fixture's asset table and
 * run frames, so that the manager reads them and assigns ids on its own. Both ways depend on the
 * same order: read, assign ids, look up. Until the configuration is read, name lookups give 0.
 */
#include <gtest/gtest.h>

#include <set>

#include "atlas/CAtlasMng.h"
#include "atlas_fixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "serialize/SerializeText.h"

using namespace emberlyn;
using atlastest::AtlasRow;
using atlastest::AtlasTest;
using atlastest::ConfigBytes;
using atlastest::SpriteRow;

namespace {

// Fills a bare manager from bytes at once, with no engine frame. Ids are left as stored: an atlas
// with id 3 keeps 3 here even when it is the only one, and MakeSpriteAtlasID is a separate call.
CAtlasMng Read(const std::vector<uint8_t>& bytes) {
  CAtlasMng m;
  CSerialize ar(SerializeType::read, bytes.data(), static_cast<int64_t>(bytes.size()));
  m.Serialize(ar);
  return m;
}

}  // namespace

// The same rows are written in every format, and the table tells what survives. Version 0 has no
// ids, so they read as 0; the shader name comes with version 2, the save count with 3 and the LOD
// flag with 4. A field the format lacks must read as its default and must not shift the fields
// after it.
TEST(AtlasConfig, EachFormatVersionReadsTheFieldsItHas) {
  const std::vector<SpriteRow> sprites = {{"hp", "main", 7, {1, 2, 30, 40}, 3}};
  const std::vector<AtlasRow> atlases = {{"main", 3, "Unlit/Transparent Colored MainAlpha", 0, true, 128, 64}};
  struct Case {
    int version;
    int32_t saveCount, spriteId, atlasId;
    const char* shader;
    bool canLod;
  } cases[] = {
      {0, 0, 0, 0, "", false},
      {1, 0, 7, 3, "", false},
      {2, 0, 7, 3, "Unlit/Transparent Colored MainAlpha", false},
      {3, 5, 7, 3, "Unlit/Transparent Colored MainAlpha", false},
      {4, 5, 7, 3, "Unlit/Transparent Colored MainAlpha", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    CAtlasMng m = Read(ConfigBytes(c.version, sprites, atlases, 5));
    ASSERT_EQ(m.GetAllSpriteNumb(), 1);
    ASSERT_EQ(m.GetAllAtlasNumb(), 1);
    EXPECT_EQ(m.m_nFileVersion, c.saveCount);
    const UISpriteInfo& s = *m.m_AllSprite.at("hp");
    EXPECT_EQ(s.m_nNameID, c.spriteId);
    EXPECT_EQ(s.m_nAtlasID, c.atlasId);
    EXPECT_EQ(s.outer, engine::Rect(1, 2, 30, 40));
    EXPECT_EQ(s.m_szAtlasName, "main");
    const UITexAtlas& a = *m.m_TexAtlas.at("main");
    EXPECT_EQ(a.m_nAtlasID, c.atlasId);
    EXPECT_EQ(a.m_szShaderName, c.shader);
    EXPECT_EQ(a.m_bCanLOD, c.canLod);
    EXPECT_EQ(a.m_szTexName, "main_tex");
    EXPECT_EQ(a.m_nTexWidth, 128);
    EXPECT_EQ(a.m_nTexHeight, 64);
  }
}

// Starts from a version 2 file to show that writing does not keep the format that was read: the
// output is version 4, which also has room for the save count 9 set below.
TEST(AtlasConfig, WritingGivesVersionFourAndReadsBackTheSame) {
  CAtlasMng m = Read(ConfigBytes(2, {{"a", "x", 2, {0, 0, 8, 8}}, {"b", "x", 1}}, {{"x", 1, "S", 7}}));
  EXPECT_EQ(m.m_TexAtlas.at("x")->m_Coordinates, UITexAtlas::Coordinates::TexCoords) << "7 reads as TexCoords";
  m.m_nFileVersion = 9;
  CSerialize w(SerializeType::write);
  m.Serialize(w);
  auto buf = w.GetBuffer();
  std::vector<uint8_t> bytes(buf.begin(), buf.begin() + w.GetBufferSize());
  ASSERT_FALSE(bytes.empty());
  // The first byte of a file is its format version.
  EXPECT_EQ(bytes[0], 4);
  CAtlasMng back = Read(bytes);
  EXPECT_EQ(back.m_nFileVersion, 9);
  ASSERT_EQ(back.GetAllSpriteNumb(), 2);
  EXPECT_EQ(back.m_AllSprite.begin()->first, "a") << "file order kept";
  EXPECT_EQ(back.m_AllSprite.at("a")->outer, engine::Rect(0, 0, 8, 8));
  // The coordinates value is written back as 1.
  const std::vector<uint8_t> again = bytes;
  CAtlasMng third = Read(again);
  EXPECT_EQ(third.m_TexAtlas.at("x")->m_Coordinates, UITexAtlas::Coordinates::TexCoords);
  // Find the atlas entry's coordinates field: after key, name and texture name texts.
  const std::string texName = "x_tex";
  // The coordinates value follows the texture name directly as a 32-bit number, so the position
  // after the text is its first byte. The lowest byte comes first: 1, 0, and so on. The 7 of the
  // source file is gone, because reading turned it into TexCoords.
  auto at = std::search(bytes.begin(), bytes.end(), texName.begin(), texName.end());
  ASSERT_NE(at, bytes.end());
  at += static_cast<std::ptrdiff_t>(texName.size());
  EXPECT_EQ(*at, 1);
  EXPECT_EQ(*(at + 1), 0);
}

TEST(AtlasConfig, DamagedFilesGiveFewerRecordsNeverAFailure) {
  auto bytes = ConfigBytes(4, {{"a", "x", 1, {1, 2, 3, 4}}, {"b", "x", 2}}, {{"x", 1}});
  // Cut inside the first sprite's outer rectangle: its last edges stay 0 and nothing later exists.
  const std::string key = "a";
  // head: version 1 + save count 4 + count 4; entry: key (4 + 1), name (4 + 1), then the rectangle
  const size_t rectAt = 1 + 4 + 4 + 5 + 5;
  // rectAt is 19, so 27 bytes remain. The rectangle is stored as edges of 4 bytes each; the cut
  // loses xMax and yMax, which would have been 1 + 3 = 4 and 2 + 4 = 6.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + rectAt + 8);  // xMin and yMin only
  CAtlasMng m = Read(cut);
  EXPECT_EQ(m.GetAllAtlasNumb(), 0);
  ASSERT_EQ(m.GetAllSpriteNumb(), 1) << "the begun entry is kept";
  const auto& s = *m.m_AllSprite.at("a");
  EXPECT_EQ(s.outer.xMin(), 1);
  EXPECT_EQ(s.outer.yMin(), 2);
  EXPECT_EQ(s.outer.xMax(), 0);
  EXPECT_EQ(s.outer.yMax(), 0);
  // Nothing at all, the version byte alone, a cut within the save count, and half of the file. The
  // check is an upper bound: a cut file may lose sprites but must not gain any.
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, bytes.size() / 2}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    CAtlasMng p = Read(part);
    EXPECT_LE(p.GetAllSpriteNumb(), 2) << n;
  }
}

TEST(AtlasConfig, RecordOperations) {
  UISpriteInfo s;
  EXPECT_FALSE(s.name.empty());
  EXPECT_EQ(s.outer, engine::Rect(0, 0, 1, 1));
  EXPECT_FALSE(s.hasPadding());
  s.paddingTop = 1;
  EXPECT_TRUE(s.hasPadding());
  s.m_szAtlasName = "a";
  // The clone is independent: the atlas name changed afterwards on s must not show up in c.
  auto c = s.Clone();
  s.m_szAtlasName = "b";
  EXPECT_EQ(c->m_szAtlasName, "a");
  EXPECT_EQ(c->paddingTop, 1);

  engine::Engine::Reset();
  UITexAtlas a;
  EXPECT_EQ(a.m_szAtlasName, "Input name");
  EXPECT_EQ(a.mainTexture(), nullptr);
  EXPECT_EQ(a.MainAlphaTexture(), nullptr);
  // The premultiplied answer is worked out once and kept when the shader changes.
  a.m_material = engine::Material::Create(engine::Shader::Find("Unlit/HUDSprite"));
  // The shader is removed before the first question, so the answer is worked out with no shader
  // and must be false, not a crash.
  a.m_material->set_shader(nullptr);
  EXPECT_FALSE(a.premultipliedAlpha());
  auto* tex = engine::Texture2D::Create(8, 4);
  a.m_material->set_mainTexture(tex);
  EXPECT_EQ(a.MainAlphaTexture(), tex) << "no companion: the main texture";
  a.SetTextureSizeByMaterial(a.m_material.get());
  EXPECT_EQ(a.texWidth(), 8);
  EXPECT_EQ(a.texHeight(), 4);
  // A null texture sets the size to 1 and does not keep the earlier 8. Sprite edges are divided by
  // this size for texture coordinates, so it must not become 0.
  a.SetTextureSizeByTexture(nullptr);
  EXPECT_EQ(a.texWidth(), 1);

  UITexAtlas stored;
  stored.m_szAtlasName = "n";
  stored.m_nAtlasID = 4;
  stored.m_szShaderName = "S";
  stored.m_bCanLOD = true;
  // AdjustAtlas takes the name, id, shader name and LOD flag from the stored record, but the
  // reference count and the material belong to the running program. Overwriting them would lose
  // users that still hold the atlas.
  a.m_nRef = 3;
  a.AdjustAtlas(stored);
  EXPECT_EQ(a.m_szAtlasName, "n");
  EXPECT_EQ(a.m_nAtlasID, 4);
  EXPECT_TRUE(a.IsCanLOD());
  EXPECT_EQ(a.m_nRef, 3) << "run-time state kept";
  EXPECT_EQ(a.mainTexture(), tex);
}

TEST(AtlasConfig, PremultipliedIsStoredOnceWorkedOut) {
  engine::Engine::Reset();
  UITexAtlas a;
  // No shader named "Premultiplied" exists in the engine; a name check on the material's shader:
  // with the plain shader the answer is false and stays false.
  a.m_material = engine::Material::Create(engine::Shader::Find("Unlit/Transparent Colored MainAlpha"));
  EXPECT_FALSE(a.premultipliedAlpha());
  a.m_PMA = 1;  // worked out once: later reads give the stored answer
  // Without a shader a fresh answer would be false, so a true answer here can come only from the
  // stored m_PMA.
  a.m_material->set_shader(nullptr);
  EXPECT_TRUE(a.premultipliedAlpha());
  engine::Engine::Reset();
}

TEST(AtlasConfig, TextExportNamesEveryLine) {
  CAtlasMng m = Read(ConfigBytes(4, {{"hp", "main", 1}}, {{"main", 1, "S"}}));
  SerializeText t(SerializeType::write);
  m.SerializeToTxt(t);
  const std::string text(t.text());
  for (const char* line : {"Version", "SaveCount", "AllSprite", "Sprite", "paddingBottom", "AtlasName", "NameID",
                           "AllAtlas", "Atlas", "TexName", "Coordinates", "texWidth", "ShaderName", "CanScale"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The same SerializeToTxt writes and reads; the mode of the SerializeText decides the direction.
  // A field added there therefore has to work both ways.
  SerializeText r = SerializeText::FromText(SerializeType::read, text);
  CAtlasMng back;
  back.SerializeToTxt(r);
  ASSERT_EQ(back.GetAllSpriteNumb(), 1);
  EXPECT_EQ(back.m_TexAtlas.at("main")->m_szShaderName, "S");
}

// The expected ids follow two steps. First, in file order, a stored id from 1 to count + 1 is kept
// if no earlier record took it; then the rest get the lowest free ids. With A 2, B 2, C 0, A keeps
// 2, B finds it taken and gets 1, and C gets 3. With A -3, B 1, B keeps its 1 although A comes
// first, and A gets 2.
TEST_F(AtlasTest, IdsKeepFreeStoredIdsInRangeAndFillTheGaps) {
  struct Case {
    const char* what;
    std::vector<AtlasRow> atlases;
    std::vector<int32_t> ids;
  } cases[] = {
      {"A 2, B 2, C 0", {{"A", 2}, {"B", 2}, {"C", 0}}, {2, 1, 3}},
      {"4 stays with 3 atlases (bound C + 1)", {{"A", 4}, {"B", 0}, {"C", 0}}, {4, 1, 2}},
      {"5 is out of range", {{"A", 5}, {"B", 0}, {"C", 0}}, {1, 2, 3}},
      {"version 0 ids by file order", {{"A", 0}, {"B", 0}}, {1, 2}},
      {"negative ids wait", {{"A", -3}, {"B", 1}}, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAtlasMng m = [&] {
      CAtlasMng mm;
      auto b = ConfigBytes(4, {}, c.atlases);
      CSerialize ar(SerializeType::read, b.data(), static_cast<int64_t>(b.size()));
      mm.Serialize(ar);
      return mm;
    }();
    // A manager filled by hand needs this call before any lookup by id; one that reads through
    // instance() has assigned its ids by the time ReadyManager returns.
    m.MakeSpriteAtlasID();
    for (size_t i = 0; i < c.atlases.size(); ++i) {
      const int32_t id = m.AtlasNameToID(c.atlases[i].key);
      EXPECT_EQ(id, c.ids[i]) << c.atlases[i].key;
      ASSERT_NE(m.GetAtlasByID(id), nullptr);
      EXPECT_EQ(m.GetAtlasByID(id)->m_szAtlasName, c.atlases[i].key) << "slot id - 1 holds it";
    }
  }
}

// The stored ids are deliberately poor, so correct answers can come only from the assignment. A
// sprite finds its atlas by name, which is why b, naming an atlas that is not in the file, ends
// with atlas id 0.
TEST_F(AtlasTest, SpritesGetTheIdOfTheirAtlasByNameAndSlotLookupsAnswerZeroOutside) {
  PutConfig(ConfigBytes(4, {{"a", "main", 0, {0, 0, 10.4f, 20.6f}}, {"b", "nowhere", 9}, {"c", "icons", 1}},
                        {{"main", 7}, {"icons", 0}}));
  CAtlasMng* m = ReadyManager();
  ASSERT_EQ(m->GetAllSpriteNumb(), 3);
  // Atlases: main keeps nothing (7 > 2 + 1), so main 1, icons 2. Sprites: c keeps 1, a 2, b 3.
  EXPECT_EQ(m->AtlasNameToID("main"), 1);
  EXPECT_EQ(m->AtlasNameToID("icons"), 2);
  EXPECT_EQ(m->SpriteNameToID("c"), 1);
  EXPECT_EQ(m->SpriteNameToID("a"), 2);
  EXPECT_EQ(m->SpriteNameToID("b"), 3);
  EXPECT_EQ(m->GetAtlasIDBySpriteID(2), 1);
  EXPECT_EQ(m->GetAtlasIDBySpriteID(3), 0) << "unknown atlas name";
  EXPECT_EQ(m->GetAtlasIDBySpriteID(1), 2);
  EXPECT_EQ(m->FastGetAtlasBySpriteID(2), m->GetAltas("main"));
  // Sizes are rounded to the nearest whole number: 10.4 gives 10 and 20.6 gives 21.
  EXPECT_EQ(m->GetSpriteWidth(2), 10);
  EXPECT_EQ(m->GetSpriteHeight(2), 21);
  // With three sprites, 4 is the first id past the end, and 0 and -1 lie below the first slot. The
  // plain lookups answer null, while the Safe ones answer the default records, so their callers
  // need no null check.
  for (int32_t bad : {0, -1, 4, 1000}) {
    EXPECT_EQ(m->GetSpriteByID(bad), nullptr) << bad;
    EXPECT_EQ(m->GetSafeSpriteByID(bad), m->m_defSprite.get()) << bad;
    EXPECT_EQ(m->GetAtlasByID(bad), nullptr) << bad;
    EXPECT_EQ(m->GetSafeAltasBySpriteID(bad), m->m_defTexAltas.get()) << bad;
    EXPECT_EQ(m->GetSpriteWidth(bad), 0);
  }
  EXPECT_EQ(m->SpriteNameToID(""), 0);
  EXPECT_EQ(m->SpriteNameToID("zzz"), 0);
  EXPECT_EQ(m->GetSprite(""), nullptr);
  EXPECT_EQ(m->GetAtlasNameBySpriteName("zzz"), nullptr);
  EXPECT_EQ(*m->GetAtlasNameBySpriteName("a"), "main");
  EXPECT_EQ(m->GetAllSprite().size(), 3u);
}

TEST_F(AtlasTest, TheConfigurationIsReadOneFrameAfterFirstUseAndOnlyOnce) {
  PutConfig(ConfigBytes(4, {{"hp", "main", 1}}, {{"main", 1}}));
  CAtlasMng* m = CAtlasMng::instance();
  ASSERT_TRUE(m);
  EXPECT_EQ(CAtlasMng::instance(), m);
  // Both helper objects exist as soon as instance() returns, before any frame has run.
  EXPECT_TRUE(engine::GameObject::Find(CAtlasMng::kStartObjectName));
  EXPECT_TRUE(engine::GameObject::Find(CAtlasMng::kLoaderObjectName));
  // Before the read: known names give 0 and the default records.
  EXPECT_EQ(m->SpriteNameToID("hp"), 0);
  EXPECT_EQ(m->GetSafeSpriteByID(1), m->m_defSprite.get());
  Frames(1);  // asked outside a frame: the next frame is the one after first use
  EXPECT_EQ(m->SpriteNameToID("hp"), 1);
  // Further calls to instance() must not start another read, which the load count of 1 below
  // confirms.
  for (int i = 0; i < 5; ++i) CAtlasMng::instance();
  Frames(3);
  EXPECT_EQ(loads[CAtlasMng::AssetAllCfgPath], 1) << "read once";
  EXPECT_EQ(m->m_nLoadNumb, 1);
}

TEST_F(AtlasTest, AMissingConfigurationIsLoggedAndNotRetried) {
  // The capture has to exist before the manager, because the errors are logged during the frames
  // that ReadyManager runs.
  engine::LogCapture log;
  CAtlasMng* m = ReadyManager();
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Load Error"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error,
                           "UI cfg load failed, url = Assets/ArtAssets/HudAssets/Texture/Atlas/assets_all.bytes"));
  EXPECT_EQ(m->GetAllSpriteNumb(), 0);
  for (int i = 0; i < 3; ++i) CAtlasMng::instance();
  Frames(3);
  EXPECT_EQ(loads[CAtlasMng::AssetAllCfgPath], 1);
}

TEST_F(AtlasTest, SpriteIdsTakenBeforeTheReadResolveAfterIt) {
  PutConfig(ConfigBytes(4, {{"hp", "main", 1}, {"mp", "main", 2}}, {{"main", 1}}));
  CAtlasMng* m = CAtlasMng::instance();
  SpriteIDRef hp("hp");
  // The 0 given before the read must not be remembered as the answer, or the reference would stay
  // 0 for good.
  EXPECT_EQ(hp.Get(), 0) << "not read yet";
  int told = 0;
  m->AddCfgLoadedListener([&] { ++told; });
  Frames(2);
  EXPECT_EQ(hp.Get(), 1);
  EXPECT_EQ(told, 1);
  // A new name drops the id found for the old one: mp resolves to 2, not to the 1 of hp.
  hp.set_name("mp");
  EXPECT_EQ(hp.Get(), 2);
}

TEST_F(AtlasTest, ANewerConfigurationReloadKeepsLoadedAtlasesAndAssignsIdsAgain) {
  PutConfig(ConfigBytes(4, {{"hp", "main", 1}}, {{"main", 1}}, 1));
  CAtlasMng* m = ReadyManager();
  UITexAtlas* main = m->GetAltas("main");
  // Set by hand to stand for two users, so that the reload can be seen to keep the count.
  main->m_nRef = 2;
  m->ReloadCfg(
      ConfigBytes(4, {{"hp", "main", 1}, {"new", "icons", 0}}, {{"main", 1, "Unlit/HUDSprite"}, {"icons", 0}}, 1));
  EXPECT_EQ(m->GetAllSpriteNumb(), 1) << "same save count: nothing happens";
  // Only the save count differs from the call above: 2 is newer than the 1 already read, so this
  // file is taken. The atlas record must stay at the same address, since users hold pointers to
  // it.
  m->ReloadCfg(
      ConfigBytes(4, {{"hp", "main", 1}, {"new", "icons", 0}}, {{"main", 1, "Unlit/HUDSprite"}, {"icons", 0}}, 2));
  EXPECT_EQ(m->GetAllSpriteNumb(), 2);
  EXPECT_EQ(m->GetAltas("main"), main) << "the same record, adjusted";
  EXPECT_EQ(main->m_szShaderName, "Unlit/HUDSprite");
  EXPECT_EQ(main->m_nRef, 2);
  // main keeps its stored 1, so icons, stored with 0, gets the next free id.
  EXPECT_EQ(m->AtlasNameToID("icons"), 2);
  EXPECT_EQ(m->GetAtlasIDBySpriteID(m->SpriteNameToID("new")), 2);
}

TEST(AtlasConfig, DamagedBytesNeverBreakReadingOrIdAssignment) {
  // Flip bytes of a good file at many places: reading yields what it yields, and every record that
  // was read gets a unique id whose slot holds it.
  const auto good = ConfigBytes(4, {{"a", "x", 1}, {"b", "y", 2}, {"c", "x", 9}}, {{"x", 1}, {"y", 5}});
  // A fixed seed makes every run damage the same bytes, so a failure can be repeated from the
  // round number in its message. The unsigned multiplication wraps around, which is well defined.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    // The right side of an assignment is evaluated first since C++17, so the value is drawn before
    // the position and the sequence is the same everywhere.
    for (int k = 0; k < 3; ++k) bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 24);
    // Every third round also cuts the file, to anything from 0 bytes to one less than its full
    // length.
    if (round % 3 == 0) bytes.resize(next() % bytes.size());
    CAtlasMng m = Read(bytes);
    m.MakeSpriteAtlasID();
    std::set<int32_t> ids;
    // Ids are unique, start at 1 and lead back to their own record, even when the damaged file
    // held duplicate, negative or huge ones.
    for (auto& [name, s] : m.m_AllSprite) {
      ASSERT_GE(s->m_nNameID, 1) << round;
      ASSERT_EQ(m.GetSpriteByID(s->m_nNameID), s.get()) << round;
      ASSERT_TRUE(ids.insert(s->m_nNameID).second) << round;
    }
    for (auto& [name, a] : m.m_TexAtlas) ASSERT_EQ(m.GetAtlasByID(a->m_nAtlasID), a.get()) << round;
  }
}

TEST_F(AtlasTest, HelperObjectsAreHiddenAndKeptOutOfSavedScenes) {
  ASSERT_NE(emberlyn::CAtlasMng::instance(), nullptr);
  auto* start = engine::GameObject::Find("_AltasMng_Start");
  ASSERT_NE(start, nullptr);
  // Compared for equality, so an additional flag would fail as well. DontSave covers saved scenes,
  // and dontDestroyOnLoad below covers a change of scene.
  EXPECT_EQ(start->hideFlags, engine::HideFlags::HideInHierarchy | engine::HideFlags::DontSave);
  EXPECT_TRUE(start->dontDestroyOnLoad());
}
