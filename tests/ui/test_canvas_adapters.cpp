// Screen-size adapters, following a world object, and screen captures from scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/files/ReplaceFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Rasterizer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaBindings.h"
#include "binder/Binder.h"
#include "binder/State.h"
#include "tests/support/temp_dir.h"
#include "ui/CanvasAdapters.h"
#include "ui/UIBindings.h"

namespace {
using namespace emberlyn;

// Points the data folder at a temporary directory of the test's own, so captures are written
// there. The directory is a member and outlives both SetUp and TearDown.
class CanvasAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetPersistentDataPath(dir_.str());
  }
  void TearDown() override { engine::Engine::Reset(); }
  emberlyn::testing::TempDir dir_;
};

TEST_F(CanvasAdapters, ScaleWithScreenAndCanvasMatch) {
  engine::Screen::width = 960;
  engine::Screen::height = 540;
  auto* go = engine::GameObject::Create("Panel");
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->set_sizeDelta({100, 50});
  // Adding the component scales the rectangle at once, with no frame run: at 960x540 the size
  // 100x50 is halved to 50x25.
  go->AddComponent<ScaleWithScreen>();
  EXPECT_EQ(rt->sizeDelta(), engine::Vector2(50, 25));
  EXPECT_EQ(RectTransformUtils::GetRealSize(rt), engine::Vector2(50, 25));
  EXPECT_EQ(RectTransformUtils::GetRealSize(nullptr), engine::Vector2(0, 0));

  struct Case {
    int w, h;
    float match;
  };
  // The screen's shape is compared with 1920/1080, about 1.78. 1024x768 is 1.33, narrower, and
  // gives 0; 2000x1000 is 2, wider, and gives 1. An equal shape counts with the wider ones.
  for (Case c : {Case{1024, 768, 0}, Case{2000, 1000, 1}, Case{1920, 1080, 1}}) {
    engine::Screen::width = c.w;
    engine::Screen::height = c.h;
    auto* canvas = engine::GameObject::Create("Canvas");
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    // Starts at a value that is neither of the two results, so a component that did nothing would
    // fail every case.
    scaler->matchWidthOrHeight = 0.5f;
    canvas->AddComponent<DynamicCanvasScaler>();
    EXPECT_EQ(scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
  }
}

TEST_F(CanvasAdapters, FactorScalingLogsAndScalesActiveRectanglesOnce) {
  auto* root = engine::GameObject::Create("Root");
  root->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 50});
  auto* off = engine::GameObject::Create("Off", root);
  off->AddComponent<engine::RectTransform>()->set_sizeDelta({10, 10});
  off->SetActive(false);
  auto* s = root->AddComponent<UguiScaler>();
  s->Factor = {2, 0.5f};
  // Start is a flag here, not a method: setting it asks for the scaling, which the next frames
  // carry out.
  s->Start = true;
  // Has to exist before the frames run in order to collect what they log.
  engine::LogCapture log;
  engine::Engine::Get().RunFrames(2);
  // The logged size is the one before scaling. Two frames run but there is one line and one
  // scaling, 100 x 2 and 50 x 0.5; a second pass would have left 400 by 12.5.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Root:(100.0, 50.0)"}));
  EXPECT_EQ(root->GetComponent<engine::RectTransform>()->sizeDelta(), engine::Vector2(200, 25));
  // The inactive child keeps its size and is not logged either.
  EXPECT_EQ(off->GetComponent<engine::RectTransform>()->sizeDelta(), engine::Vector2(10, 10));
}

TEST_F(CanvasAdapters, ElementFollowsAWorldObjectAcrossCameraMoves) {
  auto* camGo = engine::GameObject::Create("Camera");
  // The follower is never handed a camera, so the tag is what marks this one as the main camera.
  camGo->tag = engine::Camera::kMainCameraTag;
  auto* cam = camGo->AddComponent<engine::Camera>();
  cam->set_position({0, 0, -10});
  auto* actor = engine::GameObject::Create("Actor");
  actor->localPosition = {1, 2, 0};
  auto* label = engine::GameObject::Create("Label");
  auto* f = label->AddComponent<UGUIFollowtarget>();
  // Calling this with no target set must simply return.
  f->Target();           // nothing yet
  f->set_Target(actor);  // writing the target takes effect
  // The actor stands still and only the camera moves, so the label has to be placed anew in each
  // frame and not just when its target changes.
  for (float x : {0.f, 3.f, -2.f}) {
    cam->set_position({x, 0, -10});
    engine::Engine::Get().Frame();
    const engine::Vector3 want = cam->WorldToScreenPoint(actor->position());
    EXPECT_NEAR(label->position().x, want.x, 1e-3);
    EXPECT_NEAR(label->position().y, want.y, 1e-3);
    // Only x and y follow the projected point; the label stays at depth 0.
    EXPECT_EQ(label->position().z, 0);
  }
  // Taken before the actor is destroyed. The camera then moves to x = 5, so a label that still
  // followed would leave this place.
  const engine::Vector3 kept = label->position();
  engine::Object::DestroyImmediate(actor);
  cam->set_position({5, 0, -10});
  engine::Engine::Get().Frame();
  EXPECT_EQ(label->position(), kept);  // a destroyed target stops the following
}

// A frame whose top rows are red and the rest blue, so the row order shows in the file.
void PaintKnownFrame() {
  // The function captures nothing, so it can go on painting frames after PaintKnownFrame has
  // returned.
  engine::Graphics::AddOverlay(0, [](engine::Rasterizer& r) {
    auto& img = r.target();
    // Rows count upwards from the bottom: in an image 16 high, rows 12 to 15 are red.
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.SetPixel(x, y, y >= img.height - 4 ? engine::Color32{255, 0, 0, 255} : engine::Color32{0, 0, 255, 255});
  });
}

TEST_F(CanvasAdapters, CaptureWritesTheDrawnFrameTopRowFirst) {
  // Width and height differ so that an exchange of the two would show.
  engine::Screen::width = 32;
  engine::Screen::height = 16;
  PaintKnownFrame();
  // No frame has been run yet, so the capture has to draw one itself. It also creates the shots
  // folder and adds the extension.
  const std::string path = CameraUtil::CaptureScreenToFile("shots/first");
  EXPECT_EQ(path, (dir_.path() / "captures" / "shots" / "first.png").string());
  engine::FrameImage back;
  ASSERT_TRUE(back.DecodePNG([&] {
    std::string s = emberlyn::testing::ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }()));
  ASSERT_EQ(back.width, 32);
  ASSERT_EQ(back.height, 16);
  const engine::FrameImage* shown = engine::Graphics::lastFrame();
  ASSERT_NE(shown, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto a = back.GetPixel(x, y), b = shown->GetPixel(x, y);
      // Stops at the first differing pixel instead of reporting up to 512 of them. Alpha is not
      // compared.
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
    }

  // Byte 0 is the red part of the first pixel. Had the bottom row come first, it would be blue and
  // this byte 0.
  EXPECT_EQ(engine::Graphics::ReadScreenRGB24()[0], 255);  // the top row comes first
  // The file is written under a temporary name and then put in place, and that name must be gone
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(engine::ReplacementTemporary(path)));
}

TEST_F(CanvasAdapters, CaptureNamesMustStayInsideTheCapturesFolder) {
  // These cover an empty name, an absolute path, climbing out directly and after entering a
  // folder, empty and single-dot parts, a backslash and a colon. Each must be refused both when
  // the path is resolved and when a capture is asked for.
  for (const char* bad : {"", "/etc/passwd", "../escape", "a/../../b", "a//b", "./a", "a\\b", "c:x"}) {
    std::string err;
    EXPECT_EQ(CameraUtil::ResolveCapturePath(bad, &err), "") << bad;
    EXPECT_NE(err.find("refused"), std::string::npos) << bad;
    EXPECT_THROW(CameraUtil::CaptureScreenToFile(bad), std::runtime_error) << bad;
  }
  std::string err;
  // A name that already ends in .png does not get the extension twice.
  EXPECT_EQ(CameraUtil::ResolveCapturePath("a.png", &err), (dir_.path() / "captures" / "a.png").string());
  // Shows that "../escape" was not written inside the folder with its dots stripped either.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "captures" / "escape.png"));
}

// Adds a Lua state with the engine and UI bindings. Script errors are collected in errors_, so a
// failed assertion can print the last one.
class CaptureFromScripts : public CanvasAdapters {
 protected:
  // The base must run first because it resets the engine; the App object made before that would be
  // lost.
  void SetUp() override {
    CanvasAdapters::SetUp();
    app_ = engine::GameObject::Create("App")->AddComponent<AppBehaviour>();
    state_.SetErrorSink([this](const std::string& e) { errors_.push_back(e); });
    lua::Binder b(state_.L());
    RegisterEngineTypeBindings(b);
    RegisterUIBindings(b);
  }
  void TearDown() override {
    // The state is closed while the engine objects and errors_, which the error sink writes to,
    // still exist.
    state_.Close();
    CanvasAdapters::TearDown();
  }
  // False means that the script raised an error, whose text is then in Last().
  bool Run(const std::string& code) { return state_.DoString(code, "=capture_test"); }
  std::string Last() const { return errors_.empty() ? "" : errors_.back(); }
  AppBehaviour* app_ = nullptr;
  lua::State state_;
  std::vector<std::string> errors_;
};

TEST_F(CaptureFromScripts, EndOfFrameCaptureCallsBackOnceInTheNextFrame) {
  engine::Screen::width = 8;
  engine::Screen::height = 8;
  PaintKnownFrame();
  // calls is a Lua global so that the later chunks, each run separately, can still read it.
  ASSERT_TRUE(Run(R"(
    calls = {}
    CameraUtil.CaptureScreenToFileAsyns('async', function(ok, path) calls[#calls + 1] = {ok, path} end)
    CameraUtil.CaptureScreenToFileAsyns('../bad', function(ok, why) calls[#calls + 1] = {ok, why} end)
  )")) << Last();
  const auto file = dir_.path() / "captures" / "async.png";
  engine::Engine::Get().Frame();
  // After one frame the file is there, but its callback has not run yet: the single entry in calls
  // belongs to the refused name.
  EXPECT_TRUE(std::filesystem::exists(file));
  // The refused name is reported in the next frame; the written file one frame after it was written.
  ASSERT_TRUE(Run("assert(#calls == 1 and calls[1][1] == false and calls[1][2]:find('refused'))")) << Last();
  engine::Engine::Get().Frame();
  ASSERT_TRUE(Run(R"(
    assert(#calls == 2, #calls)
    assert(calls[2][1] == true and calls[2][2]:find('async.png'))
  )")) << Last();
  // The file holds the frame that was drawn when the script asked.
  const std::string bytes = emberlyn::testing::ReadFile(file);
  engine::FrameImage back;
  ASSERT_TRUE(back.DecodePNG(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  const engine::FrameImage* shown = engine::Graphics::lastFrame();
  ASSERT_TRUE(shown && back.width == shown->width && back.height == shown->height);
  for (int y = 0; y < back.height; ++y)
    for (int x = 0; x < back.width; ++x) {
      const auto a = back.GetPixel(x, y), b = shown->GetPixel(x, y);
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << "," << y;
    }
  // Further frames must not repeat either callback.
  engine::Engine::Get().RunFrames(3);
  ASSERT_TRUE(Run("assert(#calls == 2)")) << Last();
  // The direct call raises a Lua error for a refused name, whereas the version with a callback
  // passes false and the reason.
  EXPECT_FALSE(Run("CameraUtil.CaptureScreenToFile('/tmp/x')"));
  EXPECT_NE(Last().find("refused"), std::string::npos) << Last();
}

TEST_F(CaptureFromScripts, TheExtensionIsMatchedWithoutCaseAndLinksInTheFolderMayNotLeadOut) {
  namespace fs = std::filesystem;
  engine::Screen::width = 8;
  engine::Screen::height = 8;
  PaintKnownFrame();
  const fs::path captures = dir_.path() / "captures";
  // Made by hand because the link below needs its parent folder before any capture has created it.
  fs::create_directories(captures);
  emberlyn::testing::TempDir elsewhere;
  // "away/escape" has no forbidden part in its text, so it can be refused only by finding out
  // where the link leads.
  fs::create_symlink(elsewhere.path(), captures / "away");
  // pcall turns the expected refusal into two values, so the chunk runs to its end and the test
  // can read all the globals.
  ASSERT_TRUE(Run(R"(
    upper = CameraUtil.CaptureScreenToFile("x.PNG")
    mixed = CameraUtil.CaptureScreenToFile("shots/y.Png")
    plain = CameraUtil.CaptureScreenToFile("z")
    awayOk, awayErr = pcall(CameraUtil.CaptureScreenToFile, "away/escape")
  )")) << Last();
  EXPECT_EQ(state_.GetGlobal<std::string>("upper"), (captures / "x.PNG").string());
  EXPECT_TRUE(fs::is_regular_file(captures / "x.PNG"));
  // An extension in capitals is recognised and kept as written, so nothing is appended to it.
  EXPECT_FALSE(fs::exists(captures / "x.PNG.png"));
  EXPECT_TRUE(fs::is_regular_file(captures / "shots" / "y.Png"));
  EXPECT_TRUE(fs::is_regular_file(captures / "z.png"));
  EXPECT_FALSE(state_.GetGlobal<bool>("awayOk"));
  EXPECT_NE(state_.GetGlobal<std::string>("awayErr").find("a link that leads out of the data folder"),
            std::string::npos);
  // The refusal must come before any write, including that of a temporary file.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
