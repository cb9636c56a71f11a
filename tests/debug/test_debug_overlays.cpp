// The frame-rate counters, the debug window and the log view.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "debug/DebugOverlays.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Gizmos.h"
#include "engine/core/Time.h"
#include "engine/tools/DevTools.h"
#include "engine/ui/Gui.h"

namespace {
using emberlyn::FpsCounter;

TEST(FpsCounter, FirstResultAfterTheFirstFrameThenEveryInterval) {
  FpsCounter c(0.5f);
  // The first frame gives a result at once, without waiting for the interval to pass.
  c.Update(1 / 60.f, 1 / 60.f);
  EXPECT_NEAR(c.CurrentFps(), 60, 1e-3);
  // Time left is now 0.5 - 1/60: a slow frame and 22 quick ones leave 1/60 of it.
  c.Update(0, 0.1f);
  for (int i = 0; i < 22; ++i) c.Update(0, 1 / 60.f);
  EXPECT_NEAR(c.CurrentFps(), 60, 1e-3);
  c.Update(0, 0.05f);
  // 1 + 22 + 1 = 24 frames over 0.1 + 0.3667 + 0.05 = 0.5167 s make about 46.5. The frame that
  // gave the first result is not counted again.
  EXPECT_NEAR(c.CurrentFps(), 24 / (0.1f + 22 / 60.f + 0.05f), 1e-2);
}

// The interval is added to what is left, not set anew: 1 - 1.5 + 1 = 0.5. Frames and time do
// restart, so the next result is 2 / 0.5 = 4, without the slow frame.
TEST(FpsCounter, OvershootShortensTheNextMeasurement) {
  FpsCounter c(1.0f);
  c.Update(0, 0.01f);  // first result; time left 1
  c.Update(0, 1.5f);   // 0.5 s overshoot: time left 0.5
  EXPECT_NEAR(c.CurrentFps(), 1 / 1.5f, 1e-4);
  c.Update(0, 0.25f);
  c.Update(0, 0.25f);  // 0.5 s later already
  EXPECT_NEAR(c.CurrentFps(), 4, 1e-4);
}

TEST(FpsCounter, RefusesANonPositiveIntervalAndKeepsItsState) {
  for (float bad : {0.f, -1.f}) {
    try {
      FpsCounter c(bad);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Update interval is invalid.");
    }
  }
  FpsCounter c(0.5f);
  c.Update(0, 0.25f);
  // A refused value changes nothing, so the interval and the last result, 1 / 0.25 = 4, both stay.
  // An accepted one restarts the measurement at 0.
  EXPECT_THROW(c.SetUpdateInterval(0), std::out_of_range);
  EXPECT_EQ(c.UpdateInterval(), 0.5f);
  EXPECT_NEAR(c.CurrentFps(), 4, 1e-4);
  c.SetUpdateInterval(2);
  EXPECT_EQ(c.CurrentFps(), 0);
}

class Overlays : public ::testing::Test {
 protected:
  // The engine is one shared object, and these tests add objects to it and change the screen width
  // and time scale, so each starts and ends with a reset.
  void SetUp() override { engine::Engine::Reset(); }
  void TearDown() override { engine::Engine::Reset(); }
};

TEST_F(Overlays, DebugWindowShowsTheFrameRateButtonAndOpensTheConsole) {
  EXPECT_EQ(emberlyn::DebugFloatWindow::FpsButtonText(59.996f), "<color=#ffffffff><b>FPS: 60.00</b></color>");
  // 7.125 is exact in binary, and the tie rounds to the even digit, giving 7.12 and not 7.13.
  EXPECT_EQ(emberlyn::DebugFloatWindow::FpsButtonText(7.125f), "<color=#ffffffff><b>FPS: 7.12</b></color>");
  auto* w = engine::GameObject::Create("Debugger")->AddComponent<emberlyn::DebugFloatWindow>();
  engine::Engine::Get().RunFrames(2);
  const auto& els = engine::GUI::elements();
  ASSERT_EQ(els.size(), 2u);
  EXPECT_EQ(els[0].kind, engine::GUI::Kind::Window);
  EXPECT_EQ(els[0].text, "<b>DEBUGGER</b>");
  EXPECT_EQ(els[0].rect, (engine::Rect{10, 10, 60, 60}));
  EXPECT_EQ(els[1].kind, engine::GUI::Kind::Button);
  EXPECT_EQ(els[1].text, "<color=#ffffffff><b>FPS: 60.00</b></color>");
  EXPECT_EQ(els[1].rect.width, 100);
  EXPECT_EQ(els[1].rect.height, 40);

  // A press on the button (screen points have the origin at the bottom left).
  const float h = static_cast<float>(engine::Screen::height);
  const auto b = els[1].rect;
  // The interface counts y down from the top, so h - y turns a point 5 in from the button's corner
  // into a screen point. The press is handled by the next frame, hence the Frame call before the
  // checks.
  engine::GUI::InjectPress({b.x + 5, h - (b.y + 5)});
  engine::Engine::Get().Frame();
  EXPECT_EQ(engine::DebugConsole::panelRequests(), 1);
  EXPECT_TRUE(engine::DebugConsole::lastEntryCheck());

  // Dragging the band at the top moves the window and it stays there.
  engine::GUI::InjectDrag({15, h - 15}, {115, h - 45});
  engine::Engine::Get().Frame();
  // In interface points the drag went from (15, 15) to (115, 45), so the window moves by 100 and
  // 30 from (10, 10).
  EXPECT_EQ(w->m_IconRect, (engine::Rect{110, 40, 60, 60}));
  engine::Engine::Get().Frame();
  EXPECT_EQ(engine::GUI::elements()[0].rect, (engine::Rect{110, 40, 60, 60}));

  w->m_WindowScale = 2;  // the scale matrix applies to what is drawn
  engine::Engine::Get().Frame();
  // Position grows along with size: 110 * 2 = 220 and 40 * 2 = 80.
  EXPECT_EQ(engine::GUI::elements()[0].rect, (engine::Rect{220, 80, 120, 120}));
}

TEST_F(Overlays, FpsDisplayMeasuresGameTimeAndDrawsItsLabel) {
  // An odd width shows the integer division: 640 - 40 = 600, where float division would give
  // 600.5.
  engine::Screen::width = 1281;
  auto* d = engine::GameObject::Create("Fps")->AddComponent<emberlyn::FpsDisplay>();
  engine::Engine::Get().RunFrames(60);
  EXPECT_EQ(d->m_FPS, 0);  // 60 frames of 1/60 s: not yet above 1 s
  // Frame 61 takes the sum above 1 s: 61 frames in 61/60 s are 60 per second.
  engine::Engine::Get().Frame();
  EXPECT_NEAR(d->m_FPS, 60, 0.01);
  const auto& els = engine::GUI::elements();
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].rect, (engine::Rect{600, 200, 200, 200}));  // 1281 / 2 in integers, - 40
  EXPECT_EQ(els[0].style.fontSize, 40);
  EXPECT_FALSE(els[0].style.background);
  EXPECT_EQ(els[0].text, emberlyn::FpsDisplay::Label(d->m_FPS));
  EXPECT_EQ(emberlyn::FpsDisplay::Label(60), "FPS: 60");
  EXPECT_EQ(emberlyn::FpsDisplay::Label(59.5f), "FPS: 59.5");

  engine::Time::SetTimeScale(0);
  const float before = d->m_FPS;
  // No measurement can give -1, so an update during the 200 frames would show.
  d->m_FPS = -1;
  engine::Engine::Get().RunFrames(200);
  EXPECT_EQ(d->m_FPS, -1) << before;  // no game time passes: never updates
}

TEST_F(Overlays, LogViewAddsOneChatLinePerMessage) {
  auto* go = engine::GameObject::Create("Log");
  auto* chat = go->AddComponent<engine::ChatListView>();
  auto* v = go->AddComponent<emberlyn::LogView>();
  v->Chat = chat;
  EXPECT_TRUE(go->dontDestroyOnLoad());
  v->ApplicationOnLogMessageReceived("hello", "at x", engine::LogType::Log);
  v->ApplicationOnLogMessageReceived("boom", "at y", engine::LogType::Error);
  v->ApplicationOnLogMessageReceived("hmm", "at z", engine::LogType::Warning);
  ASSERT_EQ(chat->lines().size(), 3u);
  EXPECT_EQ(chat->lines()[0].userName, "Log");
  EXPECT_EQ(chat->lines()[0].message, "hello");
  EXPECT_EQ(chat->lines()[0].kind, engine::ChatKind::User);
  EXPECT_EQ(chat->lines()[1].userName, "Error");
  // An error gets its stack trace on a second line and the system kind; a plain message drops the
  // trace.
  EXPECT_EQ(chat->lines()[1].message, "boom\nStackTrace:at y");
  EXPECT_EQ(chat->lines()[1].kind, engine::ChatKind::System);
  EXPECT_EQ(chat->lines()[2].kind, engine::ChatKind::User);
  // Index of the last line, so the view follows the newest message.
  EXPECT_EQ(chat->scrolledTo(), 2);
}

TEST_F(Overlays, GizmosDrawOnlyInTheEditingPass) {
  auto* go = engine::GameObject::Create("R");
  go->localPosition = engine::Vector3(1, 2, 3);
  auto* r = go->AddComponent<emberlyn::RectGizoms>();
  r->Width = 4;
  r->Height = 6;
  go->AddComponent<emberlyn::SphereGizmos>()->Radius = 2;
  engine::Engine::Get().Frame();
  EXPECT_TRUE(engine::Gizmos::drawings().empty());
  engine::Gizmos::RunEditingPass();
  const auto& d = engine::Gizmos::drawings();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(go->localScale, engine::Vector3(4, 6, 0));
  // The rectangle lies flat, with its height along z: the first corner is (1 - 4/2, 2, 3 - 6/2) =
  // (-1, 2, 0). Its four sides come before the sphere, which is therefore entry 4.
  EXPECT_FLOAT_EQ(d[0].a.x, -1);
  EXPECT_FLOAT_EQ(d[0].a.y, 2);
  EXPECT_FLOAT_EQ(d[0].a.z, 0);
  EXPECT_EQ(d[4].kind, engine::Gizmos::Kind::Sphere);
  EXPECT_FLOAT_EQ(d[4].radius, 2);
  EXPECT_EQ(d[4].color.r, 0);
}

}  // namespace
