#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "app/AppConst.h"
#include "app/DateUtils.h"
#include "app/IdUtils.h"
#include "app/ListUtils.h"
#include "app/LogUtils.h"
#include "app/Multicast.h"
#include "app/StringUtils.h"
#include "app/Utils.h"
#include "engine/app/PlayerPrefs.h"
#include "engine/core/Log.h"
#include "tests/app/app_fixture.h"

using namespace emberlyn;
using engine::LogCapture;
using engine::LogType;
using namespace std::chrono;

using UtilsTest = apptest::AppTest;

TEST_F(UtilsTest, LogUtilsFillsPlaceholdersItself) {
  // A width pads on the left and a negative one on the right, so 7 in {0,4} gives three spaces and
  // then 7. A null argument prints as nothing, which leaves the two spaces in "True  0.1".
  struct Case {
    const char* fmt;
    std::vector<FormatArg> args;
    const char* want;
  } cases[] = {
      {"{0} of {1}", {3, 10}, "3 of 10"},
      {"{1}{0}{1}", {"a", "b"}, "bab"},
      {"{{literal}} {0}", {1.5}, "{literal} 1.5"},
      {"[{0,4}][{0,-4}]", {7}, "[   7][7   ]"},
      {"{0:F2} {1:D3} {2:X} {3:N0}", {3.14159, 7, 255, 1234567}, "3.14 007 FF 1,234,567"},
      {"{0} {1} {2}", {true, nullptr, 0.1f}, "True  0.1"},
      {"%s%n%x {0}", {"ok"}, "%s%n%x ok"},  // printf specifiers are plain text here
      {"事件:{0}", {3275807452u}, "事件:3275807452"},
  };
  for (auto& c : cases) {
    auto got = LogUtils::Format(c.fmt, c.args);
    // Format returns an empty result for a bad format string, so this has to stop the test before
    // the result is dereferenced.
    ASSERT_TRUE(got) << c.fmt;
    EXPECT_EQ(*got, c.want) << c.fmt;
  }
  // Each string fails with a single argument: {1} is past the only index, 0, and a}b has a closing
  // brace without an opening one. The reason comes back through the last parameter.
  for (const char* bad : {"{0", "{1}", "a}b", "{x}", "{-1}", "{0,x}", "{}"}) {
    std::string why;
    EXPECT_FALSE(LogUtils::Format(bad, {"only"}, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(UtilsTest, FloatingArgumentsKeepFixedNotationForEverydayValues) {
  // The switch to exponent form depends on the type: a double changes at 1e15, a float already at
  // 1e7. On the small side 0.0001 stays fixed and 0.00001 becomes 1E-05. A float is printed with
  // its own precision, so 0.1f gives 0.1 and not the longer digits of its double value.
  struct Case {
    FormatArg arg;
    const char* want;
  } cases[] = {
      {100000.0, "100000"},
      {2500000.0, "2500000"},
      {-1e14, "-100000000000000"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {-2.5e-7, "-2.5E-07"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {0.0, "0"},
      {1e6f, "1000000"},
      {1e7f, "1E+07"},
      {0.1f, "0.1"},
  };
  for (auto& c : cases) {
    auto got = LogUtils::Format("{0}", {c.arg});
    ASSERT_TRUE(got) << c.want;
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(UtilsTest, LogLevelsColourAndFormatErrors) {
  LogCapture cap;
  LogUtils::Log("plain {0}", 1);
  LogUtils::LogWarning("warn {0}", 2);
  LogUtils::LogError("err {0}", 3);
  LogUtils::LogInColor("hp {0}", engine::Color(1, 0.5f, 0, 1), 9);
  // The format asks for argument 1 but only argument 0 exists. The call must not throw; it logs an
  // error that still contains the raw format text, so the message can be traced.
  LogUtils::Log("broken {1}", "x");
  auto e = cap.entries();
  // The entries are indexed up to 4 below, so a wrong count has to end the test here.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].type, LogType::Log);
  EXPECT_EQ(e[0].text, "plain 1");
  EXPECT_EQ(e[1].type, LogType::Warning);
  EXPECT_EQ(e[2].type, LogType::Error);
  // Channels are scaled to 0-255 and written as hex: 1 becomes ff, 0.5 becomes 80 and 0 becomes
  // 00, with alpha last.
  EXPECT_EQ(e[3].text, "<color=#ff8000ff>hp 9</color>");
  EXPECT_EQ(e[4].type, LogType::Error);
  EXPECT_NE(e[4].text.find("broken {1}"), std::string::npos);
  std::string line = LogUtils::GetLogFormat("text");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{1,2}:\d{1,2}:\d{1,2}\.\d{1,3}-\d{1,3}: text)"))) << line;
}

TEST_F(UtilsTest, MulticastOrderDuplicatesAndRemoval) {
  std::vector<std::string> got;
  Callback<int> a([&](int v) { got.push_back("a" + std::to_string(v)); });
  Callback<int> b([&](int v) { got.push_back("b" + std::to_string(v)); });
  Multicast<int> m;
  EXPECT_TRUE(m.empty());
  m.Invoke(0);
  m.Add(a);
  m.Add(b);
  // The same callback may be added more than once and is then called once per entry, in the order
  // of adding.
  m.Add(a);
  m.Add(Callback<int>());  // null: ignored
  m.Invoke(1);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "a1"}));
  got.clear();
  // Removing the last a turns a, b, a into a, b. Had the first one gone, the next call would give
  // b2 before a2.
  EXPECT_TRUE(m.Remove(a));  // the most recent a
  m.Invoke(2);
  EXPECT_EQ(got, (std::vector<std::string>{"a2", "b2"}));
  // Changes made while invoking count from the next call.
  got.clear();
  Multicast<int> self;
  Callback<int> adder;
  adder = Callback<int>([&](int v) {
    got.push_back("adder" + std::to_string(v));
    // Adds to the list that is being invoked. The running call must not reach the new entry, so
    // got holds only adder3.
    self.Add(a);
  });
  self.Add(adder);
  self.Invoke(3);
  EXPECT_EQ(got, (std::vector<std::string>{"adder3"}));
  m.Remove(a);
  m.Remove(b);
  // One a and one b were left, so one removal of each empties the list. This also shows that the
  // null callback added earlier left no entry.
  EXPECT_TRUE(m.empty());
}

namespace {
struct Listener : engine::Component {
  static inline std::vector<std::string>* got = nullptr;
  void Hear(int v) { got->push_back(gameObject()->name() + std::to_string(v)); }
  void HearAndDie(int v) {
    Hear(v);
    engine::Object::DestroyImmediate(gameObject());
  }
};
}  // namespace

// A listener that destroys an object at once: the object's other listeners of the same call, and of
// later calls, are not reached; listeners of live objects still are.
TEST_F(UtilsTest, MulticastStopsAtADestroyedTarget) {
  std::vector<std::string> got;
  Listener::got = &got;
  auto* a = engine::GameObject::Create("a")->AddComponent<Listener>();
  auto* b = engine::GameObject::Create("b")->AddComponent<Listener>();
  Multicast<int> m;
  m.Add(Callback<int>::Bind(a, &Listener::HearAndDie));
  m.Add(Callback<int>::Bind(a, &Listener::Hear));
  m.Add(Callback<int>::Bind(b, &Listener::Hear));
  m.Invoke(1);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1"}));
  m.Invoke(2);
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "b2"}));
  // Equality by target and method still holds after the target is gone.
  EXPECT_TRUE(m.Remove(Callback<int>::Bind(b, &Listener::Hear)));
  Listener::got = nullptr;
}

TEST_F(UtilsTest, DateStampsComeFromTheUtcClock) {
  auto t = system_clock::time_point(milliseconds(1700000000123));
  engine::Clock::SetNow(t);
  // Stamps count from 1970 in UTC, so no local offset may change them. 1700000000123 ms gives
  // 1700000000 whole seconds, with the fraction dropped.
  for (int64_t offset : {0, 8 * 3600, -5 * 3600}) {
    engine::Clock::SetUtcOffset(offset);
    EXPECT_EQ(DateUtils::GetNowSeconds(), 1700000000);
    EXPECT_EQ(DateUtils::ClientNow(), 1700000000123);
    EXPECT_NEAR(DateUtils::GetUnixStampNow(), 1700000000.123, 1e-6);
  }
  EXPECT_EQ(DateUtils::ClientNow() / 1000, DateUtils::GetNowSeconds());
  // Ticks are 100 ns long and count from the start of year 1; this is their number at the start of
  // 1970. One second is therefore 10000000 ticks, as the next check uses.
  EXPECT_EQ(DateUtils::_Epoch, 621355968000000000);
  EXPECT_EQ(DateUtils::ToTicks(DateUtils::_UnixStartTime + seconds(1)), DateUtils::_Epoch + 10000000);
  // A double keeps present-day stamps whole.
  EXPECT_NEAR(DateUtils::DateToUnixStamp(DateUtils::UnixStampToDate(1700000001.5)), 1700000001.5, 1e-6);
  // Times before 1970 give 0 rather than a negative stamp.
  EXPECT_EQ(DateUtils::DateToUnixStamp(system_clock::time_point(seconds(-100))), 0);
  // The loop above left the offset at -5 hours, so it is set anew. At +8 hours stamp 0 reads as
  // 08:00 local time, and FromLocal has to undo exactly that shift.
  engine::Clock::SetUtcOffset(8 * 3600);
  EXPECT_EQ(DateUtils::GetUnixStampDateStr(0), "1970-01-01 08:00:00");
  EXPECT_EQ(DateUtils::DateToUnixStamp(DateUtils::FromLocal(1970, 1, 1, 8)), 0);
  EXPECT_EQ(DateUtils::DateToUnixStamp(DateUtils::FromLocal(1970, 1, 2, 8)), 86400);
}

TEST_F(UtilsTest, GenerateIdAndGuids) {
  engine::Clock::SetNow(system_clock::time_point(seconds(1700000000)));
  int64_t a = IdUtils::GenerateId(), b = IdUtils::GenerateId();
  // An id holds the seconds in its upper bits and a counter in the lower 16. With the clock fixed,
  // the first id ends in 1 and the second is one higher, so another GenerateId call before this
  // line would break the check.
  EXPECT_EQ(a, (int64_t{1700000000} << 16) | 1);
  EXPECT_EQ(b, a + 1);
  std::string g = IdUtils::GetNewGuid();
  EXPECT_TRUE(std::regex_match(g, std::regex("[0-9a-f]{32}"))) << g;
  EXPECT_NE(g, IdUtils::GetNewGuid());
}

namespace {
// Builds a number with a correct check character.
std::string WithCheck(const std::string& first17) {
  // Each of the 17 digits is multiplied by its weight, and the sum modulo 11 picks the check
  // character. For 11010519491231002 the sum is 167, which leaves 2 and picks x, matching the
  // first two cases of the test below. The input needs at least 17 characters, all of them digits.
  static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char* c = "10x98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17[static_cast<size_t>(i)] - '0') * w[i];
  return first17 + c[sum % 11];
}
}  // namespace

TEST_F(UtilsTest, CheckIDCard) {
  engine::Clock::SetUtcOffset(0);
  engine::Clock::SetNow(system_clock::time_point(sys_days{year{2026} / 6 / 1}));
  struct Case {
    std::string id;
    bool valid, mature;
  } cases[] = {
      {"11010519491231002X", true, true},
      {"11010519491231002x", true, true},
      {"110105194912310021", false, true},  // wrong check character
      {"1101051949123100", false, false},   // too short
      {WithCheck("11010519491231002").substr(0, 17), false, false},
      {WithCheck("01010520000101002"), false, false},  // starts with 0
      {WithCheck("10010520000101002"), false, false},  // province 10 is not listed
      {WithCheck("11010520000230002"), false, false},  // 30 February
      {WithCheck("11010519190101002"), false, true},   // before 1920
      {WithCheck("11010520060101002"), true, true},    // 20 years old
      {WithCheck("11010520080601002"), true, true},    // 18 today
      {WithCheck("11010520080602002"), true, false},   // 18 tomorrow (6573 days old)
      {WithCheck("11010520270101002"), false, false},  // born in the future
      {WithCheck("11010520060101002").substr(0, 17) + "A", false, false},
  };
  for (auto& c : cases) {
    bool mature = !c.mature;
    EXPECT_EQ(IdUtils::CheckIDCard(c.id, mature), c.valid) << c.id;
    EXPECT_EQ(mature, c.mature) << c.id;
  }
}

TEST_F(UtilsTest, StringTests) {
  EXPECT_FALSE(StringUtils::IsChinese(""));
  // The answer is false for a string made up of Chinese characters and true once a Latin letter is
  // mixed in. Read the result by these cases rather than by the method's name.
  EXPECT_FALSE(StringUtils::IsChinese("中文字"));
  EXPECT_TRUE(StringUtils::IsChinese("中a"));
  EXPECT_TRUE(StringUtils::ContainChineseMark("你好，世界"));
  EXPECT_TRUE(StringUtils::ContainChineseMark("a~b"));
  EXPECT_FALSE(StringUtils::ContainChineseMark("hello, world!"));
  for (const char* mark : {"，", "。", "；", "？", "~", "！", "：", "‘", "“", "”", "’", "【", "】", "（", "）", "￥"})
    EXPECT_TRUE(StringUtils::ContainChineseMark(std::string("x") + mark + "y")) << mark;
  // These resemble the accepted marks but are other characters: mostly ASCII forms, and a yen sign
  // with a different code point from the full-width one above. The tilde is the one ASCII
  // character in the accepted list.
  for (const char* nearMiss : {",", ".", ";", "?", "!", ":", "'", "\"", "[", "(", "¥", "、", "《"})
    EXPECT_FALSE(StringUtils::ContainChineseMark(nearMiss)) << nearMiss;
  EXPECT_FALSE(StringUtils::ContainEmoj(""));
  EXPECT_FALSE(StringUtils::ContainEmoj("普通☺"));  // inside the basic plane
  EXPECT_TRUE(StringUtils::ContainEmoj("hi 😀"));
  EXPECT_TRUE(StringUtils::ContainEmoj("\xEF\xBF\xBD"));  // U+FFFD
  // A lead byte without its continuation byte gets the same answer as U+FFFD, the character that
  // decoders put in place of broken input.
  EXPECT_TRUE(StringUtils::ContainEmoj("bad \xC3"));      // broken UTF-8
}

TEST_F(UtilsTest, ParseDictionary) {
  // Entries are split at the bar and empty ones are skipped. Spaces around a value are trimmed,
  // and an empty value is kept.
  auto d = StringUtils::ParseDictionary("a:1|b: 2 ||c:");
  EXPECT_EQ(d, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"c", ""}}));
  // Only the first colon separates key from value, so later ones stay in the value.
  EXPECT_EQ(StringUtils::ParseDictionary("k: a:b ")["k"], "a:b");
  EXPECT_THROW(StringUtils::ParseDictionary("a:1|nocolon"), std::invalid_argument);
  // Keys are trimmed before they are compared, so " a " repeats "a" and is refused instead of
  // overwriting it.
  EXPECT_THROW(StringUtils::ParseDictionary("a:1| a :2"), std::invalid_argument);
}

TEST_F(UtilsTest, StringBuilderCacheAndTruncate) {
  auto sb = StringBuilderCache::Acquire(600);
  EXPECT_GE(sb.Capacity(), 600u);
  sb.Append("x");
  // The builder is moved in and must not be used afterwards.
  EXPECT_EQ(StringBuilderCache::GetStringAndRelease(std::move(sb)), "x");
  EXPECT_LE(StringBuilderCache::CachedCapacity(), 512u);  // the big one was not cached
  auto small = StringBuilderCache::Acquire(100);
  small.Append("abc");
  StringBuilderCache::Release(std::move(small));
  EXPECT_EQ(StringBuilderCache::CachedCapacity(), 100u);
  auto again = StringBuilderCache::Acquire(50);
  // A request for 50 is met by the cached builder of 100, which comes back empty and leaves the
  // cache without an entry until something is released again.
  EXPECT_EQ(again.Capacity(), 100u);
  EXPECT_EQ(again.Length(), 0u);
  EXPECT_FALSE(StringBuilderCache::HasCached());
  auto tooBig = StringBuilderCache::Acquire(600);  // nothing cached fits
  EXPECT_EQ(tooBig.Capacity(), 600u);
  // Digits are cut toward zero: rounding down would give -1.24 here.
  EXPECT_DOUBLE_EQ(MathUtils::Truncate(-1.239, 2), -1.23);
  EXPECT_DOUBLE_EQ(MathUtils::Truncate(2.5, 0), 2.0);
  // Out of the usual range (scripts may pass anything): no overflow, the value is kept.
  for (int cnt : {19, 25, 1000}) EXPECT_DOUBLE_EQ(MathUtils::Truncate(0.5, cnt), 0.5) << cnt;
  // A negative count behaves like 0, so only the fraction is cut off.
  EXPECT_DOUBLE_EQ(MathUtils::Truncate(-7.9, -3), -7.0);
  int r = RandomHelper::RangeInt(3, 5);
  // The upper bound is excluded, so 5 can never come out.
  EXPECT_TRUE(r == 3 || r == 4);
  engine::Handle<engine::GameObject> h(engine::GameObject::Create("x"));
  EXPECT_FALSE(EngineObjExtention::IsNull(h.get()));
  engine::Object::DestroyImmediate(h.get());
  // After the destruction the question goes through the handle, not through a raw pointer kept
  // from before.
  EXPECT_TRUE(EngineObjExtention::IsNull(h));
}

TEST_F(UtilsTest, RemoveFirstMatchTakesOnlyTheFirstAndRefusesNullInputs) {
  using Pred = std::function<bool(const int&)>;
  Pred even = [](const int& v) { return v % 2 == 0; };
  struct Case {
    const char* what;
    bool nullList;
    std::vector<int> list;
    Pred match;
    bool removed;
    std::vector<int> after;
  } cases[] = {
      {"first of two matches", false, {1, 2, 3, 4}, even, true, {1, 3, 4}},
      {"no match", false, {1, 3}, even, false, {1, 3}},
      {"empty list", false, {}, even, false, {}},
      {"empty predicate", false, {2, 4}, Pred(), false, {2, 4}},
      {"null list", true, {}, even, false, {}},
  };
  for (auto& c : cases) {
    // A null list or an empty predicate must give false and change nothing. Calling an empty
    // std::function would throw instead.
    EXPECT_EQ(ListUtils::RemoveFirstMatch(c.nullList ? nullptr : &c.list, c.match), c.removed) << c.what;
    EXPECT_EQ(c.list, c.after) << c.what;
  }
  std::vector<int> list{5, 6};
  // A null function pointer has a callable type but no target, so it has to be caught just like
  // the plain nullptr below.
  bool (*none)(const int&) = nullptr;
  EXPECT_FALSE(ListUtils::RemoveFirstMatch(&list, none));
  EXPECT_FALSE(ListUtils::RemoveFirstMatch(&list, nullptr));
  EXPECT_TRUE(ListUtils::RemoveFirstMatch(&list, [](const int& v) { return v == 6; }));
  EXPECT_EQ(list, std::vector<int>{5});
}

TEST_F(UtilsTest, AppConstPathsFollowThePlatform) {
  using engine::Application;
  using engine::RuntimePlatform;
  EXPECT_EQ(AppConst::DataPath(), dir.str() + "/persistent/emberlyn/");
  EXPECT_EQ(AppConst::AppContentPath(), "jar:file://" + dir.str() + "/data!/assets/");
  EXPECT_EQ(AppConst::AssetBundlePath(), AppConst::DataPath() + "asset");
  EXPECT_EQ(AppConst::AssetManifestFile(), AppConst::DataPath() + "asset/asset");
  EXPECT_EQ(AppConst::VersionFilePath(), AppConst::DataPath() + "files.txt");
  EXPECT_EQ(AppConst::StreamingBundlePath(), dir.str() + "/data/StreamingAssets/asset/");
  EXPECT_EQ(AppConst::ResoureceUrl(), AppConst::ResOSS() + "androidRelease/");
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(AppConst::ResOSS().rfind("https://", 0), 0u);
  EXPECT_EQ(AppConst::UploadPath_Android(), dir.str() + "/data/../UploadFiles/Andorid/");
  EXPECT_EQ(AppConst::LuaUploadPath_Android(), AppConst::UploadPath_Android() + "lua");
  // The path is returned as a changeable reference. Overwriting it must not affect DataPath, from
  // which it was first built.
  AppConst::AssetBundlePath() = "elsewhere";
  EXPECT_EQ(AppConst::DataPath(), dir.str() + "/persistent/emberlyn/");

  struct Case {
    RuntimePlatform p;
    std::string data, content;
  } cases[] = {
      {RuntimePlatform::IPhonePlayer, dir.str() + "/persistent/emberlyn/", dir.str() + "/data/Raw/"},
      {RuntimePlatform::WindowsEditor, dir.str() + "/data/StreamingAssets/", dir.str() + "/data/StreamingAssets/"},
      {RuntimePlatform::LinuxPlayer, "c:/emberlyn/", dir.str() + "/data/StreamingAssets/"},
  };
  for (auto& c : cases) {
    Application::SetPlatform(c.p);
    // Reload has to follow the platform change so that the paths are worked out for the new
    // platform.
    AppConst::Reload();
    EXPECT_EQ(AppConst::DataPath(), c.data);
    EXPECT_EQ(AppConst::AppContentPath(), c.content);
  }
}

TEST_F(UtilsTest, SwitchesAndStoredLuaByteMode) {
  EXPECT_FALSE(AppConst::LuaByteMode());
  engine::PlayerPrefs::SetInt("LuaByteMode", 2);
  // A stored 2 does not count as on. SetLuaByteMode(true) stores 1, and that value reads back as
  // true.
  EXPECT_FALSE(AppConst::LuaByteMode());
  AppConst::SetLuaByteMode(true);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("LuaByteMode"), 1);
  EXPECT_TRUE(AppConst::LuaByteMode());
  AppConst::SetDebugMode(true);
  // Debug mode and the profiler switch stay off even after being set to true.
  EXPECT_FALSE(AppConst::DebugMode());
  AppConst::SetOpenLuaProfiler(true);
  EXPECT_FALSE(AppConst::OpenLuaProfiler());
  EXPECT_EQ(LuaConst::luaResDir(), dir.str() + "/persistent/Android/Lua");
}

TEST_F(UtilsTest, GameSettingDefaultsAndDeploymentKey) {
  auto& s = GameSetting::Instance();
  EXPECT_EQ(s.DeviceID, "00-E1-4C-36-F5-C8");
  EXPECT_EQ(s.ScreenX, 860);
  EXPECT_EQ(s.ClientAppVersion, "1.0");
  EXPECT_EQ(s.ClientPasswordKey().size(), 8u);
  ::setenv("EMBERLYN_CLIENT_PASSWORD_KEY", "K3yK3yK3", 1);
  // The reset makes the next Instance() call pick up the variable set above. The reference s was
  // taken before it, so the checks from here on ask for the instance again.
  GameSetting::ResetForTests();
  EXPECT_EQ(GameSetting::Instance().ClientPasswordKey(), "K3yK3yK3");
  ::unsetenv("EMBERLYN_CLIENT_PASSWORD_KEY");
  // With the variable removed, this second reset brings back the default and keeps the test value
  // from reaching later tests.
  GameSetting::ResetForTests();
  EXPECT_EQ(GameSetting::Instance().ClientPasswordKey(), GameSetting::DefaultClientPasswordKey);
}
