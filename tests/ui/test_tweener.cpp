// The tween base over fixed frames (1/64 s, exact in binary): easing, styles, delay, reverse play,
// finish handling with its records, Begin.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MessageRegistry.h"
#include "engine/core/Time.h"
#include "ui/UITweener.h"

using namespace engine;
using emberlyn::EventDelegate;
using emberlyn::UITweener;

namespace {

// Records every sample it is given.
class Probe : public UITweener {
 public:
  static constexpr const char* kKindName = "Probe";
  // Pairs of sampled value and finish flag in the order OnUpdate received them, so a test can
  // check the path as well as the end.
  std::vector<std::pair<float, bool>> samples;
  // Gives -1 while nothing has been sampled, a value that no test here expects from a real sample.
  float last() const { return samples.empty() ? -1.0f : samples.back().first; }
  // Counts samples that carried the finish flag. This is separate from the finish callbacks, which
  // some tests count on their own.
  int finishes() const {
    int n = 0;
    for (auto& s : samples) n += s.second ? 1 : 0;
    return n;
  }

 protected:
  void OnUpdate(float f, bool fin) override { samples.emplace_back(f, fin); }
};

// Gives each test a reset engine, a fixed frame length and one object to hold its tweens. Tests
// either run frames or call Sample directly when the clock does not matter.
class TweenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    // Frame sums carry no rounding error with this length: 16 frames are exactly 0.25 s, so tests
    // can compare ends and turning points closely.
    Time::SetFrameTime(1.0f / 64);
    go = GameObject::Create("panel");
  }
  void TearDown() override { Engine::Reset(); }
  void Frames(int n) { Engine::Get().RunFrames(n); }
  // Each call adds one more Probe to the same object, and earlier ones stay on it. Duration and
  // style are set before a frame runs, so the first update already sees them.
  Probe* MakeProbe(float duration, UITweener::Style style = UITweener::Style::Once) {
    auto* p = go->AddComponent<Probe>();
    p->duration = duration;
    p->style = style;
    return p;
  }
  GameObject* go = nullptr;
};

TEST(TweenerEase, PinnedValues) {
  using M = UITweener::Method;
  struct Case {
    const char* name;
    float got, expected;
  };
  // The expected numbers can be recomputed by hand. EaseIn(0.5) is 1 - sin(45 degrees) = 0.29289,
  // and its steep form is the square of that. EaseInOut(0.25) is 0.25 - sin(90 degrees) / (2 pi) =
  // 0.090845. BounceOut mirrors Bounce: 1 - Bounce(0.5) = 1 - 0.765625 = 0.234375.
  const Case cases[] = {
      {"bounce(0.2)", UITweener::Bounce(0.2f), 0.30274f},
      {"BounceOut(0.5)", UITweener::Ease(M::BounceOut, false, 0.5f), 0.234375f},
      {"EaseIn(0.5)", UITweener::Ease(M::EaseIn, false, 0.5f), 0.29289f},
      {"EaseInOut(0.25)", UITweener::Ease(M::EaseInOut, false, 0.25f), 0.090845f},
      {"EaseOut(0.5)", UITweener::Ease(M::EaseOut, false, 0.5f), 0.70711f},
      {"steep EaseIn(0.5)", UITweener::Ease(M::EaseIn, true, 0.5f), 0.29289f * 0.29289f},
      {"steep EaseInOut(0.25)", UITweener::Ease(M::EaseInOut, true, 0.25f), 0.0165057f},
      {"Linear clamps 1.7", UITweener::Ease(M::Linear, false, 1.7f), 1.0f},
      {"BounceIn(1)", UITweener::Ease(M::BounceIn, false, 1.0f), 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-5f) << c.name;
}

// One frame moves the factor by (1/64) / 0.5 = 1/32. After 32 frames the tween must still be
// running, and two more must end it. Checking both sides catches a finish that comes early, late
// or twice.
TEST_F(TweenerTest, OnceRunsItsDurationAndFinishesAtOne) {
  Probe* p = MakeProbe(0.5f);
  Frames(32);  // 32 frames of 1/64 s: factor reaches exactly 0.5 / 0.5 = ... 31/32 after the first
  EXPECT_TRUE(p->enabled());
  EXPECT_EQ(p->finishes(), 0);
  Frames(2);
  EXPECT_FALSE(p->enabled());
  ASSERT_EQ(p->finishes(), 1);
  EXPECT_FLOAT_EQ(p->last(), 1.0f);
}

TEST_F(TweenerTest, ZeroDurationJumpsToTheEndOfItsDirection) {
  // Forward ends at 1; played in reverse it ends at 0 (not at 1).
  for (bool forward : {true, false}) {
    // A new probe per direction. The one from the first pass is disabled by then, so it takes no
    // part in the second.
    Probe* p = MakeProbe(0);
    p->Play(forward);
    Frames(1);
    EXPECT_FALSE(p->enabled()) << forward;
    ASSERT_EQ(p->finishes(), 1) << forward;
    EXPECT_FLOAT_EQ(p->last(), forward ? 1.0f : 0.0f);
    // The stored factor has to rest at the same end as the last sample, or the two would disagree
    // about where the tween stands.
    EXPECT_FLOAT_EQ(p->tweenFactor(), forward ? 1.0f : 0.0f);
  }
}

// With no duration there is no pass to travel through, so every sample must equal the end of the
// chosen direction. The tween still stays enabled, because these two styles have no finish.
TEST_F(TweenerTest, ZeroDurationLoopAndPingPongRestAtTheirEnd) {
  for (auto style : {UITweener::Style::Loop, UITweener::Style::PingPong}) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE(std::string(style == UITweener::Style::Loop ? "loop " : "ping-pong ") +
                   (forward ? "forward" : "reversed"));
      // Probes of earlier passes keep running beside this one, which does no harm because each
      // records its own samples.
      Probe* p = MakeProbe(0, style);
      p->Play(forward);
      Frames(12);
      EXPECT_TRUE(p->enabled()) << "never finishes";
      EXPECT_EQ(p->finishes(), 0);
      const float end = forward ? 1.0f : 0.0f;
      // The loop below would pass without checking anything on an empty list, so emptiness is
      // ruled out first.
      ASSERT_FALSE(p->samples.empty());
      for (auto& s : p->samples) EXPECT_FLOAT_EQ(s.first, end);
      EXPECT_FLOAT_EQ(p->tweenFactor(), end);
    }
  }
}

TEST_F(TweenerTest, ReversedOnceFinishesSampledAtZero) {
  Probe* p = MakeProbe(0.25f);
  // Puts the factor at 1 before reversing, so the whole way back lies ahead. At 0.25 s that is 16
  // frames, and the 20 run below leave room for the finish.
  p->ResetToEnd();
  p->PlayReverse();
  EXPECT_EQ(p->direction(), UITweener::Direction::Reverse);
  Frames(20);
  EXPECT_FALSE(p->enabled());
  ASSERT_EQ(p->finishes(), 1);
  EXPECT_FLOAT_EQ(p->last(), 0.0f);
  // The samples fell on the way.
  for (size_t i = 2; i < p->samples.size(); ++i) EXPECT_LE(p->samples[i].first, p->samples[i - 1].first);
}

TEST_F(TweenerTest, LoopAndPingPongNeverFinish) {
  Probe* loop = MakeProbe(0.25f, UITweener::Style::Loop);
  Probe* pp = MakeProbe(0.25f, UITweener::Style::PingPong);
  // 192 frames are 3 s, or twelve passes of 0.25 s, enough for many wraps and turns.
  Frames(64 * 3);
  EXPECT_TRUE(loop->enabled());
  EXPECT_TRUE(pp->enabled());
  EXPECT_EQ(loop->finishes() + pp->finishes(), 0);
  // Each bound starts at the opposite end of the range, so real samples have to move both.
  float lo = 1, hi = 0;
  bool wrapped = false;
  // A forward loop rises within a pass, so a sample lower than the one before it shows a jump back
  // to the start.
  for (size_t i = 1; i < loop->samples.size(); ++i)
    wrapped = wrapped || loop->samples[i].first < loop->samples[i - 1].first;
  for (auto& s : pp->samples) {
    lo = std::min(lo, s.first);
    hi = std::max(hi, s.first);
    EXPECT_GE(s.first, 0.0f);
    EXPECT_LE(s.first, 1.0f);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_FLOAT_EQ(hi, 1.0f);  // ping-pong turns exactly at the ends (16 frames per pass)
  EXPECT_FLOAT_EQ(lo, 0.0f);
  // A reversed loop is not wrapped below 0.
  Probe* back = MakeProbe(0.25f, UITweener::Style::Loop);
  // Reversed without ResetToEnd, so it starts with nothing to run back through. Wrapping below 0
  // would bring values near 1 into the 40 frames; instead it has to stay at 0.
  back->PlayReverse();
  Frames(40);
  EXPECT_TRUE(back->enabled());
  EXPECT_FLOAT_EQ(back->last(), 0.0f);
}

TEST_F(TweenerTest, DelayCountsFromTheFirstUpdateAfterEnabling) {
  Probe* p = MakeProbe(1);
  // Ten frames pass while the tween is off. If the delay counted from creation, they would use up
  // 10/64 = 0.156 s of the 0.25 s and samples would appear too soon.
  p->set_enabled(false);
  Frames(10);
  p->delay = 0.25f;
  p->set_enabled(true);
  Frames(16);  // start fixed in the first of these frames: nothing sampled for 0.25 s
  EXPECT_TRUE(p->samples.empty());
  Frames(2);
  ASSERT_FALSE(p->samples.empty());
  // One frame is worth 1/64 = 0.0156 here, so a value below 0.05 means the tween began at its
  // start and did not skip ahead by the time it waited.
  EXPECT_LT(p->last(), 0.05f);
}

TEST_F(TweenerTest, FactorClampsAndCurveIsNotClamped) {
  Probe* p = MakeProbe(1);
  p->set_tweenFactor(1.7f);
  EXPECT_FLOAT_EQ(p->tweenFactor(), 1.0f);
  // The line runs from -0.5 to 1.5, past both ends of the factor range. Curve results must reach
  // OnUpdate as they are, so that overshooting curves work.
  p->animationCurve = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, -0.5f, 1, 1.5f));
  p->Sample(1, false);
  EXPECT_FLOAT_EQ(p->last(), 1.5f);
  p->Sample(0, false);
  EXPECT_FLOAT_EQ(p->last(), -0.5f);
  p->animationCurve = nullptr;  // none: identity
  p->Sample(0.3f, false);
  EXPECT_FLOAT_EQ(p->last(), 0.3f);
}

// A zero-duration tween finishes on its first frame, which lets one frame exercise the whole
// round: a plain record, a one-shot, and one that restarts the tween from inside its own finish.
TEST_F(TweenerTest, FinishedRecordsReplayOneShotAndAdditions) {
  Probe* p = MakeProbe(0);
  std::vector<std::string> calls;
  int replays = 0;
  // Kept in a named variable because the record made from it is looked up again with Equals
  // further down.
  EventDelegate::CallbackFn late([&] { calls.push_back("late"); });
  p->AddOnFinished(EventDelegate::CallbackFn([&] { calls.push_back("a"); }));
  // The last argument marks the record as one-shot: it runs in the first round and is missing from
  // the second.
  EventDelegate::Add(&p->onFinished, EventDelegate::CallbackFn([&] { calls.push_back("once"); }), true);
  p->AddOnFinished(EventDelegate::CallbackFn([&, p] {
    calls.push_back("replay");
    // Only the first call restarts the tween and adds a record. Later calls just log, so the
    // second round stays simple to predict.
    if (replays++ == 0) {
      p->AddOnFinished(late);
      p->ResetToBeginning();
      p->PlayForward();  // finishes again from inside its own finish: no second round of records
    }
  }));
  int finishedCalls = 0;
  p->OnTweenFinished = [&](UITweener* t) {
    EXPECT_EQ(t, p);
    // `current` names the tween while its finish is being handled and is null again afterwards, as
    // checked below the frame.
    EXPECT_EQ(UITweener::current, p);
    ++finishedCalls;
  };
  Frames(1);
  // "late" is absent although it was added during this round: a record added by a running record
  // waits for the next finish.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "once", "replay"}));
  EXPECT_EQ(finishedCalls, 1);
  EXPECT_EQ(UITweener::current, nullptr);
  // The record added by the callback comes first; the one-shot is gone; the rest re-added once.
  ASSERT_EQ(p->onFinished.size(), 3u);
  EXPECT_TRUE(p->onFinished[0]->Equals(late));

  calls.clear();
  p->ResetToBeginning();
  // No frame is run after this. Restarting a zero-duration tween finishes it within these calls,
  // so the records have already run when the next line looks.
  p->PlayForward();
  EXPECT_EQ(calls, (std::vector<std::string>{"late", "a", "replay"}));
}

TEST_F(TweenerTest, RecordRemovingItselfAndThrowingRecords) {
  Probe* p = MakeProbe(0);
  std::vector<std::string> calls;
  // Declared before the record exists because the lambda captures it by reference. Add fills it in
  // before a frame can run the lambda.
  std::shared_ptr<EventDelegate> self;
  self = EventDelegate::Add(&p->onFinished, EventDelegate::CallbackFn([&] {
    calls.push_back("self");
    p->RemoveOnFinished(self);
  }));
  p->AddOnFinished(EventDelegate::CallbackFn([&] {
    calls.push_back("throws");
    // The exception must stop neither the records after it nor the frame. It ends up as one error
    // line holding its message.
    throw std::runtime_error("boom");
  }));
  p->AddOnFinished(EventDelegate::CallbackFn([&] { calls.push_back("after"); }));
  LogCapture log;
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "throws", "after"}));
  EXPECT_EQ(log.lines(LogType::Error), std::vector<std::string>{"boom"});
  // Three records were added and one removed itself; the throwing one keeps its place.
  EXPECT_EQ(p->onFinished.size(), 2u);
}

TEST_F(TweenerTest, AddToNullListWarns) {
  LogCapture log;
  EXPECT_EQ(EventDelegate::Add(nullptr, EventDelegate::CallbackFn([] {})), nullptr);
  EXPECT_TRUE(log.Contains(LogType::Warning, "Attempting to add a callback to a list that's null"));
}

TEST_F(TweenerTest, BeginReusesGroupZeroKeepsFinishedCallbackAndResets) {
  Probe* first = go->AddComponent<Probe>();
  // A tween of another group must not be picked up, so the Begin below has to add a second Probe.
  first->tweenGroup = 3;
  Probe* a = UITweener::Begin<Probe>(go, 0.5f);
  EXPECT_NE(a, first);
  EXPECT_EQ(go->GetComponents<Probe>().size(), 2u);

  int finished = 0;
  // These five settings show what the second Begin does with a reused tween: style, records and
  // callWhenFinished are reset, while the method and OnTweenFinished stay.
  a->OnTweenFinished = [&](UITweener*) { ++finished; };
  a->style = UITweener::Style::PingPong;
  a->method = UITweener::Method::EaseIn;
  a->callWhenFinished = "Nope";
  a->AddOnFinished(EventDelegate::CallbackFn([] {}));
  Probe* b = UITweener::Begin<Probe>(go, 0.25f, 0.5f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(go->GetComponents<Probe>().size(), 2u);
  EXPECT_EQ(b->style, UITweener::Style::Once);
  EXPECT_EQ(b->method, UITweener::Method::EaseIn);
  EXPECT_TRUE(b->onFinished.empty());
  EXPECT_TRUE(b->callWhenFinished.empty());
  EXPECT_FLOAT_EQ(b->delay, 0.5f);
  // The factor gained per second, 1 / 0.25 = 4.
  EXPECT_FLOAT_EQ(b->amountPerDelta(), 4.0f);
  // 32 frames cover the 0.5 s delay and 16 the 0.25 s run, which leaves 4 to spare.
  Frames(32 + 20);
  EXPECT_EQ(finished, 1);
}

}  // namespace

namespace {

// A scene component with methods known by name.
class Receiver : public engine::Component {
 public:
  std::vector<std::string> calls;
  void Done() { calls.push_back("Done"); }
  void Named(const std::string& arg) { calls.push_back("Named:" + arg); }
};

TEST_F(TweenerTest, NameBoundRecordsAndTheFinishMessage) {
  // Records and callWhenFinished reach methods by string, so the names are registered before the
  // tween finishes. "Missing" is not registered, and its record fails only when it is run.
  MessageRegistry::Register<Receiver>("Done", &Receiver::Done);
  MessageRegistry::Register<Receiver>("Named", &Receiver::Named);
  GameObject* target = GameObject::Create("receiver");
  auto* r = target->AddComponent<Receiver>();
  Probe* p = MakeProbe(0);
  auto named = std::make_shared<EventDelegate>(r, "Named");
  // The parameter stored on the record becomes the argument of Named, hence "Named:gold" below.
  named->mParameters.push_back({"gold"});
  p->AddOnFinished(std::make_shared<EventDelegate>(r, "Done"));
  p->AddOnFinished(named);
  p->AddOnFinished(std::make_shared<EventDelegate>(r, "Done"));  // equal record: not added twice
  p->AddOnFinished(std::make_shared<EventDelegate>(r, "Missing"));
  p->eventReceiver = target;
  p->callWhenFinished = "Done";
  EXPECT_EQ(p->onFinished.size(), 3u);
  LogCapture log;
  Frames(1);
  EXPECT_EQ(r->calls, (std::vector<std::string>{"Done", "Named:gold", "Done"}));  // records, then the message
  EXPECT_TRUE(log.Contains(LogType::Error, "Could not find method 'Missing' on Receiver"));
  // Records bound to a destroyed target are no longer valid.
  Object::DestroyImmediate(target);
  EXPECT_FALSE(p->onFinished[0]->isValid());
  // Undoes the two registrations, so these names do not stay bound to Receiver for later tests.
  MessageRegistry::Unregister("Done");
  MessageRegistry::Unregister("Named");
}

}  // namespace
