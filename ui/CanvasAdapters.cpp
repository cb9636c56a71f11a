/*
 * Keeps canvas elements over world objects, fits layouts to the screen size, and writes screen
 * captures as PNG files. The two Awake scalers act once from the screen size, while UguiScaler
 * waits for its flag and the follower moves its element on each Update. Both capture calls share
 * ResolveCapturePath for the name and WriteCapture for the file; they differ in when the frame is
 * drawn and how a failure is reported. The registration at the end makes the components available
 * to scene data by name.
 */
#include "ui/CanvasAdapters.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/AppBehaviour.h"
#include "engine/app/Application.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/files/ScriptFiles.h"
#include "engine/render/Graphics.h"
#include "engine/text/TextUtils.h"

namespace emberlyn {

UGUIFollowtarget* UGUIFollowtarget::Get(engine::GameObject* go) {
  return go ? go->GetOrAddComponent<UGUIFollowtarget>() : nullptr;
}

// Sets both handles: Update follows _targetTransform, and Awake fills that one again from _target,
// so a target given before Awake is kept.
void UGUIFollowtarget::SetTarget(engine::GameObject* target) {
  _target = target;
  _targetTransform = target;
}

void UGUIFollowtarget::Awake() {
  // Replaces any camera set earlier, so SetCam has to come after Awake to last.
  _mainCam = engine::Camera::main();
  _targetTransform = _target;
}

void UGUIFollowtarget::Update() {
  if (!_targetTransform || !_mainCam) return;  // a destroyed target stops the following
  const engine::Vector3 screen = _mainCam->WorldToScreenPoint(_targetTransform->position());
  engine::GameObject* self = gameObject();
  // With a canvas rectangle the screen point is projected onto its plane, and a miss puts the
  // element at the world origin. Without one, the pixel coordinates serve directly as the
  // position, with depth dropped to 0.
  if (_cavasTrans) {
    engine::Vector3 world(0, 0, 0);
    if (!engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(_cavasTrans.get(), {screen.x, screen.y},
                                                                          &world))
      world = engine::Vector3(0, 0, 0);
    self->set_position(world);
  } else {
    self->set_position(engine::Vector3(screen.x, screen.y, 0));
  }
}

engine::Vector2 RectTransformUtils::GetRealSize(engine::RectTransform* transform) {
  if (!transform) return {0, 0};
  const engine::Rect r = transform->rect();
  return {r.width, r.height};
}

void ScaleWithScreen::Awake() {
  auto* rt = GetComponent<engine::RectTransform>();
  // A zero standard size would divide by zero below, so the layout then keeps its size.
  if (!rt || StandardSize.x == 0 || StandardSize.y == 0) return;
  const engine::Vector2 s = rt->sizeDelta();
  // Each axis scales by itself: made for 1920x1080 and shown at 1280x720, a 300x90 rectangle
  // becomes 200x60.
  rt->set_sizeDelta({s.x * static_cast<float>(engine::Screen::width) / StandardSize.x,
                     s.y * static_cast<float>(engine::Screen::height) / StandardSize.y});
}

void DynamicCanvasScaler::Awake() {
  auto* scaler = GetComponent<engine::CanvasScaler>();
  if (!scaler || scaler->referenceResolution.y == 0 || engine::Screen::height == 0) return;
  const float ra = scaler->referenceResolution.x / scaler->referenceResolution.y;
  const float sa = static_cast<float>(engine::Screen::width) / static_cast<float>(engine::Screen::height);
  // 0 matches the width, 1 the height. For a 1920x1080 reference (1.78), a 1024x768 screen (1.33)
  // is narrower and gets 0; a 2340x1080 screen (2.17) gets 1, as does an equal aspect.
  scaler->matchWidthOrHeight = (sa < ra && ra / sa != 0) ? 0.f : 1.f;
}

void UguiScaler::Update() {
  if (!Start) return;
  // Cleared first because the scaling multiplies the current size and would otherwise compound
  // each frame. Setting Start again scales the result once more: a Factor of 0.5 applied twice
  // leaves a quarter.
  Start = false;
  for (engine::RectTransform* rt : gameObject()->GetComponentsInChildren<engine::RectTransform>()) {
    if (!rt->isActiveAndEnabled()) continue;
    const engine::Vector2 s = rt->sizeDelta();
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(s.x), static_cast<double>(s.y));
    engine::Debug::Log(rt->gameObject()->name() + ":" + buf);
    rt->set_sizeDelta({s.x * Factor.x, s.y * Factor.y});
  }
}

std::string CameraUtil::ResolveCapturePath(const std::string& filename, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = std::string("capture name refused: ") + why;
    return std::string();
  };
  if (filename.empty()) return fail("empty");
  if (filename.size() > 255) return fail("too long");
  if (filename.front() == '/') return fail("absolute path");
  // Checks the name part by part between slashes. Doubled and trailing slashes are refused too,
  // since "a//b" and "a/" both contain an empty part.
  size_t start = 0;
  for (;;) {
    size_t slash = filename.find('/', start);
    std::string part = filename.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return fail("empty, \".\" or \"..\" part");
    // Read as unsigned char, so UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : part)
      if (c < 0x20 || c == '\\' || c == ':' || c == 0x7f) return fail("control character, \"\\\" or \":\"");
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string name = filename;
  // The length test comes first, as size() - 4 would wrap around for a shorter name. "a.PNG" stays
  // as it is; "a.jpg" becomes "a.jpg.png".
  if (name.size() < 4 || !engine::AsciiEqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".png"))
    name += ".png";
  // Links inside the captures folder must not lead out either.
  std::string why;
  std::optional<std::string> path = engine::ResolveScriptFile("captures/" + name, engine::ScriptFileUse::kWrite, &why);
  if (!path) {
    if (error) *error = "capture name refused: " + why;
    return std::string();
  }
  return *path;
}

namespace {
// Writes the last drawn frame to the resolved path; empty on success, else the reason.
std::string WriteCapture(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Tests ec and not the return value, which is also false when the folder already exists.
  if (ec) return "cannot make the captures folder: " + ec.message();
  std::string err;
  // An empty string means success to the callers, so a failure without a reason gets a text of its
  // own.
  if (!engine::Graphics::WriteScreenPNG(path, &err)) return err.empty() ? std::string("capture failed") : err;
  return {};
}
}  // namespace

std::string CameraUtil::CaptureScreenToFile(const std::string& filename) {
  std::string err;
  const std::string path = ResolveCapturePath(filename, &err);
  if (path.empty()) throw std::runtime_error(err);
  engine::Graphics::RenderNow();  // what is drawn now, also in a frame nobody asked to draw
  err = WriteCapture(path);
  if (!err.empty()) throw std::runtime_error(err);
  return path;
}

void CameraUtil::CaptureScreenToFileAsyns(const std::string& filename, Finished onFinish) {
  std::string err;
  std::string path = ResolveCapturePath(filename, &err);
  // The lambda captures nothing and takes its values as parameters: those are copied into the
  // coroutine's frame, while captures would end with the lambda when this function returns.
  auto routine = [](std::string path, std::string refused, Finished onFinish) -> engine::Routine {
    if (!refused.empty()) {
      // A refused name is also reported a frame later, so onFinish does not run inside the
      // caller's own call.
      co_await engine::NextFrame{};
      engine::SafeInvoke(onFinish, false, refused);
      co_return;
    }
    engine::Graphics::RequestFrame();
    co_await engine::EndOfFrame{};
    // If no frame was drawn in this frame, the screen holds an older picture, so that is reported
    // as a failure instead of being saved.
    std::string why = engine::Graphics::lastFrameNumber() == engine::Time::frameCount()
                          ? WriteCapture(path)
                          : std::string("no frame was drawn");
    co_await engine::NextFrame{};
    if (why.empty()) {
      engine::SafeInvoke(onFinish, true, path);
    } else {
      engine::Debug::LogError("CaptureScreenToFileAsyns: " + why);
      engine::SafeInvoke(onFinish, false, why);
    }
  };
  AppBehaviour::StartRoutineGlobal(routine(std::move(path), std::move(err), std::move(onFinish)));
}

void RegisterCanvasAdapterTemplateComponents() {
  using engine::ComponentData;
  using engine::GameObject;
  engine::TemplateComponents::Register("ScaleWithScreen", [](GameObject& go, const ComponentData& d) {
    go.AddComponent<ScaleWithScreen>()->StandardSize = d.GetVector2("StandardSize", {1920, 1080});
  });
  engine::TemplateComponents::Register(
      "DynamicCanvasScaler", [](GameObject& go, const ComponentData&) { go.AddComponent<DynamicCanvasScaler>(); });
  engine::TemplateComponents::Register("UguiScaler", [](GameObject& go, const ComponentData& d) {
    auto* s = go.AddComponent<UguiScaler>();
    s->Factor = d.GetVector2("Factor", {1, 1});
    s->Start = d.GetBool("Start");
  });
  // Added without a target; Update does nothing until one is set.
  engine::TemplateComponents::Register(
      "UGUIFollowtarget", [](GameObject& go, const ComponentData&) { go.AddComponent<UGUIFollowtarget>(); });
}

}  // namespace emberlyn
