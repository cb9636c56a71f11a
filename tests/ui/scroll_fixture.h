#pragma once
// A canvas with a scroll view ("Scroll" > "Viewport" > "Content"), an event system and a log
// recorder, for the list widgets' tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace uitest {

class ScrollFixture : public ::testing::Test {
 protected:
  // Tests that run a table of cases call SetUp and TearDown again for each case.
  void SetUp() override {
    if (logId_) engine::Debug::RemoveLogListener(logId_);
    logs.clear();
    engine::Engine::Reset();
    engine::Screen::width = 1000;
    engine::Screen::height = 600;
    canvas = engine::GameObject::Create("Canvas");
    engine::RectTransform::Of(canvas)->Stretch();
    canvas->AddComponent<engine::Canvas>();
    es = engine::EventSystem::GetOrCreate();
    logId_ = engine::Debug::AddLogListener([this](engine::LogType t, const std::string& m) {
      logs.push_back(std::string(engine::LogTypeName(t)) + ": " + m);
    });
  }
  void TearDown() override {
    engine::Debug::RemoveLogListener(logId_);
    logId_ = 0;
    engine::Engine::Reset();
  }
  engine::Engine& eng() { return engine::Engine::Get(); }

  // A scroll view of that size centred on the screen; the viewport stretches over it with its pivot
  // at the top left, the content is anchored there too.
  engine::ScrollRect* MakeScrollView(engine::Vector2 size, bool vertical = true, const char* name = "Scroll") {
    scroll = engine::GameObject::Create(name, canvas);
    engine::RectTransform::Of(scroll)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, {0, 0});
    scroll->AddComponent<engine::Image>();  // takes the pointer
    viewport = engine::GameObject::Create("Viewport", scroll);
    engine::RectTransform::Of(viewport)->Set({0, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0});
    content = engine::GameObject::Create("Content", viewport);
    engine::RectTransform::Of(content)->Set({0, 1}, {0, 1}, {0, 1}, size, {0, 0});
    auto* sr = scroll->AddComponent<engine::ScrollRect>();
    sr->content = engine::RectTransform::Of(content);
    sr->viewport = engine::RectTransform::Of(viewport);
    sr->horizontal = !vertical;
    sr->vertical = vertical;
    return sr;
  }
  // An inactive item template with a label.
  engine::GameObject* MakeTemplate(engine::Vector2 size) {
    engine::GameObject* t = engine::GameObject::Create("ItemTemplate", canvas);
    engine::RectTransform::Of(t)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, {0, 0});
    engine::GameObject* label = engine::GameObject::Create("Label", t);
    label->AddComponent<engine::Text>();
    t->SetActive(false);
    return t;
  }
  engine::Vector2 center() const {
    return {static_cast<float>(engine::Screen::width) / 2, static_cast<float>(engine::Screen::height) / 2};
  }
  // A drag from `from` by `by` in `frames` moves, one frame each, then the release (and a frame).
  void DragOverFrames(engine::Vector2 from, engine::Vector2 by, int frames, bool release = true) {
    es->PointerDown(from);
    for (int i = 1; i <= frames; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(frames);
      es->PointerMove(from + by * t);
      eng().Frame();
    }
    if (release) {
      es->PointerUp(from + by);
      eng().Frame();
    }
  }
  bool Logged(const std::string& text) const {
    for (auto& l : logs)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  engine::GameObject* canvas = nullptr;
  engine::GameObject* scroll = nullptr;
  engine::GameObject* viewport = nullptr;
  engine::GameObject* content = nullptr;
  engine::EventSystem* es = nullptr;
  std::vector<std::string> logs;

 private:
  uint64_t logId_ = 0;
};

}  // namespace uitest
