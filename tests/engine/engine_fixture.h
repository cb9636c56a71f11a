/*
 * Gives each engine test a freshly reset engine whose data folder is a private temp directory, and
 * supplies components to attach to objects. Recorder writes its lifecycle hooks to one static log,
 * so a test can check the order of calls across several objects.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "tests/support/temp_dir.h"

namespace enginetest {

// A fresh engine world with its folders in a private temp folder.
class EngineTest : public ::testing::Test {
 protected:
  // The folder is set after the reset, since resetting puts application settings back to their
  // defaults.
  void SetUp() override {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
  }
  void TearDown() override { engine::Engine::Reset(); }
  engine::Engine& eng() { return engine::Engine::Get(); }
  emberlyn::testing::TempDir dir;
};

// Records its hooks into a shared log as "<name>.<hook>".
class Recorder : public engine::Component {
 public:
  // Not owned. A test points it at its own vector and must clear it before that vector dies, or a
  // later hook writes through a dangling pointer.
  static inline std::vector<std::string>* log = nullptr;
  void Note(const std::string& hook) {
    if (log) log->push_back(gameObject()->name() + "." + hook);
  }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus1" : "Focus0"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause1" : "Pause0"); }
};

class Plain : public engine::Component {};

}  // namespace enginetest
