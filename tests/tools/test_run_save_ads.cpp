// `emberlyn run`: after the login the demo keeps a save, copies it through the object store into a
// second save, and gets one rewarded video.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"
#include "tests/tools/test_run_support.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"

namespace fs = std::filesystem;

namespace {

TEST(RunSaveAds, TheDemoSavesCopiesItsSaveAndGetsARewardedVideo) {
  emberlyn::testing::TempDir dir;
  auto r = emberlyn::testing::RunPackedDemo(dir.str());
  ASSERT_EQ(r.exitCode, 0) << r.Text();
  for (const char* line : {"lua: save: hero,gold,level kept in saves/hero.sav", "lua: save: upload done",
                           "lua: save: download done", "lua: save: the copy holds hero=勇者 gold=1250 level=7",
                           "lua: ads: init true", "lua: ads: reward granted (gold)"}) {
    EXPECT_NE(r.Find(line), -1) << line << "\n" << r.Text();
  }
  EXPECT_LT(r.Find("lua: save: upload done"), r.Find("lua: save: download done"));
  EXPECT_LT(r.Find("lua: save: download done"), r.Find("player: quit done"));
  fs::path saves = dir / "data" / "persistent" / "saves";
  EXPECT_TRUE(fs::is_regular_file(saves / "hero.sav"));
  EXPECT_TRUE(fs::is_regular_file(saves / "hero_copy.sav"));
  EXPECT_FALSE(fs::exists(saves / "hero_copy.sav_temp"));
  EXPECT_TRUE(fs::is_regular_file(dir / "data" / "ObjectStore" / "emberlyn-demo-saves" / "demo" / "hero.sav"));
  // The demo's object-store credentials stay out of the player's output.
  for (const char* secret : {"demo-secret-key", "demo-token"}) EXPECT_EQ(r.Find(secret), -1) << secret;
}

}  // namespace
