#pragma once
// A small screen with a main camera at the origin looking along +z, for drawing tests.
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {

class RenderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetScreen(48, 32);
  }
  void SetScreen(int w, int h) {
    engine::Screen::width = w;
    engine::Screen::height = h;
  }
  engine::Camera* MakeMainCamera(engine::Color background = {0.1f, 0.1f, 0.1f, 1}) {
    auto* go = engine::GameObject::Create("Main Camera");
    go->tag = engine::Camera::kMainCameraTag;
    auto* cam = go->AddComponent<engine::Camera>();
    cam->backgroundColor = background;
    return cam;
  }
  // One HUD quad hung on a world anchor: the corners are pixel offsets from the anchor's screen
  // point, in the vertex order the HUD meshes use (right-lower, right-upper, left-upper, left-lower).
  engine::Mesh* HudQuad(engine::Vector3 anchor, engine::Rect px, std::vector<engine::Color32> colours = {}) {
    using engine::Vector2;
    auto* m = engine::Mesh::Create("hud_mesh");
    m->SetVertices(std::vector<engine::Vector3>(4, anchor));
    m->SetUVs(0, std::vector<Vector2>{{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    m->SetUVs(1, std::vector<Vector2>{
                     {px.xMax(), px.yMin()}, {px.xMax(), px.yMax()}, {px.xMin(), px.yMax()}, {px.xMin(), px.yMin()}});
    if (colours.empty()) colours.assign(4, engine::Color32{255, 255, 255, 255});
    m->SetColors(colours);
    m->SetTriangles(std::vector<int>{0, 1, 2, 2, 3, 0});
    return m;
  }
  // Draws the buffer on the main camera's HUD event and returns the frame.
  const engine::FrameImage& Draw() {
    engine::Graphics::RenderNow();
    return *engine::Graphics::lastFrame();
  }
};

}  // namespace enginetest
