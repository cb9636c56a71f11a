/*
 * Plays scripted reward ads through AdHelper and checks which results reach the caller, with what
 * text and on which thread. A test sets an AdScript, initialises the SDK, requests an ad and calls
 * Finish, which lets the service send its notifications and the main thread deliver them. The
 * request needs a completed initialisation, since that provides the loader. The last two tests
 * leave this pattern: one calls the listener adapters directly from another thread, the other runs
 * the flow from a Lua script.
 */
#include <lua.hpp>

#include <algorithm>
#include <thread>

#include "engine/ads/RewardVideoService.h"
#include "engine/core/Log.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "platform/AdHelper.h"
#include "platform/SaveAdBindings.h"
#include "tests/platform/save_ads_fixture.h"

using emberlyn::AdHelper;
using engine::ads::AdScript;
using engine::ads::PlayEvent;
using engine::ads::RewardVideoService;

namespace {

class RewardAdTest : public platformtest::SaveAdsTest {
 protected:
  struct Outcome {
    bool granted;
    std::string text;
    // Noted while the callback runs, since the thread can't be told afterwards.
    bool onMain;
  };
  // Returns only after the SDK has answered, so a test can request an ad right away. A failed
  // ASSERT in here leaves just this helper; the calling test goes on with the failure recorded.
  void Init(bool expectOk = true) {
    bool done = false;
    AdHelper::InitSDK("app-1", "Emberlyn", false, [&](bool ok, const std::string&) {
      done = true;
      EXPECT_EQ(ok, expectOk);
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
  }
  // Appends to the caller's vector by reference, so the vector has to live as long as the callback
  // may still run. An empty vector means that no result was reported.
  AdHelper::RewardResult Into(std::vector<Outcome>& v) {
    return [this, &v](bool granted, const std::string& text) { v.push_back({granted, text, OnMain()}); };
  }
  void Finish() {
    // Drained before settling, so that notifications posted by the service are already queued when
    // the main thread delivers them.
    RewardVideoService::Drain();
    Settle();
  }
};

TEST_F(RewardAdTest, AFailedInitialisationStillAnswersWithTheServiceMessage) {
  AdScript s;
  s.initSucceeds = false;
  s.initMessage = "bad app id";
  RewardVideoService::SetScript(s);
  // A list and not a single value, so that a repeated answer would show up in its size.
  std::vector<std::pair<bool, std::string>> got;
  bool onMain = false;
  AdHelper::InitSDK("x", "y", true, [&](bool ok, const std::string& m) {
    got.emplace_back(ok, m);
    onMain = OnMain();
  });
  Finish();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].first);
  EXPECT_EQ(got[0].second, "bad app id");
  EXPECT_TRUE(onMain);
  EXPECT_FALSE(AdHelper::initialised());

  // No loader: the request fails with a clear result instead of touching a missing loader.
  std::vector<Outcome> r;
  AdHelper::LoadAndPlayRewardAd("slot", "u", 1, Into(r));
  Finish();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].granted);
  EXPECT_EQ(r[0].text, AdHelper::NotInitialisedText);
}

TEST_F(RewardAdTest, OutcomesOfOnePlay) {
  struct Case {
    const char* name;
    std::vector<PlayEvent> play;
    int loadError;
    // Empty when the caller must hear nothing, as for an ad closed before the reward.
    std::vector<std::pair<bool, std::string>> expected;
  };
  // The second case sends RewardVerify again after Close and still expects one result, so the
  // first verification uses up the callback. On success the text is the reward's name, on a load
  // error the message of the service. A loadError of 0 lets the load succeed.
  const Case cases[] = {
      {"rewarded",
       {PlayEvent::Show, PlayEvent::VideoComplete, PlayEvent::RewardVerify, PlayEvent::Close},
       0,
       {{true, "gold"}}},
      {"verify then close reports once",
       {PlayEvent::Show, PlayEvent::RewardVerify, PlayEvent::Close, PlayEvent::RewardVerify},
       0,
       {{true, "gold"}}},
      {"closed before the reward", {PlayEvent::Show, PlayEvent::Close}, 0, {}},
      {"video error",
       {PlayEvent::Show, PlayEvent::VideoError, PlayEvent::Close},
       0,
       {{false, AdHelper::VideoErrorText}}},
      {"load error", {}, 40025, {{false, "no fill"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a fresh engine and fixture, or the loader and any pending callback of the
    // case before would carry over. The script is set before Init and the request, so both run
    // under it.
    engine::Engine::Reset();
    SetUp();
    AdScript s;
    s.play = c.play;
    s.loadErrorCode = c.loadError;
    RewardVideoService::SetScript(s);
    Init();
    std::vector<Outcome> r;
    AdHelper::LoadAndPlayRewardAd("slot-9", "user-1", 2, Into(r));
    Finish();
    // An ASSERT, because the loop below indexes expected by the size of r.
    ASSERT_EQ(r.size(), c.expected.size());
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].granted, c.expected[i].first);
      EXPECT_EQ(r[i].text, c.expected[i].second);
      EXPECT_TRUE(r[i].onMain);
    }
    // Where a result is expected, none may be left pending. For the ad closed before the reward
    // the check passes either way.
    EXPECT_FALSE(AdHelper::hasPendingResult() && !c.expected.empty());
  }
}

TEST_F(RewardAdTest, ASecondRequestBeforeTheFirstLoadedReplacesTheCallback) {
  AdScript s;
  // Keeps the first load unanswered until the second request has been made.
  s.loadDelayMs = 30;
  RewardVideoService::SetScript(s);
  Init();
  std::vector<Outcome> first, second;
  AdHelper::LoadAndPlayRewardAd("slot", "u", 1, Into(first));
  AdHelper::LoadAndPlayRewardAd("slot", "u", 1, Into(second));
  Finish();
  // The second round picks up work that callbacks delivered in the first one may have started.
  Finish();
  EXPECT_TRUE(first.empty());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(second[0].granted);
  // One ad is shown for the two requests; the later one is kept unshown.
  auto calls = RewardVideoService::calls();
  // Searching backwards from position 0 can match only at the start, so this counts the calls that
  // begin with "show:".
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("show:", 0) == 0; }),
            1);
}

TEST_F(RewardAdTest, AnAdStillLoadedIsReleasedByTheNextRequest) {
  AdScript s;
  s.play = {PlayEvent::Show};  // shown, never closed
  RewardVideoService::SetScript(s);
  Init();
  std::vector<Outcome> r;
  AdHelper::LoadAndPlayRewardAd("slot", "u", 1, Into(r));
  Finish();
  ASSERT_TRUE(AdHelper::loadedAd());
  EXPECT_TRUE(AdHelper::hasPendingResult());  // no result for an ad that never ended
  // Read now, because the next request drops the ad and its serial is needed to find the matching
  // release entry.
  int kept = AdHelper::loadedAd()->serial();
  AdHelper::LoadAndPlayRewardAd("slot", "u", 1, Into(r));
  // Checked before Finish: the old ad is released within the request itself, not when the new one
  // arrives.
  EXPECT_FALSE(AdHelper::loadedAd());
  auto calls = RewardVideoService::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "release:" + std::to_string(kept)), calls.end());
  Finish();
  // Both ads are only shown, so neither request yields a result, and the callback replaced by the
  // second one isn't answered either.
  EXPECT_TRUE(r.empty());
}

TEST_F(RewardAdTest, TheSlotAndTheLoadedAdAsTheServiceSeesThem) {
  Init();
  std::vector<Outcome> r;
  AdHelper::LoadAndPlayRewardAd("slot-a", "user-7", 1, Into(r));
  // Lets the first ad end before the next request, which is why the list below holds no release
  // entry.
  Finish();
  AdHelper::LoadAndPlayRewardAd("slot-b", "user-7", 2, Into(r));
  Finish();
  // The full list also fixes what happens just once: initialisation, loader and permissions come
  // before the first load and aren't repeated for the second. In a load entry, slot and user are
  // followed by the size and then the number given in the request, 1 and then 2.
  std::vector<std::string> expected = {"init:app-1",  "loader",
                                       "permissions", "load:slot-a:user-7:1080x1920:1:deeplink",
                                       "show:1",      "load:slot-b:user-7:1080x1920:2:deeplink",
                                       "show:2"};
  EXPECT_EQ(RewardVideoService::calls(), expected);
  EXPECT_EQ(r.size(), 2u);
}

// Each notification reaches its own field, on the main thread, in the order the service sent it.
TEST_F(RewardAdTest, ListenerAdaptersForwardEveryNotificationOnTheMainThread) {
  std::vector<std::string> seen;
  // Adds "@other" when run off the main thread, so comparing the texts checks the thread as well.
  auto note = [&](std::string what) { seen.push_back(what + (OnMain() ? "" : "@other")); };
  auto load = std::make_shared<emberlyn::RewardAdLoadListener>();
  load->OnErrorAction = [&](int code, const std::string& m) { note("error " + std::to_string(code) + " " + m); };
  load->OnAdLoaded = [&](std::shared_ptr<engine::ads::RewardVideoAd> ad) {
    note("loaded " + std::to_string(ad->serial()));
  };
  load->OnAdCached = [&] { note("cached"); };
  load->OnExLoaded = [&](std::shared_ptr<engine::ads::ExpressRewardVideoAd>) { note("exloaded"); };
  auto play = std::make_shared<emberlyn::RewardAdPlayListener>();
  play->OnAdShowAction = [&] { note("show"); };
  play->OnAdVideoBarClickAction = [&] { note("bar"); };
  play->OnVideoCompleteAction = [&] { note("complete"); };
  play->OnAdCloseAction = [&] { note("close"); };
  play->OnVideoErrorAction = [&] { note("videoerror"); };
  play->OnRewardVerifyAction = [&](bool v, int n, const std::string& name) {
    note("verify " + std::string(v ? "1 " : "0 ") + std::to_string(n) + " " + name);
  };
  // Plays the part of the SDK, which sends its notifications from a thread of its own.
  std::thread sdk([&] {
    load->OnError(7, "e");
    load->OnRewardVideoLoaded(std::make_shared<engine::ads::RewardVideoAd>(3));
    load->OnRewardVideoCached();
    load->OnExpressRewardVideoLoaded(std::make_shared<engine::ads::ExpressRewardVideoAd>());
    play->OnAdShow();
    // The express variants of show and close share the field of the plain ones, so "show" and
    // "close" each appear twice.
    play->OnExpressAdShow();
    play->OnAdVideoBarClick();
    play->OnVideoComplete();
    // A verification with a false flag is passed on unchanged; the adapter doesn't judge it.
    play->OnRewardVerify(false, 0, "none");
    play->OnVideoError();
    // This call and the next three leave no entry: 16 notifications are sent and 12 are expected.
    play->OnExpressRenderSuccess(1, 2);
    play->OnExpressRenderFail(1, "x");
    play->OnExpressAdClicked();
    play->OnExpressAdRemoved();
    play->OnAdClose();
    play->OnExpressAdClose();
  });
  // After the join every notification has been sent, so the empty list shows that they are queued
  // and not just late. It also lets this thread read seen without a race.
  sdk.join();
  EXPECT_TRUE(seen.empty());  // nothing runs on the SDK's thread
  Settle(2);
  std::vector<std::string> expected = {"error 7 e", "loaded 3", "cached",          "exloaded",   "show",  "show",
                                       "bar",       "complete", "verify 0 0 none", "videoerror", "close", "close"};
  EXPECT_EQ(seen, expected);
  // Without a field the notification is dropped.
  play->OnAdShowAction = nullptr;
  play->OnAdShow();
  Settle(2);
  EXPECT_EQ(seen.size(), expected.size());
}

// The whole flow from the scripts: every notification reaches Lua on the main thread.
TEST_F(RewardAdTest, TheFlowFromLua) {
  emberlyn::lua::State state;
  std::vector<std::string> errors;
  state.SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  {
    // The binder lives only in this block; what it registered stays in the Lua state for the
    // scripts below.
    emberlyn::lua::Binder b(state.L());
    emberlyn::RegisterSaveAdBindings(b);
  }
  // Lua sees the thread through a C function: "main" or "other".
  lua_pushlightuserdata(state.L(), this);
  // A lambda converts to a plain C function only if it captures nothing, so the fixture travels as
  // upvalue 1 of the closure.
  lua_pushcclosure(
      state.L(),
      [](lua_State* L) -> int {
        auto* self = static_cast<RewardAdTest*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_pushstring(L, self->OnMain() ? "main" : "other");
        return 1;
      },
      1);
  lua_setglobal(state.L(), "thread");
  engine::LogCapture log;
  // The ad is requested inside the initialisation callback, because the loader exists only from
  // then on.
  ASSERT_TRUE(state.DoBuffer(R"(
    events = {}
    AdHelper.InitSDK("app-1", "Emberlyn", false, function(ok, msg)
      events[#events + 1] = "init " .. tostring(ok) .. " " .. msg .. " " .. thread()
      AdHelper.LoadAndPlayRewardAd("slot-1", "user-1", 1, function(granted, text)
        events[#events + 1] = "reward " .. tostring(granted) .. " " .. text .. " " .. thread()
      end)
    end)
  )",
                             "ads"));
  ASSERT_TRUE(RunUntil([&] {
    lua_getglobal(state.L(), "events");
    lua_Integer n = static_cast<lua_Integer>(lua_objlen(state.L(), -1));
    // The predicate runs repeatedly, so it has to pop what it pushed or the Lua stack would grow
    // with each turn.
    lua_pop(state.L(), 1);
    return n >= 2;
  }));
  // Two events ended the wait; a surplus third one would arrive here and spoil the joined text.
  Finish();
  ASSERT_TRUE(state.DoBuffer("result = table.concat(events, '|')", "ads"));
  lua_getglobal(state.L(), "result");
  // Copied into a std::string before the pop, since Lua guarantees the pointer only while the
  // value is on the stack.
  std::string result = lua_tostring(state.L(), -1);
  lua_pop(state.L(), 1);
  EXPECT_EQ(result, "init true init ok main|reward true gold main");
  // An error raised inside a script callback is expected to land in this sink, so the list is
  // checked besides the result.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(log.Contains("初始化结果:True"));
  EXPECT_TRUE(log.Contains("OnVideoComplete"));
  // The third argument, gold, is the text that the script received with its reward.
  EXPECT_TRUE(log.Contains("OnRewardVerify:True,arg2:10,arg3:gold"));
  // The close is logged although it gives the script no event of its own.
  EXPECT_TRUE(log.Contains("OnAdClose"));
}

}  // namespace
