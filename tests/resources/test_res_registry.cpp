#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/BundleFormat.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"
#include "tools/Packer.h"
#include "resources/Assets.h"
#include "resources/Versions.h"

using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
using namespace vorn;
namespace fs = std::filesystem;

namespace {

const engine::AssetType kBytes = engine::AssetType::Of(engine::AssetKind::Bytes);

std::string SceneJson(const char* root) { return std::string(R"({"roots":[{"name":")") + root + R"("}]})"; }

void WriteBundle(const fs::path& p, engine::bundle::Writer& w) {
  auto b = w.Build();
  WriteFile(p, std::string(b.begin(), b.end()));
}

class ResRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    fs::path src = dir / "src";
    WriteFile(src / "Lua/Main.lua", "function Main() end");
    WriteFile(src / "Lua/UI/Common/util.lua", "return 1");
    WriteFile(src / "Assets/Data/readme.txt", "hello");
    WriteFile(src / "Assets/Data/Hud.asset.json", R"({"$type":"HudSetting","size":3})");
    engine::Texture2D t(2, 2);
    auto png = t.EncodeToPNG();
    WriteFile(src / "Assets/Art/icon.png", std::string(png.begin(), png.end()));
    WriteFile(src / "Assets/Scenes/Boot.scene.json", SceneJson("BootRoot"));
    WriteFile(src / "Assets/Scenes/Extra.scene.json", SceneJson("ExtraRoot"));
    auto r = emberlyn::tools::PackContent(src.string(), (dir / "out").string(), 3);
    ASSERT_TRUE(r.ok) << r.error;
    base = r.platformDir + "/";
    fs::create_directories(dir / "update");
    Assets::basePath = base;
    Assets::updatePath = (dir / "update").string() + "/";
  }
  void TearDown() override { engine::Engine::Reset(); }

  template <class F>
  bool RunUntil(F done, int maxFrames = 20) {
    for (int i = 0; i < maxFrames && !done(); ++i) engine::Engine::Get().Frame();
    return done();
  }

  void InitManifest() {
    auto m = Assets::Initialize();
    ASSERT_TRUE(m);
    ASSERT_TRUE(RunUntil([&] { return m->isDone(); }));
    ASSERT_EQ("", m->error());
  }

  // A fresh registry over the same folders (a cached manifest bundle would be shared otherwise).
  void Reinit() {
    Assets::ResetAll();
    Assets::basePath = base;
    Assets::updatePath = (dir / "update").string() + "/";
  }

  TempDir dir;
  std::string base;
};

}  // namespace

TEST_F(ResRegistry, InitializeLoadsTheManifestFromItsBundle) {
  auto m = Assets::Initialize();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->isDone());  // asynchronous
  EXPECT_EQ(0, m->refCount);
  EXPECT_TRUE(engine::GameObject::Find("Assets"));
  ASSERT_TRUE(RunUntil([&] { return m->isDone(); }));
  EXPECT_EQ("", m->error());
  EXPECT_FLOAT_EQ(1.0f, m->progress());
  auto manifest = Assets::GetManifest();
  ASSERT_TRUE(manifest);
  EXPECT_EQ(2u, manifest->luaBundles.size());
  auto paths = Assets::GetAllAssetPaths();
  EXPECT_NE(paths.end(), std::find(paths.begin(), paths.end(), "Assets/LuaBytes/UI/Common/util.lua.bytes"));
  EXPECT_TRUE(Assets::GetAllDependencies("lua.content").empty());
  EXPECT_TRUE(Assets::GetAllDependencies("unknown").empty());
  EXPECT_TRUE(Assets::FindBundle(base + "manifest.content"));
}

TEST_F(ResRegistry, LuaBundleServesScriptsByAssetName) {
  InitManifest();
  auto b = Assets::LoadBundle("lua_ui_common.content");
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->isDone());
  ASSERT_TRUE(b->assetBundle());
  auto t = b->assetBundle()->LoadAsset<engine::TextAsset>("util.lua.bytes");
  ASSERT_TRUE(t);
  EXPECT_EQ("return 1", t->text());
}

TEST_F(ResRegistry, SameAssetSharesOneCountedRequestUnloadedAfterLastRelease) {
  InitManifest();
  auto a = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  auto b = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(2, a->refCount);
  ASSERT_TRUE(a->isDone());
  ASSERT_TRUE(a->asset);
  EXPECT_EQ("hello", engine::AssetCast<engine::TextAsset>(a->asset)->text());
  std::string bundlePath = base + "assets_data.content";
  EXPECT_TRUE(Assets::FindBundle(bundlePath));

  Assets::UnloadAsset(a);
  engine::Engine::Get().RunFrames(2);
  EXPECT_EQ(a, Assets::FindAsset("Assets/Data/readme.txt"));
  EXPECT_EQ(LoadState::Loaded, a->loadState());

  auto asset = a->asset;
  Assets::UnloadAsset(b);
  EXPECT_EQ(a, Assets::FindAsset("Assets/Data/readme.txt"));  // never inside the caller's call
  engine::Engine::Get().Frame();
  EXPECT_FALSE(Assets::FindAsset("Assets/Data/readme.txt"));
  EXPECT_EQ(LoadState::Unload, a->loadState());
  EXPECT_FALSE(Assets::FindBundle(bundlePath));  // its bundle went with it
  EXPECT_FALSE(asset->alive());
}

TEST_F(ResRegistry, ReleasedWhileLoadingWaitsUntilDone) {
  InitManifest();
  engine::AsyncOperation::SetFramesToComplete(3);
  auto r = Assets::LoadAssetAsync("Assets/Data/Hud.asset", engine::AssetType::Of(engine::AssetKind::Data));
  ASSERT_TRUE(r);
  Assets::UnloadAsset(r);
  engine::Engine::Get().Frame();
  EXPECT_FALSE(r->isDone());
  EXPECT_TRUE(Assets::FindAsset("Assets/Data/Hud.asset"));
  ASSERT_TRUE(RunUntil([&] { return !Assets::FindAsset("Assets/Data/Hud.asset"); }));
  EXPECT_EQ(LoadState::Unload, r->loadState());
  EXPECT_EQ("", r->error());
}

TEST_F(ResRegistry, ReleaseThenRetainBeforeThePassKeepsTheRequest) {
  InitManifest();
  auto r = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  Assets::UnloadAsset(r);  // count 0: waits for the pass
  auto again = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  EXPECT_EQ(r, again);
  engine::Engine::Get().RunFrames(3);
  EXPECT_EQ(r, Assets::FindAsset("Assets/Data/readme.txt"));
  EXPECT_EQ(LoadState::Loaded, r->loadState());
  ASSERT_TRUE(r->asset);
  EXPECT_TRUE(r->asset->alive());
  // Released for good it goes, once; a second Unload changes nothing.
  Assets::UnloadAsset(r);
  engine::Engine::Get().Frame();
  EXPECT_FALSE(Assets::FindAsset("Assets/Data/readme.txt"));
  r->Unload();
  EXPECT_EQ(LoadState::Unload, r->loadState());
}

TEST_F(ResRegistry, CompletionCallbackSetAfterASyncLoadStillFires) {
  InitManifest();
  auto first = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  auto second = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  int calls = 0;
  second->completed = [&](AssetRequest& r) {
    ++calls;
    EXPECT_TRUE(r.asset);
  };
  engine::Engine::Get().Frame();
  EXPECT_EQ(1, calls);
  EXPECT_FALSE(second->completed);
}

TEST_F(ResRegistry, UnknownPathCompletesWithError) {
  InitManifest();
  engine::LogCapture log;
  auto r = Assets::LoadAsset("Assets/Nope.txt", kBytes);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ("error! file not exist:Assets/Nope.txt", r->error());
  EXPECT_TRUE(log.Contains("资源没有收集打包Assets/Nope.txt"));
  EXPECT_FALSE(Assets::LoadAsset("", kBytes));
  EXPECT_TRUE(log.Contains("invalid path"));
  EXPECT_FALSE(Assets::LoadBundle(""));
  EXPECT_TRUE(log.Contains("assetBundleName == null"));
  EXPECT_FALSE(Assets::LoadSceneAsync("", false));
}

TEST_F(ResRegistry, SearchFolderResolvesBareNames) {
  InitManifest();
  Assets::AddSearchPath("Assets/Art");
  Assets::AddSearchPath("Assets/Data");
  auto r = Assets::LoadAsset("readme.txt", kBytes);
  ASSERT_TRUE(r);
  EXPECT_EQ("Assets/Data/readme.txt", r->name);
  EXPECT_EQ("", r->error());
}

TEST_F(ResRegistry, BundleInTheUpdateFolderWinsOverThePackage) {
  InitManifest();
  engine::bundle::Writer w;
  w.AddText("Assets/Data/readme.txt", "updated");
  WriteBundle(dir / "update/assets_data.content", w);
  auto r = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  ASSERT_TRUE(r->asset);
  EXPECT_EQ("updated", engine::AssetCast<engine::TextAsset>(r->asset)->text());
  auto b = Assets::LoadBundle("lua.content");
  EXPECT_EQ(base + "lua.content", b->name);
}

TEST_F(ResRegistry, PackagedContainerServesBundlesWithoutLooseFiles) {
  // Only ver and res, as an installed update holds them.
  fs::path inst = dir / "installed";
  fs::create_directories(inst);
  fs::copy_file(base + "res", inst / "res");
  fs::copy_file(base + "ver", inst / "ver");
  ASSERT_TRUE(Versions::LoadDisk((inst / "res").string()));
  Assets::basePath = (inst).string() + "/";
  Assets::updatePath = (inst).string() + "/";
  InitManifest();
  auto r = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  ASSERT_TRUE(r->asset) << r->error();
  EXPECT_EQ("hello", engine::AssetCast<engine::TextAsset>(r->asset)->text());
}

TEST_F(ResRegistry, SingleSceneReplacesThePreviousOneAdditiveStays) {
  InitManifest();
  auto boot = Assets::LoadSceneAsync("Assets/Scenes/Boot.scene", false);
  ASSERT_TRUE(boot);
  EXPECT_EQ("Boot", boot->sceneName);
  EXPECT_EQ("assets_scenes.content", boot->assetBundleName);
  ASSERT_TRUE(RunUntil([&] { return boot->isDone(); }));
  EXPECT_EQ("", boot->error());
  EXPECT_TRUE(engine::GameObject::Find("BootRoot"));
  EXPECT_EQ(boot, Assets::runningScene());

  auto extra = Assets::LoadSceneAsync("Assets/Scenes/Extra.scene", true);
  ASSERT_TRUE(RunUntil([&] { return extra->isDone(); }));
  EXPECT_TRUE(engine::GameObject::Find("BootRoot"));
  EXPECT_TRUE(engine::GameObject::Find("ExtraRoot"));
  EXPECT_EQ(boot, Assets::runningScene());

  auto again = Assets::LoadSceneAsync("Assets/Scenes/Boot.scene", false);
  EXPECT_NE(boot, again);
  EXPECT_EQ(0, boot->refCount);
  ASSERT_TRUE(RunUntil([&] { return again->isDone() && boot->loadState() == LoadState::Unload; }));
  EXPECT_EQ(again, Assets::runningScene());
  EXPECT_TRUE(engine::GameObject::Find("BootRoot"));

  Assets::UnloadScene(extra);
  engine::Engine::Get().RunFrames(3);
  EXPECT_FALSE(engine::GameObject::Find("ExtraRoot"));
}

TEST_F(ResRegistry, SyncSceneRequestWithoutItsBundleReportsIt) {
  InitManifest();
  engine::LogCapture log;
  auto r = std::make_shared<SceneAssetRequest>("Assets/Scenes/Gone.scene", "gone.content", false);
  r->Load();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ("bundle == null", r->error());
  auto noBundle = std::make_shared<SceneAssetRequest>("Assets/Scenes/Nowhere.scene", "", true);
  noBundle->Load();
  EXPECT_TRUE(noBundle->isDone());
  EXPECT_NE(std::string::npos, noBundle->error().find("Nowhere"));
}

TEST_F(ResRegistry, AsyncAssetWithFailingDependencyTakesItsError) {
  InitManifest();
  engine::bundle::Writer w;
  w.AddText("Assets/X/a.txt", "A");
  WriteBundle(fs::path(base) / "main.content", w);
  auto m = std::make_shared<Manifest>();
  m->dirs = {"Assets/X"};
  m->bundles = {{"main.content", 0, {1}, 0, ""}, {"missing.content", 1, {}, 0, ""}};
  m->assets = {{"a.txt", 0, 0}};
  Assets::OnLoadManifest(m);
  EXPECT_EQ(std::vector<std::string>{"missing.content"}, Assets::GetAllDependencies("main.content"));
  engine::LogCapture log;
  auto r = Assets::LoadAssetAsync("Assets/X/a.txt", kBytes);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(0.0f, r->progress());
  ASSERT_TRUE(RunUntil([&] { return r->isDone(); }));
  EXPECT_EQ("unable to load assetBundle:" + base + "missing.content", r->error());
  EXPECT_FALSE(r->asset);
}

TEST_F(ResRegistry, BundleStartSlotsPerFrame) {
  InitManifest();
  auto a = Assets::LoadBundleAsync("lua.content");
  auto b = Assets::LoadBundleAsync("lua_ui_common.content");
  EXPECT_EQ(LoadState::LoadAsset, a->loadState());  // 0: started at once
  EXPECT_EQ(LoadState::LoadAsset, b->loadState());

  Assets::MAX_BUNDLES_PERFRAME = 1;
  auto c = Assets::LoadBundleAsync("assets_data.content");
  auto d = Assets::LoadBundleAsync("assets_art.content");
  EXPECT_EQ(LoadState::Init, c->loadState());
  EXPECT_EQ(LoadState::Init, d->loadState());
  EXPECT_FLOAT_EQ(0.0f, c->progress());
  ASSERT_TRUE(RunUntil([&] { return c->loadState() != LoadState::Init; }));
  EXPECT_EQ(LoadState::Init, d->loadState());
  ASSERT_TRUE(RunUntil([&] { return c->isDone() && d->isDone(); }));
  EXPECT_TRUE(d->assetBundle());
}

TEST_F(ResRegistry, ManifestMapsTakeTheLaterOfRepeatedEntries) {
  auto m = std::make_shared<Manifest>();
  m->dirs = {"Assets/A"};
  m->bundles = {{"one.content", 0, {1}, 0, ""}, {"two.content", 1, {}, 0, ""}, {"one.content", 2, {}, 0, ""}};
  m->assets = {{"x.txt", 0, 0}, {"x.txt", 1, 0}};
  Assets::OnLoadManifest(m);
  EXPECT_EQ("two.content", Assets::GetAssetBundleName("Assets/A/x.txt"));
  EXPECT_TRUE(Assets::GetAllDependencies("one.content").empty());  // the later entry's (empty) list
  EXPECT_TRUE(Assets::GetAllDependencies("two.content").empty());
  EXPECT_EQ(std::vector<std::string>{"Assets/A/x.txt"}, Assets::GetAllAssetPaths());
  EXPECT_EQ(m, Assets::GetManifest());
}

TEST_F(ResRegistry, ManifestIndicesOutOfRangeAreReported) {
  auto writeManifest = [&](const Manifest& m) {
    engine::bundle::Writer w;
    std::string t = m.ToJson().dump();
    w.Add(engine::AssetKind::Data, "Assets/Manifest.asset", std::vector<uint8_t>(t.begin(), t.end()),
          Manifest::kTypeName);
    WriteBundle(fs::path(base) / "manifest.content", w);
  };
  Manifest skip;
  skip.dirs = {"Assets/D"};
  skip.bundles = {{"x.content", 0, {}, 0, ""}};
  skip.assets = {{"ok.txt", 0, 0}, {"lost.txt", -1, 0}};
  writeManifest(skip);
  {
    engine::LogCapture log;
    InitManifest();
    EXPECT_TRUE(log.Contains("Assets/D/lost.txt bundle -1 not exist."));
    EXPECT_EQ(std::vector<std::string>{"Assets/D/ok.txt"}, Assets::GetAllAssetPaths());
  }
  for (int which = 0; which < 3; ++which) {
    Manifest bad = skip;
    bad.assets = {{"ok.txt", 0, 0}};
    if (which == 0) bad.bundles[0].deps = {9};
    if (which == 1) bad.assets[0].dir = 4;
    if (which == 2) bad.luaBundles = {{7, 0}};
    writeManifest(bad);
    Reinit();
    engine::LogCapture log;
    auto m = Assets::Initialize();
    ASSERT_TRUE(RunUntil([&] { return m->isDone(); }));
    EXPECT_EQ(0u, m->error().rfind("manifest error: ", 0)) << which << " " << m->error();
  }
}

TEST_F(ResRegistry, ManifestBundleMissingOrWithoutManifest) {
  fs::remove(fs::path(base) / "manifest.content");
  engine::LogCapture log;
  auto m = Assets::Initialize();
  ASSERT_TRUE(RunUntil([&] { return m->isDone(); }));
  EXPECT_EQ("assetBundle == null", m->error());
  EXPECT_FALSE(Assets::GetManifest());

  engine::bundle::Writer w;
  w.AddText("Assets/Other.txt", "x");
  WriteBundle(fs::path(base) / "manifest.content", w);
  Reinit();
  auto m2 = Assets::Initialize();
  ASSERT_TRUE(RunUntil([&] { return m2->isDone(); }));
  EXPECT_EQ("manifest == null", m2->error());

  // The manifest's bundle: its file name with every ".asset" turned into the extension, lower case.
  Reinit();
  Assets::ManifestAsset = "Assets/Game.asset.Asset.asset";
  auto m3 = Assets::Initialize();
  EXPECT_EQ("Game.asset.Asset.asset", m3->assetName);
  EXPECT_TRUE(Assets::FindBundle(base + "game.content.asset.content"));
}

TEST_F(ResRegistry, ReleasedManifestRequestTakesTheManifestWithIt) {
  auto m = Assets::Initialize();
  ASSERT_TRUE(RunUntil([&] { return m->isDone(); }));
  ASSERT_TRUE(Assets::GetManifest());
  m->Release();
  engine::Engine::Get().Frame();
  EXPECT_FALSE(Assets::GetManifest());
}

TEST_F(ResRegistry, RefCounterReleasesWithItsObject) {
  InitManifest();
  auto r = Assets::LoadAsset("Assets/Data/readme.txt", kBytes);
  auto* go = engine::GameObject::Create("Holder");
  go->AddComponent<RefCounter>()->SetAsset(r);
  engine::Engine::Get().Frame();
  EXPECT_TRUE(Assets::FindAsset("Assets/Data/readme.txt"));
  engine::Object::Destroy(go);
  engine::Engine::Get().RunFrames(2);
  EXPECT_FALSE(Assets::FindAsset("Assets/Data/readme.txt"));
}

TEST_F(ResRegistry, RequireHoldsOneReferencePerLiveObject) {
  auto r = std::make_shared<AssetRequest>();
  auto* a = engine::GameObject::Create("A");
  auto* b = engine::GameObject::Create("B");
  r->Require(a);
  r->Require(b);
  EXPECT_EQ(2, r->refCount);
  EXPECT_TRUE(r->checkRequires());
  engine::Object::DestroyImmediate(a);
  EXPECT_FALSE(r->IsUnused());
  EXPECT_EQ(1, r->refCount);
  r->Dequire(b);
  EXPECT_EQ(0, r->refCount);
  EXPECT_FALSE(r->checkRequires());
  EXPECT_TRUE(r->IsUnused());
}

TEST_F(ResRegistry, VariantRemapPrefersTheEarliestListedVariant) {
  auto m = std::make_shared<Manifest>();
  m->activeVariants = {"ui.sd", "ui.hd", "hd"};
  Assets::OnLoadManifest(m);
  EXPECT_EQ("ui.hd", Assets::RemapVariantName("ui.content"));
  EXPECT_EQ("other.content", Assets::RemapVariantName("other.content"));
  Assets::Clear();
  m->activeVariants = {"ui.sd", "ui.hd"};
  Assets::OnLoadManifest(m);
  engine::LogCapture log;
  EXPECT_EQ("ui.sd", Assets::RemapVariantName("ui"));
  EXPECT_TRUE(log.Contains("Ambiguous asset bundle variant chosen"));
}

TEST_F(ResRegistry, RequestsMadeBeforeInitializeStillFinish) {
  auto b = Assets::LoadBundleAsync("lua.content");
  ASSERT_TRUE(b);
  ASSERT_TRUE(RunUntil([&] { return b->isDone(); }));
  EXPECT_TRUE(b->assetBundle());
  InitManifest();  // and Initialize afterwards uses the same registry object
  EXPECT_EQ(1u, engine::Engine::Get().roots().size());
}
