/*
 * Tests the saved settings, the application's defaults and the maths value types. The settings
 * tests act out a restart by calling Engine::Reset and then setting the data folder to dir again,
 * so values read afterwards have to come from the file. Save and Engine::Quit write that file, and
 * ResetCache makes the next read parse it anew. The TypesTest cases touch no engine state and need
 * no fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app/Application.h"
#include "engine/app/PlayerPrefs.h"
#include "engine/core/Log.h"
#include "engine/math/Types.h"
#include "tests/engine/engine_fixture.h"

using namespace engine;
using enginetest::EngineTest;

using PrefsTest = EngineTest;

TEST_F(PrefsTest, ValuesSurviveARestartOfTheEngine) {
  EXPECT_EQ(PlayerPrefs::GetInt("absent"), 0);
  EXPECT_EQ(PlayerPrefs::GetString("absent", "d"), "d");
  EXPECT_FALSE(PlayerPrefs::HasKey("absent"));
  PlayerPrefs::SetInt("LuaByteMode", 1);
  PlayerPrefs::SetFloat("volume", 0.3f);
  PlayerPrefs::SetString("name", "玩家一");
  ASSERT_TRUE(PlayerPrefs::Save());
  Engine::Reset();
  Application::SetDataFolder(dir.str());
  EXPECT_EQ(PlayerPrefs::GetInt("LuaByteMode"), 1);
  // An exact comparison is meant: 0.3f has no exact binary form, so the file must hold enough
  // digits to give back the same float.
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.3f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "玩家一");
  // One type per key: reading as another type gives the default.
  EXPECT_EQ(PlayerPrefs::GetInt("name", 7), 7);
  PlayerPrefs::DeleteKey("name");
  EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

// Scripts may store any bytes (a name cut in the middle of a character, binary data).
TEST_F(PrefsTest, TextThatIsNotUtf8IsStoredAndReadBackUnchanged) {
  // The settings file is JSON, whose text must be valid UTF-8, so such bytes need another form on
  // disk. The binary value passes its length 5, because it begins with a zero byte that would
  // otherwise end the string at once.
  struct Case {
    std::string key, value;
  } cases[] = {
      {"cut", "\xE7\x8E"},  // first two bytes of a three-byte character
      {"binary", std::string("\x00\xFF\x80 a", 5)},
      {"\xFFkey", "plain"},
      {"\xC3", "\xC3"},
      {"#ff", "a key that looks like the hex form"},
  };
  for (auto& c : cases) PlayerPrefs::SetString(c.key, c.value);
  PlayerPrefs::SetInt("\xFEnum", 3);
  EXPECT_NO_THROW(Engine::Get().Quit());
  Engine::Reset();
  Application::SetDataFolder(dir.str());
  for (auto& c : cases) EXPECT_EQ(PlayerPrefs::GetString(c.key, "absent"), c.value) << c.key;
  EXPECT_EQ(PlayerPrefs::GetInt("\xFEnum"), 3);
}

TEST_F(PrefsTest, UnsavedValuesAreLostButQuitSaves) {
  PlayerPrefs::SetInt("a", 5);
  // Reset drops the cached values without writing them, so the 5 is gone, while the 6 below
  // reaches the file through Quit.
  Engine::Reset();
  Application::SetDataFolder(dir.str());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 0);
  PlayerPrefs::SetInt("a", 6);
  Engine::Get().Quit();
  Engine::Reset();
  Application::SetDataFolder(dir.str());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 6);
}

TEST_F(PrefsTest, FileIsReplacedWholeAndACorruptFileReadsEmpty) {
  PlayerPrefs::SetInt("a", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  auto folder = std::filesystem::path(PlayerPrefs::filePath()).parent_path();
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);  // no temporary left behind
  emberlyn::testing::WriteFile(PlayerPrefs::filePath(), "{not json");
  // The value 1 is still cached, so without this the corrupt file would not be read. The read
  // happens inside GetInt, which is why the log capture starts before it.
  PlayerPrefs::ResetCache();
  LogCapture cap;
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 0);
  EXPECT_TRUE(cap.Contains(LogType::Warning, "PlayerPrefs"));
}

TEST_F(PrefsTest, ApplicationDefaultsAndFolders) {
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
  EXPECT_TRUE(Application::isMobilePlatform());
  EXPECT_EQ(Application::persistentDataPath(), dir.str() + "/persistent");
  EXPECT_EQ(Application::streamingAssetsPath(), dir.str() + "/data/StreamingAssets");
  Application::SetPlatform(RuntimePlatform::WindowsEditor);
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  Application::runInBackground = true;
  Screen::sleepTimeout = SleepTimeout::NeverSleep;
  Engine::Reset();
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_FALSE(Application::runInBackground);
  EXPECT_EQ(Screen::sleepTimeout, SleepTimeout::SystemSetting);
}

// Channels are clamped first, then scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
// 128, 0.2 gives 51, and the last case gives 0.49 and so 0.
TEST(TypesTest, ColorConversionRoundsClampedChannels) {
  struct Case {
    float in;
    uint8_t out;
  } cases[] = {{0, 0}, {1, 255}, {0.5f, 128}, {-1, 0}, {2, 255}, {0.2f, 51}, {1.0f / 255 * 0.49f, 0}};
  for (auto c : cases) {
    Color32 c32 = Color(c.in, 0, 0, 0);
    EXPECT_EQ(c32.r, c.out) << c.in;
  }
}

TEST(TypesTest, RectEdgesAndBounds) {
  Rect r(10, 20, 30, 40);
  EXPECT_EQ(r.xMax(), 40);
  EXPECT_EQ(r.yMax(), 60);
  // Setting one edge leaves the opposite one in place: xMax stays 40, so the width grows from 30
  // to 40. Likewise yMax 100 over y 20 gives height 80.
  r.set_xMin(0);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.xMax(), 40);
  r.set_yMax(100);
  EXPECT_EQ(r.height, 80);
  // The arguments are the centre and the full size, so size (2, 4, 6) reaches 1, 2 and 3 to each
  // side.
  Bounds b(Vector3(0, 0, 0), Vector3(2, 4, 6));
  EXPECT_EQ(b.min(), Vector3(-1, -2, -3));
  EXPECT_EQ(b.max(), Vector3(1, 2, 3));
  b.Encapsulate({5, 0, 0});
  EXPECT_EQ(b.max().x, 5);
  EXPECT_EQ(b.min().x, -1);
}

TEST(TypesTest, QuaternionAndMatrixAgree) {
  Quaternion q = Quaternion::Euler(30, 45, 60);
  Vector3 e = q.eulerAngles();
  EXPECT_NEAR(e.x, 30, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
  EXPECT_NEAR(e.z, 60, 1e-3);
  Vector3 v(1, 2, 3);
  Vector3 a = q * v;
  Vector3 b = Matrix4x4::Rotate(q).MultiplyVector(v);
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
  Vector3 yaw = Quaternion::Euler(0, 90, 0) * Vector3(0, 0, 1);  // forward turns right
  EXPECT_NEAR(yaw.x, 1, 1e-5);
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, q, {2, 2, 2});
  Vector3 back = m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(v));
  EXPECT_NEAR(back.x, 1, 1e-4);
  EXPECT_NEAR(back.z, 3, 1e-4);
}

TEST_F(PrefsTest, MovingThePersistentFolderKeepsUnsavedValues) {
  PlayerPrefs::SetInt("a", 3);
  emberlyn::testing::TempDir other;
  // Nothing was saved before the move, so the move itself has to keep the 3 for the old folder
  // without carrying it into the new one.
  Application::SetDataFolder(other.str());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 0);  // a different settings file
  Application::SetDataFolder(dir.str());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 3);
}

TEST_F(PrefsTest, IntegersOutsideTheIntRangeAreLeftOutNotCut) {
  emberlyn::testing::WriteFile(PlayerPrefs::filePath(),
                               R"({"big": {"i": 4294967297}, "low": {"i": -2147483649}, "max": {"i": 2147483647},
                                   "min": {"i": -2147483648}, "neg": {"i": -5}})");
  PlayerPrefs::ResetCache();
  LogCapture cap;
  EXPECT_EQ(PlayerPrefs::GetInt("big", -1), -1);  // 2^32 + 1 would have read as 1
  EXPECT_FALSE(PlayerPrefs::HasKey("big"));
  EXPECT_EQ(PlayerPrefs::GetInt("low", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetInt("max"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, so its negation would have
  // a wider type.
  EXPECT_EQ(PlayerPrefs::GetInt("min"), -2147483647 - 1);
  EXPECT_EQ(PlayerPrefs::GetInt("neg"), -5);
  EXPECT_TRUE(cap.Contains(LogType::Warning, "outside the int range"));
}
