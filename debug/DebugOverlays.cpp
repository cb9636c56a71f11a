/*
 * Shows frame rates on screen, turns log messages into chat lines, draws sphere and rectangle
 * gizmos, and registers these components by name for scene data. DebugFloatWindow feeds an
 * FpsCounter once per Update and reads its last published rate while drawing the GUI; FpsDisplay
 * does its own counting in the same two steps. The GUI skin, GUI matrix and gizmo colour are
 * shared engine state: the window puts the first two back, and the gizmo components set the colour
 * before they draw.
 */
#include "debug/DebugOverlays.h"

#include <charconv>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "engine/app/Application.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/Gizmos.h"
#include "engine/core/Time.h"
#include "views/GizmosUtils.h"

namespace emberlyn {

FpsCounter::FpsCounter(float updateInterval) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative values.
  if (!(updateInterval > 0)) throw std::out_of_range("Update interval is invalid.");
  m_UpdateInterval = updateInterval;
  Reset();
}

void FpsCounter::SetUpdateInterval(float updateInterval) {
  if (!(updateInterval > 0)) throw std::out_of_range("Update interval is invalid.");
  m_UpdateInterval = updateInterval;
  Reset();
}

// Only the second, unscaled time is used. With interval 0.5 and 0.02 s frames, the first call
// after Reset takes m_TimeLeft from 0 to -0.02, publishes 1 / 0.02 = 50 and leaves 0.48 to wait.
void FpsCounter::Update(float, float realElapseSeconds) {
  m_Frames++;
  m_Accumulator += realElapseSeconds;
  m_TimeLeft -= realElapseSeconds;
  if (m_TimeLeft <= 0) {
    // The guard covers a first frame with zero elapsed time, which would otherwise divide by zero.
    m_CurrentFps = m_Accumulator > 0 ? static_cast<float>(m_Frames) / m_Accumulator : 0;
    m_Frames = 0;
    m_Accumulator = 0;
    // Adding the interval instead of assigning it carries the overshoot over, so the publishing
    // rhythm does not drift.
    m_TimeLeft += m_UpdateInterval;
  }
}

void FpsCounter::Reset() {
  m_CurrentFps = 0;
  m_Accumulator = 0;
  m_Frames = 0;
  // Zero makes the next Update publish at once instead of showing 0 for a whole interval.
  m_TimeLeft = 0;
}

DebugFloatWindow::DebugFloatWindow() : m_DragRect(0, 0, std::numeric_limits<float>::max(), 25) {}

void DebugFloatWindow::Awake() { m_FpsCounter = FpsCounter(0.5f); }

void DebugFloatWindow::Update() { m_FpsCounter.Update(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime()); }

std::string DebugFloatWindow::FpsButtonText(float fps) {
  const engine::Color32 white{255, 255, 255, 255};
  // The fixed text takes 37 characters and the longest finite float about 43 at two decimals, so
  // 96 is enough.
  char buf[96];
  std::snprintf(buf, sizeof buf, "<color=#%02x%02x%02x%02x><b>FPS: %.2f</b></color>", white.r, white.g, white.b,
                white.a, static_cast<double>(fps));
  return buf;
}

void DebugFloatWindow::OnGUI() {
  engine::GUISkin* savedSkin = engine::GUI::skin();
  const engine::Matrix4x4 savedMatrix = engine::GUI::matrix;
  if (m_Skin) engine::GUI::set_skin(m_Skin);
  engine::GUI::matrix = engine::Matrix4x4::Scale(engine::Vector3(m_WindowScale, m_WindowScale, 1));
  // The window callback runs inside this call; m_IconRect is written only if the handle still
  // tests true afterwards. The restoring lines use locals alone, so they work either way.
  engine::Handle<DebugFloatWindow> self = this;
  engine::Rect moved = engine::GUI::Window(
      0, m_IconRect, [this](int id) { DrawDebuggerWindow(id); }, "<b>DEBUGGER</b>");
  if (self) m_IconRect = moved;
  engine::GUI::matrix = savedMatrix;
  engine::GUI::set_skin(savedSkin);
}

void DebugFloatWindow::DrawDebuggerWindow(int) {
  engine::GUI::DragWindow(m_DragRect);
  engine::GUILayout::Space(5);
  if (engine::GUILayout::Button(FpsButtonText(m_FpsCounter.CurrentFps()), 100, 40))
    engine::DebugConsole::ShowPanel(true);
}

std::string FpsDisplay::Label(float fps) {
  // Shortest text that reads back as the same float, as the default number format prints it.
  char buf[32];
  // to_chars writes no terminator, so the string is built up to r.ptr; 60 gives "FPS: 60" and 59.5
  // gives "FPS: 59.5".
  auto r = std::to_chars(buf, buf + sizeof buf, fps);
  return "FPS: " + std::string(buf, r.ptr);
}

void FpsDisplay::Update() {
  m_FrameCount++;
  timePassed += engine::Time::deltaTime();
  // Strictly greater: with a delta of 1 and 0.25 s frames, the fourth frame reaches exactly 1 and
  // waits, and the fifth gives 5 / 1.25 = 4. Unlike FpsCounter, the overshoot is dropped.
  if (timePassed > FpsMeasuringDelta) {
    m_FPS = static_cast<float>(m_FrameCount) / timePassed;
    timePassed = 0;
    m_FrameCount = 0;
  }
}

void FpsDisplay::OnGUI() {
  engine::GUIStyle style;
  style.background = false;
  style.textColor = engine::Color(1, 0.5f, 0, 1);
  style.fontSize = 40;
  engine::GUI::Label(engine::Rect(static_cast<float>(engine::Screen::width / 2 - 40), 200, 200, 200), Label(m_FPS),
                     &style);
}

void LogView::Awake() {
  if (auto* go = gameObject()) engine::Object::DontDestroyOnLoad(go);
}

void LogView::ApplicationOnLogMessageReceived(const std::string& condition, const std::string& stackTrace,
                                              engine::LogType type) {
  if (!Chat) return;
  std::string text = condition;
  if (type != engine::LogType::Log) text += "\nStackTrace:" + stackTrace;
  engine::ChatLine line;
  line.userName = engine::LogTypeName(type);
  line.message = std::move(text);
  const auto now = engine::Clock::Now();
  // The offset is added before gmtime_r, which applies no time zone itself, so the result reads as
  // local time: 23:30 UTC with an offset of 7200 shows 01:30:00.
  std::time_t t = std::chrono::system_clock::to_time_t(now) + engine::Clock::UtcOffsetSeconds(now);
  std::tm local{};
  gmtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  line.time = buf;
  // Only Error becomes a System line; other types, including those that carry a stack trace, are
  // shown as User.
  line.kind = type == engine::LogType::Error ? engine::ChatKind::System : engine::ChatKind::User;
  Chat->AddChat(std::move(line));
}

void SphereGizmos::OnDrawGizmos() {
  engine::Gizmos::color = DrawColor;
  engine::Gizmos::DrawSphere(gameObject()->position(), Radius);
}

// Repeated calls for one object share a single component; a null object gives null.
RectGizoms* RectGizoms::Get(engine::GameObject* go) { return go ? go->GetOrAddComponent<RectGizoms>() : nullptr; }

void RectGizoms::OnDrawGizmos() {
  // Overwrites the object's scale on each draw, so a scale set elsewhere does not last while
  // gizmos are drawn.
  gameObject()->localScale = engine::Vector3(Width, Height, 0);
  engine::Gizmos::color = DrawColor;
  const engine::Vector3 p = gameObject()->position();
  // The rectangle is placed by x and z, with y passed last as its height.
  GizmosUtils::DrawRect(p.x, p.z, Width, Height, p.y);
}

void RegisterDebugTemplateComponents() {
  using engine::ComponentData;
  using engine::GameObject;
  // The registered names and field keys must match the scene data, so renaming a class member does
  // not call for changing its string.
  engine::TemplateComponents::Register("DebugFloatWindow", [](GameObject& go, const ComponentData& d) {
    auto* w = go.AddComponent<DebugFloatWindow>();
    w->m_WindowScale = static_cast<float>(d.GetFloat("m_WindowScale", DebugFloatWindow::DefaultWindowScale));
  });
  engine::TemplateComponents::Register("FpsDisplay", [](GameObject& go, const ComponentData& d) {
    go.AddComponent<FpsDisplay>()->FpsMeasuringDelta = static_cast<float>(d.GetFloat("FpsMeasuringDelta", 1));
  });
  engine::TemplateComponents::Register("LogView",
                                       [](GameObject& go, const ComponentData&) { go.AddComponent<LogView>(); });
  engine::TemplateComponents::Register("SphereGizmos", [](GameObject& go, const ComponentData& d) {
    auto* s = go.AddComponent<SphereGizmos>();
    // The component's own initial colour serves as the default here.
    s->DrawColor = d.GetColor("DrawColor", s->DrawColor);
    s->Radius = static_cast<float>(d.GetFloat("Radius", 1));
  });
  engine::TemplateComponents::Register("RectGizoms", [](GameObject& go, const ComponentData& d) {
    auto* r = go.AddComponent<RectGizoms>();
    r->DrawColor = d.GetColor("DrawColor", r->DrawColor);
    r->Width = static_cast<float>(d.GetFloat("Width", 1));
    r->Height = static_cast<float>(d.GetFloat("Height", 1));
  });
}

}  // namespace emberlyn
