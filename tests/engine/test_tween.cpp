// The tweening driver over fixed frames (1/60 s): easing, start values, kill, sequences, targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

// Drives tweens frame by frame and compares the values they write with hand-computed ones. Each
// test starts from a reset engine with a frame step of 1/64 s, creates tweens through Tweens, and
// moves time on only by calling Frame or RunFrames, so a check depends on the number of frames run
// before it. Tweens made by FloatTo read and write the fixture's own value member, which starts at
// 0 in each test.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Time::SetFrameTime(1.0f / 64);  // exact in binary: 0.5 s is 32 frames
  }
  void TearDown() override { Engine::Reset(); }
  Engine& eng() { return Engine::Get(); }
  std::shared_ptr<ValueTween<float>> FloatTo(float end, float duration) {
    return Tweens::To<float>([this] { return value; }, [this](float v) { value = v; }, end, duration);
  }
  float value = 0;
};

TEST_F(TweenTest, EasingCurves) {
  struct Case {
    Ease ease;
    float t, expected;
  };
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},       {Ease::InQuad, 0.5f, 0.25f},    {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::OutBounce, 1, 1},          {Ease::OutBack, 0, 0},          {Ease::InQuad, 2, 1},
  };
  // The last case passes t = 2 and expects 1, not 4: input past the end is held at the end value.
  for (const Case& c : cases) EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease);
  EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.0f) << "overshoots in between";
}

TEST_F(TweenTest, ValueTweenStartsFromTheValueAtItsFirstFrameAndEndsExactly) {
  auto t = FloatTo(10, 0.5f);
  t->SetEase(Ease::Linear);
  int completed = 0;
  t->OnComplete([&] { ++completed; });
  value = 2;  // changed after creation: the tween starts from here
  eng().Frame();
  // One of 32 frames covers 1/32 of the way from 2 to 10, giving 2.25. A start taken at creation
  // would give 0.3125 instead.
  EXPECT_NEAR(value, 2 + 8 / 32.0f, 1e-5f);
  eng().RunFrames(15);
  EXPECT_NEAR(value, 6, 1e-5f);
  eng().RunFrames(16);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(t->IsComplete());
  // Frames after the end must not fire the completion callback again.
  eng().RunFrames(5);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, KillStopsWhereItIsOrCompletes) {
  auto a = FloatTo(100, 1);
  a->SetEase(Ease::Linear);
  int doneA = 0, killedA = 0;
  a->OnComplete([&] { ++doneA; }).OnKill([&] { ++killedA; });
  eng().RunFrames(16);
  float mid = value;
  // 16 frames are 0.25 s of a 1 s tween, so a quarter of 100.
  EXPECT_NEAR(mid, 25, 1e-4f);
  a->Kill();
  eng().RunFrames(10);
  EXPECT_FLOAT_EQ(value, mid);
  EXPECT_EQ(doneA, 0);
  EXPECT_EQ(killedA, 1);

  float other = 0;
  auto b = Tweens::To<float>([&] { return other; }, [&](float v) { other = v; }, 7, 1);
  int doneB = 0;
  b->OnComplete([&] { ++doneB; });
  b->Kill(true);  // before it ever ran: takes its start, jumps to the end
  EXPECT_FLOAT_EQ(other, 7);
  EXPECT_EQ(doneB, 1);
  // A second completing kill on a finished tween must not call OnComplete again.
  b->Kill(true);
  EXPECT_EQ(doneB, 1);
}

TEST_F(TweenTest, SequenceRunsItsPartsAndCallbacksInTime) {
  GameObject* go = GameObject::Create("Panel");
  go->localScale = {0, 0, 0};
  std::vector<std::string> events;
  auto seq = Tweens::MakeSequence();
  auto grow = Tweens::ScaleTo(go, {1, 1, 1}, 0.25f);
  grow->SetEase(Ease::Linear);
  auto move = Tweens::MoveTo(go, {0, 100, 0}, 0.25f);
  move->SetEase(Ease::Linear);
  seq->Append(grow);
  seq->AppendCallback([&] { events.push_back("grown@" + std::to_string(Time::frameCount())); });
  seq->AppendInterval(0.25f);
  seq->Append(move);
  seq->OnComplete([&] { events.push_back("done@" + std::to_string(Time::frameCount())); });
  // Three parts of 0.25 s each; the callback adds no time.
  EXPECT_FLOAT_EQ(seq->duration(), 0.75f);
  EXPECT_EQ(Tweens::activeCount(), 1) << "the parts belong to the sequence";

  eng().RunFrames(8);
  EXPECT_NEAR(go->localScale.x, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(go->localPosition.y, 0);
  eng().RunFrames(8);
  EXPECT_FLOAT_EQ(go->localScale.x, 1);
  // The first part ends at 0.25 s, which is frame 16, and its callback fires in that same frame.
  EXPECT_EQ(events, std::vector<std::string>{"grown@16"});
  eng().RunFrames(16);  // the interval
  EXPECT_FLOAT_EQ(go->localPosition.y, 0);
  eng().RunFrames(8);
  EXPECT_NEAR(go->localPosition.y, 50, 1e-4f);
  eng().RunFrames(8);
  EXPECT_FLOAT_EQ(go->localPosition.y, 100);
  // The extra parentheses keep the macro from splitting its arguments at the comma in the list.
  EXPECT_EQ(events, (std::vector<std::string>{"grown@16", "done@48"}));
}

TEST_F(TweenTest, KillingASequenceWithCompletionFiresTheRestAtOnce) {
  std::vector<int> calls;
  auto seq = Tweens::MakeSequence();
  seq->Append(FloatTo(5, 1));
  seq->AppendCallback([&] { calls.push_back(1); });
  seq->AppendInterval(1);
  seq->AppendCallback([&] { calls.push_back(2); });
  eng().RunFrames(4);
  // Only 4 frames have run, so the sequence is still in its first part. The kill must bring value
  // to 5 and run both callbacks in order.
  seq->Kill(true);
  EXPECT_FLOAT_EQ(value, 5);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(TweenTest, ATweenDiesWithItsTargetAndLoopsYoyo) {
  GameObject* go = GameObject::Create("Icon");
  auto t = Tweens::MoveTo(go, {64, 0, 0}, 0.5f);
  int done = 0;
  t->OnComplete([&] { ++done; });
  eng().RunFrames(4);
  Object::DestroyImmediate(go);
  // More than the 32 frames the tween needed, so done staying 0 shows that losing the target does
  // not count as completion.
  eng().RunFrames(40);
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(done, 0);
  EXPECT_EQ(Tweens::Kill(go), 0);

  auto y = FloatTo(1, 0.25f);
  // Two loops of 16 frames each: 0 to 1, then back. Frame 24 is halfway back at 0.5, and the tween
  // ends at 0.
  y->SetEase(Ease::Linear).SetLoops(2, true);
  eng().RunFrames(16);
  EXPECT_FLOAT_EQ(value, 1);
  eng().RunFrames(8);
  EXPECT_NEAR(value, 0.5f, 1e-5f);
  eng().RunFrames(8);
  EXPECT_FLOAT_EQ(value, 0);
  EXPECT_FALSE(y->IsActive());
}

TEST_F(TweenTest, CallbacksMayKillOrStartTweens) {
  std::shared_ptr<ValueTween<float>> second;
  auto first = FloatTo(1, 0.25f);
  first->OnUpdate([&] {
    // Testing second keeps the replacement from being created more than once.
    if (value > 0.5f && !second) {
      first->Kill();
      second = FloatTo(-1, 0.25f);
    }
  });
  // Both tweens last 16 frames, so 40 leaves room for one after the other.
  eng().RunFrames(40);
  ASSERT_TRUE(second);
  EXPECT_FALSE(first->IsActive());
  EXPECT_FLOAT_EQ(value, -1);
  EXPECT_EQ(Tweens::KillAll(), 0);
}

}  // namespace
