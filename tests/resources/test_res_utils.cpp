#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tests/support/temp_dir.h"
#include "resources/AssetUtility.h"
#include "resources/Assets.h"
#include "resources/FileUtils.h"
#include "resources/PathUtils.h"
#include "update/StringExtension.h"

using emberlyn::testing::TempDir;
using emberlyn::testing::WriteFile;
namespace fs = std::filesystem;

TEST(ResPathUtils, BundleNamesAndHashedFileNames) {
  EXPECT_EQ("assets_ui_main_panel.content", emberlyn::PathUtils::PathToBundleName("Assets/UI\\Main/Panel"));
  EXPECT_FALSE(emberlyn::PathUtils::PathToBundleName(""));
  using emberlyn::PathUtils;
  EXPECT_EQ("a.h1.png", PathUtils::GetFileNameWithMd5("a.png", "h1"));
  EXPECT_EQ("a.b.h1.png", PathUtils::GetFileNameWithMd5("a.b.png", "h1"));
  EXPECT_EQ("README.h1", PathUtils::GetFileNameWithMd5("README", "h1"));
  EXPECT_EQ(".hidden.h1", PathUtils::GetFileNameWithMd5(".hidden", "h1"));
  EXPECT_EQ("version.txt", PathUtils::GetFileNameWithMd5("version.txt", "h1"));
  EXPECT_EQ("LuaVersion.json", PathUtils::GetFileNameWithMd5("LuaVersion.json", "h1"));
}

TEST(ResStringExtension, LenientNumbers) {
  using vorn::StringExtension;
  struct Case {
    const char* text;
    int32_t i;
    uint32_t u;
    int64_t l;
  } cases[] = {
      {"", 0, 0, 0},
      {"42", 42, 42, 42},
      {" 7 ", 7, 7, 7},
      {"-5", -5, 0, -5},
      {"abc", 0, 0, 0},
      {"12abc", 0, 0, 0},
      {"4294967295", 0, 4294967295u, 4294967295LL},
      {"9223372036854775807", 0, 0, INT64_MAX},
      {"99999999999999999999", 0, 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.i, StringExtension::IntValue(c.text)) << c.text;
    EXPECT_EQ(c.u, StringExtension::UIntValue(c.text)) << c.text;
    EXPECT_EQ(c.l, StringExtension::Int64Value(c.text)) << c.text;
  }
}

TEST(ResFileUtils, DeletesAWholeTree) {
  TempDir dir;
  WriteFile(dir / "t/a.txt", "a");
  WriteFile(dir / "t/sub/deeper/b.txt", "b");
  EXPECT_TRUE(emberlyn::FileUtils::DeleteFilesRecursively((dir / "t").string()));
  EXPECT_FALSE(fs::exists(dir / "t"));
}

TEST(ResAssetUtility, TextAndTextureStraightFromABundle) {
  engine::Engine::Reset();
  using emberlyn::AssetUtility;
  engine::bundle::Writer w;
  w.AddText("Assets/a.txt", "first");
  w.AddText("Assets/b.txt", "second");
  w.SetMainAsset(1);
  auto b = engine::AssetBundle::LoadFromMemory(w.Build());
  std::string text;
  ASSERT_TRUE(AssetUtility::LoadText(text, b));
  EXPECT_EQ("second", text);  // the main asset
  EXPECT_TRUE(b->unloaded());

  engine::bundle::Writer w2;
  w2.AddText("Assets/a.txt", "first");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(AssetUtility::LoadBinText(bytes, engine::AssetBundle::LoadFromMemory(w2.Build())));
  EXPECT_EQ("first", std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(AssetUtility::LoadText(text, nullptr));

  engine::bundle::Writer w3;
  engine::Texture2D tex(2, 3);
  w3.Add(engine::AssetKind::Texture, "Assets/t.png", tex.EncodeToPNG());
  auto tb = engine::AssetBundle::LoadFromMemory(w3.Build());
  auto t = AssetUtility::LoadTexture(tb);
  ASSERT_TRUE(t);
  EXPECT_EQ(3, t->height());
  EXPECT_FALSE(tb->unloaded());
  std::string none;
  EXPECT_FALSE(AssetUtility::LoadText(none, tb));  // no text asset; the bundle goes anyway
  EXPECT_TRUE(tb->unloaded());
  engine::Engine::Reset();
}

TEST(ResWebAssets, FileUrlAssetsAndBundlesLoadThroughWebRequests) {
  engine::Engine::Reset();
  TempDir dir;
  WriteFile(dir / "note.txt", "over the web");
  engine::bundle::Writer w;
  w.AddText("Assets/x.txt", "in a web bundle");
  auto bytes = w.Build();
  WriteFile(dir / "web.content", std::string(bytes.begin(), bytes.end()));
  vorn::Assets::Initialize();  // no manifest here: only the per-frame pass is needed
  engine::LogCapture log;
  auto text =
      vorn::Assets::LoadAsset("file://" + (dir / "note.txt").string(), engine::AssetType::Of(engine::AssetKind::Bytes));
  auto raw = vorn::Assets::LoadAsset("file://" + (dir / "web.content").string(), engine::AssetType::Any());
  auto missing = vorn::Assets::LoadAsset("file://" + (dir / "none.txt").string(), engine::AssetType::Any());
  vorn::Assets::basePath = "file://" + dir.str() + "/";
  auto bundle = vorn::Assets::LoadBundle("web.content");
  for (int i = 0; i < 500 && !(text->isDone() && raw->isDone() && missing->isDone() && bundle->isDone()); ++i) {
    engine::Engine::Get().Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(text->isDone());
  EXPECT_EQ("over the web", text->text);
  ASSERT_TRUE(raw->isDone());
  EXPECT_EQ(bytes.size(), raw->bytes.size());
  ASSERT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->error().empty());
  ASSERT_TRUE(bundle->isDone()) << bundle->error();
  ASSERT_TRUE(bundle->assetBundle());
  EXPECT_TRUE(bundle->assetBundle()->LoadAsset("x.txt"));
  engine::Engine::Reset();
}
