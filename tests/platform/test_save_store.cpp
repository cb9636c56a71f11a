/*
 * Exercises the save store through SaveHelper's static calls and engine::SaveFileSettings, against
 * real files under a temporary data folder. The fixture initialises the store; a test then writes
 * values and reads back values, key lists or raw bytes. Saves are cached in memory, so a test of
 * what reached the disk resets the engine and sets the data folder again, or calls Reload, before
 * it reads. The kill test works on a settings object directly, with forked writers ended by
 * SIGKILL.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/core/Log.h"
#include "engine/save/SaveFile.h"
#include "platform/SaveHelper.h"
#include "tests/platform/save_ads_fixture.h"

using emberlyn::SaveHelper;
namespace fs = std::filesystem;

namespace {

class SaveStoreTest : public platformtest::SaveAdsTest {
 protected:
  void SetUp() override {
    SaveAdsTest::SetUp();
    SaveHelper::Init();
  }
  // rel must be relative: operator/ on fs::path drops the left side when the right side is
  // absolute.
  fs::path Persistent(const std::string& rel) const {
    return fs::path(engine::Application::persistentDataPath()) / rel;
  }
};

TEST_F(SaveStoreTest, ValuesRoundTripThroughTheFileAfterARestart) {
  struct Case {
    const char* key;
    std::string text;
  };
  // The nul text is built with an explicit length of 3, since a plain literal would end at the
  // zero byte and lose the y.
  const Case texts[] = {
      {"name", "Ember"}, {"empty", ""}, {"zh", "玩家一号"}, {"quote", "a\"b\\c\nd"}, {"nul", std::string("x\0y", 3)}};
  // These are compared with ==, so the stored form must give back the identical double. NaN equals
  // nothing, not even itself, and is therefore saved and checked apart.
  const std::pair<const char*, double> numbers[] = {
      {"gold", 1234567.25}, {"neg", -0.5}, {"big", 1e300}, {"inf", INFINITY}, {"ninf", -INFINITY}};
  for (const auto& c : texts) SaveHelper::SaveString(c.key, c.text, "slot/one.sav");
  for (const auto& [k, v] : numbers) SaveHelper::SaveNumber(k, v, "slot/one.sav");
  SaveHelper::SaveNumber("nan", NAN, "slot/one.sav");

  // A restarted app reads the file, not the cache.
  engine::Engine::Reset();
  engine::Application::SetDataFolder(dir.str());
  for (const auto& c : texts) EXPECT_EQ(SaveHelper::GetString(c.key, "slot/one.sav", "?"), c.text) << c.key;
  for (const auto& [k, v] : numbers) EXPECT_EQ(SaveHelper::GetNumber(k, "slot/one.sav", 0), v) << k;
  EXPECT_TRUE(std::isnan(SaveHelper::GetNumber("nan", "slot/one.sav", 0)));
  // Keys come back in the order of their first save, with texts and numbers mixed.
  std::vector<std::string> keys = {"name", "empty", "zh", "quote", "nul", "gold", "neg", "big", "inf", "ninf", "nan"};
  EXPECT_EQ(SaveHelper::GetKeys("slot/one.sav"), keys);
  EXPECT_TRUE(fs::is_regular_file(Persistent("slot/one.sav")));
}

TEST_F(SaveStoreTest, MissingKeysAndOtherKindsGiveTheDefault) {
  SaveHelper::SaveString("t", "text", "a.sav");
  SaveHelper::SaveNumber("n", 3, "a.sav");
  EXPECT_EQ(SaveHelper::GetNumber("missing", "a.sav", 7.5), 7.5);
  EXPECT_EQ(SaveHelper::GetString("missing", "a.sav", "dflt"), "dflt");
  // The key exists but holds text: the caller gets the default, not a conversion.
  EXPECT_EQ(SaveHelper::GetNumber("t", "a.sav", -1), -1);
  EXPECT_EQ(SaveHelper::GetString("n", "a.sav", "dflt"), "dflt");
  EXPECT_EQ(SaveHelper::GetNumber("n", "other.sav", 9), 9);
  // The read above must not have created the file.
  EXPECT_FALSE(SaveHelper::FileExists("other.sav"));
  // A key changes kind when saved as the other kind.
  SaveHelper::SaveNumber("t", 2, "a.sav");
  EXPECT_EQ(SaveHelper::GetNumber("t", "a.sav", 0), 2);
  // Saving t as a number keeps its first place and does not list it twice.
  EXPECT_EQ(SaveHelper::GetKeys("a.sav"), (std::vector<std::string>{"t", "n"}));
}

TEST_F(SaveStoreTest, DeleteDataAndDeleteFile) {
  SaveHelper::SaveString("a", "1", "d.sav");
  SaveHelper::SaveString("b", "2", "d.sav");
  EXPECT_TRUE(SaveHelper::HaveData("a", "d.sav"));
  SaveHelper::DeleteData("a", "d.sav");
  SaveHelper::DeleteData("never", "d.sav");
  EXPECT_FALSE(SaveHelper::HaveData("a", "d.sav"));
  EXPECT_EQ(SaveHelper::GetKeys("d.sav"), std::vector<std::string>{"b"});

  SaveHelper::DeleteFile("d.sav");
  EXPECT_FALSE(SaveHelper::FileExists("d.sav"));
  // The delete has to empty the cache as well as remove the file, or b would still be found here.
  EXPECT_FALSE(SaveHelper::HaveData("b", "d.sav"));
  // The deleted values must not come back with the next save.
  SaveHelper::SaveString("c", "3", "d.sav");
  engine::Engine::Reset();
  engine::Application::SetDataFolder(dir.str());
  EXPECT_EQ(SaveHelper::GetKeys("d.sav"), std::vector<std::string>{"c"});
}

TEST_F(SaveStoreTest, AbsolutePathsAreUsedAsGiven) {
  std::string abs = (dir / "elsewhere/abs.sav").string();
  // The test does not create the folder elsewhere, so the save itself has to.
  SaveHelper::SaveNumber("x", 1, abs);
  EXPECT_TRUE(fs::is_regular_file(abs));
  EXPECT_TRUE(SaveHelper::FileExists(abs));
}

TEST_F(SaveStoreTest, AnUnreadableFileReadsEmptyAndIsKeptAside) {
  emberlyn::testing::WriteFile(Persistent("bad.sav"), "{ this is not a save");
  engine::LogCapture log;
  EXPECT_EQ(SaveHelper::GetString("k", "bad.sav", "dflt"), "dflt");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "unreadable"));
  // This write replaces the broken content, which must by then sit byte for byte in
  // bad.sav.unreadable.
  SaveHelper::SaveString("k", "v", "bad.sav");
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("bad.sav.unreadable")), "{ this is not a save");
  engine::Engine::Reset();
  engine::Application::SetDataFolder(dir.str());
  EXPECT_EQ(SaveHelper::GetString("k", "bad.sav", ""), "v");
}

// A process killed at any point of a write leaves the old file or the new one.
TEST_F(SaveStoreTest, KillDuringAWriteNeverLeavesATornFile) {
  const std::string path = Persistent("kill.sav").string();
  // Large values make each write take a while, so the kill lands inside writes.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  {
    engine::SaveFileSettings s(path);
    // One whole value must be on disk before the first child runs, so a value can be demanded even
    // if that child dies before finishing a write.
    ASSERT_TRUE(s.SetString("v", a));
  }
  // The delay before the kill grows from 20 ms in round 0 to 55 ms in round 5 (20000 + 5 * 7000
  // microseconds), so the kills land at different points.
  for (int round = 0; round < 6; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::Debug::SetConsoleOutput(false);
      engine::SaveFileSettings s(path);
      // The loop has no exit, so the child cannot return into the test framework; only the signal
      // ends it. It starts with b, because i is 0.
      for (int i = 0;; ++i) s.SetString("v", (i % 2) ? a : b);
    }
    ::usleep(static_cast<useconds_t>(20000 + round * 7000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    engine::SaveFileSettings after(path);
    auto v = after.GetString("v");
    ASSERT_TRUE(v.has_value()) << "round " << round;
    // Each value is 1 MiB of a single letter, so a short or mixed text equals neither.
    EXPECT_TRUE(*v == a || *v == b) << "round " << round << ": torn value of " << v->size() << " bytes";
  }
  // A temporary left by a killed writer does not disturb the next write.
  engine::SaveFileSettings s(path);
  EXPECT_TRUE(s.SetString("v", "done"));
  s.Reload();
  EXPECT_EQ(s.GetString("v"), "done");
}

}  // namespace
