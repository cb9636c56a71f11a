#pragma once
// On-screen tools for developers and testers, placed on scene objects by the scene data. They exist
// only in development builds (EMBERLYN_DEVELOPMENT): release players register none of them.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/tools/DevTools.h"
#include "engine/ui/Gui.h"

namespace emberlyn {

class FpsCounter {
 public:
  // Throws std::out_of_range "Update interval is invalid." for an interval not above 0.
  explicit FpsCounter(float updateInterval);
  float UpdateInterval() const { return m_UpdateInterval; }
  // Validates as the constructor does (the state is kept on failure), then resets the counter.
  void SetUpdateInterval(float updateInterval);
  float CurrentFps() const { return m_CurrentFps; }
  void Update(float elapseSeconds, float realElapseSeconds);
  void Reset();

 private:
  float m_Accumulator = 0;
  int m_Frames = 0;
  float m_TimeLeft = 0;
  float m_UpdateInterval = 0;
  float m_CurrentFps = 0;
};

class DebugFloatWindow : public engine::Component {
 public:
  static inline const engine::Rect DefaultIconRect{10, 10, 60, 60};
  static inline const float DefaultWindowScale = 1;
  static inline const engine::Rect DefaultWindowRect{10, 10, 640, 480};

  engine::Rect m_DragRect;
  engine::Rect m_IconRect = DefaultIconRect;
  engine::Rect m_WindowRect = DefaultWindowRect;
  float m_WindowScale = DefaultWindowScale;
  FpsCounter m_FpsCounter{0.5f};
  engine::GUISkin* m_Skin = nullptr;

  DebugFloatWindow();
  void Awake() override;
  void Update() override;
  void OnGUI() override;
  // The button's text for a frame rate.
  static std::string FpsButtonText(float fps);

 private:
  void DrawDebuggerWindow(int windowId);
};

class FpsDisplay : public engine::Component {
 public:
  float FpsMeasuringDelta = 1;
  float timePassed = 0;
  int m_FrameCount = 0;
  float m_FPS = 0;

  void Start() override { timePassed = 0; }
  void Update() override;
  void OnGUI() override;
  static std::string Label(float fps);
};

class LogView : public engine::Component {
 public:
  engine::Handle<engine::ChatListView> Chat;

  void Awake() override;
  void ApplicationOnLogMessageReceived(const std::string& condition, const std::string& stackTrace,
                                       engine::LogType type);
};

class SphereGizmos : public engine::Component {
 public:
  engine::Color DrawColor{0, 0, 0, 1};
  float Radius = 1;
  void OnDrawGizmos() override;
};

class RectGizoms : public engine::Component {
 public:
  engine::Color DrawColor{0, 0, 0, 1};
  float Width = 1;
  float Height = 1;
  static RectGizoms* Get(engine::GameObject* go);
  void OnDrawGizmos() override;
};

// Lets scene data place the overlays; registered only in development builds.
void RegisterDebugTemplateComponents();

}  // namespace emberlyn
