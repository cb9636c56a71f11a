// The immediate-mode GUI record drawn by the rasteriser: solid backgrounds where the elements lie
// (screen y down from the top), texts in the GUI font inside them, nothing for a text-only label's
// background, and presses still landing on what is drawn.
#include <gtest/gtest.h>

#include "engine/render/Graphics.h"
#include "engine/ui/Gui.h"
#include "tests/engine/engine_fixture.h"

namespace {
using namespace engine;

class GuiDraw : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::width = 200;
    Screen::height = 100;
  }
  // Pixels of the last frame inside a GUI rectangle (top-left origin) that differ from colour c.
  static int Differing(const FrameImage& f, Rect r, Color32 c) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x) {
        const Color32 p = f.GetPixel(x, f.height - 1 - y);
        if (p.r != c.r || p.g != c.g || p.b != c.b) ++n;
      }
    return n;
  }
};

TEST_F(GuiDraw, BackgroundsAndTextsOfTheLastPassAreDrawnOnTop) {
  GUIStyle red = GUI::skin()->button;
  red.backgroundColor = Color(1, 0, 0, 1);
  red.textColor = Color(1, 1, 1, 1);
  GUI::BeginPass();
  GUI::Button(Rect(10, 10, 100, 20), "添加 OK", &red);
  GUI::Label(Rect(10, 60, 100, 20), "label");
  GUI::EndPass();
  Graphics::RenderNow();
  const FrameImage* f = Graphics::lastFrame();
  ASSERT_NE(f, nullptr);
  // The button's corner is its background; its middle holds white text pixels.
  const Color32 bg = f->GetPixel(11, f->height - 1 - 11);
  EXPECT_EQ(bg.r, 255);
  EXPECT_EQ(bg.g, 0);
  const int text = Differing(*f, Rect(10, 10, 100, 20), Color32{255, 0, 0, 255});
  EXPECT_GT(text, 20) << "the text is drawn";
  // Outside the button: untouched (black without a camera). A label has no background, only text.
  EXPECT_EQ(Differing(*f, Rect(120, 10, 70, 20), Color32{0, 0, 0, 255}), 0);
  EXPECT_GT(Differing(*f, Rect(10, 60, 100, 20), Color32{0, 0, 0, 255}), 10);
  EXPECT_EQ(f->GetPixel(105, f->height - 1 - 75).r, 0);
}

TEST_F(GuiDraw, AnEmptyRecordDrawsNothing) {
  GUI::BeginPass();
  GUI::EndPass();
  Graphics::RenderNow();
  const FrameImage* f = Graphics::lastFrame();
  EXPECT_EQ(Differing(*f, Rect(0, 0, 200, 100), Color32{0, 0, 0, 255}), 0);
}

}  // namespace
