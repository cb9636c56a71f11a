/*
 * Follows an atlas texture from the first query to its release, using textures put in the
 * in-memory asset table. A query takes a reference, gives the atlas a material with a placeholder
 * and starts a load; frames then bring the real texture, raise the version and call the waiting
 * callbacks. Releasing the last reference only queues the atlas, and a separate pass drops the
 * texture later. Because loading moves on with frames, the tests run Frames between a query and
 * the checks of its result. The end covers the quality setting, the link material, sprites made
 * from textures and the list enumerator.
 */
#include <gtest/gtest.h>

#include "atlas/AltasUtils.h"
#include "atlas/CAtlasMng.h"
#include "atlas_fixture.h"
#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

using namespace emberlyn;
using atlastest::AtlasTest;
using atlastest::ConfigBytes;

namespace {
// An atlas with this shader name also needs a second texture, its own name with _alpha added. An
// atlas without a shader name loads just the main one.
constexpr const char* kMainAlpha = "Unlit/Transparent Colored MainAlpha";
const std::string kMainPath = "Assets/ArtAssets/HudAssets/Texture/Atlas/main.png";
}  // namespace

class AtlasLoading : public AtlasTest {
 protected:
  // Sprite and atlas ids are stored as valid values and so are kept: hp is sprite 1 in atlas 1
  // (main), star is sprite 2 in atlas 2 (icons). The tests rely on these numbers. Only main gets
  // the given shader name. On return the configuration is read, but no texture has been asked for.
  CAtlasMng* Setup(const std::string& shader = kMainAlpha, int version = 4) {
    PutConfig(ConfigBytes(version, {{"hp", "main", 1}, {"star", "icons", 2}}, {{"main", 1, shader}, {"icons", 2}}));
    return ReadyManager();
  }
};

TEST_F(AtlasLoading, APlaceholderUntilTheTextureIsThereThenTheRealTextureWithItsCompanion) {
  auto main = PutTexture("main", {200, 10, 10, 255});
  auto alpha = PutTexture("main_alpha", {128, 128, 128, 255});
  CAtlasMng* m = Setup();
  UITexAtlas* atlas = m->GetAtlasByID(1);
  int called = 0;
  m->QueryAtlasByID(1, [&] { ++called; });
  ASSERT_TRUE(atlas->m_material);
  EXPECT_EQ(atlas->m_material->shader(), engine::Shader::Find(kMainAlpha));
  // The material can be drawn at once: one transparent pixel serves as both main and alpha
  // texture, so nothing shows until the load ends.
  engine::Texture2D* placeholder = atlas->mainTexture();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->width(), 1);
  EXPECT_EQ(placeholder->height(), 1);
  EXPECT_EQ(placeholder->GetPixel32(0, 0), engine::Color32(0, 0, 0, 0));
  EXPECT_EQ(atlas->m_material->GetTexture("_MainAlpha"), placeholder);
  EXPECT_TRUE(atlas->m_bLoading);
  EXPECT_EQ(atlas->m_nRef, 1);
  EXPECT_EQ(called, 0);
  // The handle turns false when the texture is destroyed, so it can be tested later, when the raw
  // pointer must no longer be used.
  engine::Handle<engine::Texture2D> oldPlaceholder(placeholder);

  Frames(2);
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(atlas->m_bLoading);
  EXPECT_EQ(atlas->mainTexture(), main.get());
  EXPECT_EQ(atlas->MainAlphaTexture(), alpha.get());
  EXPECT_EQ(atlas->m_material->GetTexture("_MainAlpha"), alpha.get());
  // The version goes from 0 to 1 when the real texture is applied, so a user who remembers the
  // number can tell that the textures changed.
  EXPECT_EQ(atlas->m_nVersion, 1);
  EXPECT_FALSE(oldPlaceholder) << "the placeholder goes at the end of the frame";
  EXPECT_TRUE(m->IsLoadAtlasBySpriteID(1));
  EXPECT_EQ(m->GetSpriteAtlasVersion(1), 1);
}

// The second query, made through a sprite of the same atlas, finds the load already running and
// only adds its callback and its reference.
TEST_F(AtlasLoading, TwoQueriesBeforeTheTextureArriveStartOneLoadAndFireBothCallbacksOnce) {
  PutTexture("icons", {0, 255, 0, 255});
  CAtlasMng* m = Setup();
  int a = 0, b = 0, c = 0;
  m->QueryAtlasByID(2, [&] { ++a; });
  m->QueryAtlasBySpriteID(2, [&] { ++b; });
  Frames(3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(loads["Assets/ArtAssets/HudAssets/Texture/Atlas/icons.png"], 1);
  EXPECT_EQ(loads.count("Assets/ArtAssets/HudAssets/Texture/Atlas/icons_alpha.png"), 0u) << "no companion needed";
  // A loaded atlas takes the reference without calling back.
  m->QueryAtlasByID(2, [&] { ++c; });
  Frames(2);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(m->GetAtlasByID(2)->m_nRef, 3);
}

TEST_F(AtlasLoading, TheLastReferenceQueuesTheAtlasOnceNewestFirst) {
  PutTexture("main", {1, 1, 1, 255});
  PutTexture("main_alpha", {1, 1, 1, 255});
  PutTexture("icons", {1, 1, 1, 255});
  CAtlasMng* m = Setup();
  m->QueryAtlasByID(1, nullptr);
  m->QueryAtlasByID(1, nullptr);
  m->QueryAtlasByID(2, nullptr);
  Frames(2);
  // Counts atlases, not queries: three queries were made, two of them for atlas 1.
  EXPECT_EQ(m->m_QueryAtlas.size(), 2u);
  m->ReleaseAtlasByID(1);
  EXPECT_EQ(m->m_NeedReleaseAtlas.size(), 0) << "one reference left";
  const int v = m->GetAtlasByID(1)->m_nVersion;
  m->ReleaseAtlasByID(1);
  ASSERT_EQ(m->m_NeedReleaseAtlas.size(), 1);
  EXPECT_EQ(m->m_NeedReleaseAtlas.front(), 1);
  // Giving up the last reference raises the version as well, and takes the atlas out of
  // m_QueryAtlas below.
  EXPECT_EQ(m->GetAtlasByID(1)->m_nVersion, v + 1);
  EXPECT_EQ(m->m_QueryAtlas.size(), 1u);
  // Released, queried and released again: still queued once.
  m->QueryAtlasByID(1, nullptr);
  m->ReleaseAtlasByID(1);
  EXPECT_EQ(m->m_NeedReleaseAtlas.size(), 1);
  m->ReleaseAtlasBySprteID(2);
  ASSERT_EQ(m->m_NeedReleaseAtlas.size(), 2);
  EXPECT_EQ(m->m_NeedReleaseAtlas.front(), 2) << "newest at the front";
  EXPECT_EQ(m->m_NeedReleaseAtlas.back(), 1);
  // Nothing runs the release pass: the texture stays.
  Frames(5);
  EXPECT_TRUE(m->GetAtlasByID(1)->mainTexture());
}

TEST_F(AtlasLoading, TheReleasePassReleasesQueuedAtlasesAfterFifteenSeconds) {
  PutTexture("icons", {1, 1, 1, 255});
  CAtlasMng* m = Setup();
  m->QueryAtlasByID(2, nullptr);
  Frames(2);
  m->ReleaseAtlasByID(2);
  // A next update time in the past lets the pass run now. It finds the atlas queued but released
  // only a moment ago, so the texture stays.
  m->m_fNextUpdateTime = -1;
  m->ReleaseLogic();
  EXPECT_TRUE(m->GetAtlasByID(2)->mainTexture()) << "too early";
  UITexAtlas* a = m->GetAtlasByID(2);
  // Moving the release time back 16 seconds passes the limit of 15 without waiting.
  a->m_fReleaseTime = engine::Time::time() - 16;
  m->m_fNextUpdateTime = -1;
  const int v = a->m_nVersion;
  m->ReleaseLogic();
  EXPECT_FALSE(a->mainTexture());
  EXPECT_TRUE(a->m_material) << "the material stays for the next query";
  // Dropping the texture raises the version too, so users notice that the one they had is gone.
  EXPECT_EQ(a->m_nVersion, v + 1);
  EXPECT_EQ(m->m_NeedReleaseAtlas.size(), 0);
  // The next query loads again.
  m->QueryAtlasByID(2, nullptr);
  EXPECT_TRUE(a->m_bLoading);
  Frames(2);
  EXPECT_TRUE(a->mainTexture());
}

TEST_F(AtlasLoading, AFailedLoadIsReportedOnceAndNotTriedAgain) {
  CAtlasMng* m = Setup();  // no texture for "main"
  engine::LogCapture log;
  int called = 0;
  m->QueryAtlasByID(1, [&] { ++called; });
  Frames(2);
  UITexAtlas* a = m->GetAtlasByID(1);
  // The callback means that the load has ended, not that it worked; m_bLoadFailed tells the
  // difference.
  EXPECT_EQ(called, 1) << "waiting users are still told the load ended";
  EXPECT_FALSE(a->m_bLoading);
  EXPECT_TRUE(a->m_bLoadFailed);
  EXPECT_FALSE(a->m_szLoadError.empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "file not exist:" + kMainPath));
  ASSERT_TRUE(a->mainTexture());
  EXPECT_EQ(a->mainTexture()->width(), 1) << "the placeholder stays";
  EXPECT_EQ(a->m_nVersion, 0) << "no texture was applied";
  EXPECT_FALSE(m->IsLoadAtlasBySpriteID(1)) << "not reported as loaded";
  const size_t errors = log.lines(engine::LogType::Error).size();

  // Users keep querying (every mesh refill does): no new load and no new error line.
  engine::Texture2D* placeholder = a->mainTexture();
  // The first query is never released here, so each turn adds a reference and gives it back
  // without the atlas being queued for release. The failure flag is what stops a new load, and
  // with it an error line per frame.
  for (int i = 0; i < 20; ++i) {
    m->QueryAtlasByID(1, nullptr);
    EXPECT_FALSE(a->m_bLoading);
    Frames(1);
    m->ReleaseAtlasByID(1);
  }
  EXPECT_EQ(log.lines(engine::LogType::Error).size(), errors);
  EXPECT_EQ(a->mainTexture(), placeholder);
  EXPECT_TRUE(a->m_bLoadFailed);
}

// The main texture is present, yet the load counts as failed, because this shader needs both. The
// error names the missing companion, not the main file.
TEST_F(AtlasLoading, AMissingCompanionFailsTheLoadToo) {
  PutTexture("main", {9, 9, 9, 255});
  CAtlasMng* m = Setup();
  engine::LogCapture log;
  m->QueryAtlasByID(1, nullptr);
  Frames(2);
  EXPECT_TRUE(m->GetAtlasByID(1)->m_bLoadFailed);
  EXPECT_TRUE(
      log.Contains(engine::LogType::Error, "file not exist:Assets/ArtAssets/HudAssets/Texture/Atlas/main_alpha.png"));
}

TEST_F(AtlasLoading, OldFilesWithoutAShaderNameGetThePlainAtlasMaterial) {
  // Neither format stores a shader name. Version 0 has no ids either, but assignment in file order
  // gives the same 1 and 2, so sprite 1 is hp in both rounds.
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    // Called by hand so that each version starts with a fresh engine. The asset and load tables
    // are not cleared, so the check for main_alpha.png covers both rounds.
    SetUp();
    auto tex = PutTexture("main", {50, 60, 70, 255});
    CAtlasMng* m = Setup("", version);
    m->QueryAtlasBySpriteID(1, nullptr);
    Frames(2);
    UITexAtlas* a = m->FastGetAtlasBySpriteID(1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->m_material);
    EXPECT_EQ(a->m_material->shader(), engine::Shader::Find(CAtlasMng::kPlainAtlasShader));
    EXPECT_NE(a->m_material->shader(), nullptr);
    EXPECT_EQ(a->mainTexture(), tex.get());
    EXPECT_EQ(a->m_material->GetTexture("_MainAlpha"), nullptr) << "no companion for a plain atlas";
    EXPECT_EQ(loads.count("Assets/ArtAssets/HudAssets/Texture/Atlas/main_alpha.png"), 0u);
    TearDown();
  }
}

TEST_F(AtlasLoading, HelperObjectsAndTheLoaderGoingAwayAfterItsLastTask) {
  CAtlasMng* m = Setup();
  ASSERT_TRUE(m);
  engine::GameObject* start = engine::GameObject::Find(CAtlasMng::kStartObjectName);
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->dontDestroyOnLoad());
  ASSERT_TRUE(CAtlasMng::CAtlasLoader::s_pIns);
  // One second after the last task the loader removes itself; the next task makes a new one.
  for (int i = 0; i < 90 && CAtlasMng::CAtlasLoader::s_pIns; ++i) Frames(1);
  EXPECT_FALSE(CAtlasMng::CAtlasLoader::s_pIns);
  Frames(1);
  EXPECT_FALSE(engine::GameObject::Find(CAtlasMng::kLoaderObjectName));
  PutTexture("icons", {1, 1, 1, 255});
  m->QueryAtlasByID(2, nullptr);
  EXPECT_TRUE(engine::GameObject::Find(CAtlasMng::kLoaderObjectName));
  Frames(2);
  // 4 is the default width of PutTexture, which tells the real texture from the placeholder of
  // width 1.
  EXPECT_TRUE(m->GetAtlasByID(2)->mainTexture()->width() == 4);
}

TEST_F(AtlasLoading, LowQualityFollowsTheDeviceMemory) {
  struct Case {
    int mb;
    bool low;
  } cases[] = {{1024, true}, {1025, false}, {512, true}, {4096, false}};
  for (auto c : cases) {
    // 0 means not decided yet, so the next question looks at the memory size again. Without this
    // the first answer would hold for all cases. The limit itself counts as low: 1024 is low, 1025
    // is not.
    CAtlasMng::s_nLowQuality = 0;
    engine::SystemInfo::systemMemorySize = c.mb;
    EXPECT_EQ(CAtlasMng::IsLowQuality(), c.low) << c.mb;
  }
  // The memory is still 4096 from the last case, which alone would give false, so an explicit
  // setting wins over the device.
  CAtlasMng::SetQuality(0);
  EXPECT_TRUE(CAtlasMng::IsLowQuality());
  // The memory size is shared by the whole program and has to be put back for later tests.
  engine::SystemInfo::Reset();
}

TEST_F(AtlasLoading, TheLinkMaterialIsCountedAndGoesWithItsLastReference) {
  CAtlasMng* m = Setup();
  engine::Material* mat = m->QueryHypelinkMaterial();
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->shader(), engine::Shader::Find("Unlit/FillSolid"));
  // A second query gives the same material and adds a reference, so it takes two releases to
  // destroy it.
  EXPECT_EQ(m->QueryHypelinkMaterial(), mat);
  engine::Handle<engine::Material> h(mat);
  m->ReleaseHypelinkMaterial();
  EXPECT_TRUE(h);
  m->ReleaseHypelinkMaterial();
  EXPECT_FALSE(h);
  EXPECT_NE(m->GetHypelinkMaterial(), nullptr) << "made again on use";
}

TEST_F(AtlasLoading, SpriteFromTexture) {
  EXPECT_EQ(AltasUtils::CreateSpriteFromTexture(nullptr), nullptr);
  engine::Texture2D* t = engine::Texture2D::Create(30, 20);
  engine::Sprite* s = AltasUtils::CreateSpriteFromTexture(t);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->texture(), t);
  EXPECT_EQ(s->rect(), engine::Rect(0, 0, 30, 20));
  EXPECT_EQ(s->pivot(), engine::Vector2(0.5f, 0.5f));
}

// The enumerator starts before the first element and ends after the last, and reading at either
// place throws. MoveNext has to return true before each Current.
TEST(AtlasTools, TheTextureListEnumeratorRefusesToReadBeforeTheFirstStep) {
  UpdateTexNameList list;
  SelecctTexInfo a;
  a.m_szSpriteName = "a";
  list.push_back(a);
  // Changing the same variable after push_back would alter the first entry too if the list did not
  // hold copies.
  a.m_szSpriteName = "b";
  list.push_back(a);
  auto e = list.GetEnumerator();
  EXPECT_THROW(e.Current(), std::out_of_range);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current().m_szSpriteName, "a") << "push_back keeps a copy";
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current().m_szSpriteName, "b");
  EXPECT_FALSE(e.MoveNext());
  EXPECT_THROW(e.Current(), std::out_of_range);
}
