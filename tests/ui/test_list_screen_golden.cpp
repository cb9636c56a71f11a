// A list screen drawn on the rasteriser: a scrolled ScrollList grid whose viewport clips the rows
// cut by its edges, labels in Latin and Chinese. Golden: tests/ui/golden/list_screen.png.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Graphics.h"
#include "engine/ui/CanvasRenderer.h"
#include "tests/support/golden.h"
#include "tests/ui/scroll_fixture.h"
#include "ui/ScrollList.h"

using namespace engine;
using emberlyn::ScrollList;

namespace {

class ListScreenGolden : public uitest::ScrollFixture {};

Color Hue(int i) {
  const Color palette[] = {{0.90f, 0.35f, 0.30f, 1},
                           {0.30f, 0.70f, 0.40f, 1},
                           {0.30f, 0.50f, 0.90f, 1},
                           {0.95f, 0.75f, 0.25f, 1},
                           {0.65f, 0.40f, 0.85f, 1}};
  return palette[i % 5];
}

TEST_F(ListScreenGolden, AScrolledGridClippedByItsViewport) {
  Screen::width = 320;
  Screen::height = 240;
  auto* bg = canvas->AddComponent<Image>();
  bg->color = {0.10f, 0.11f, 0.14f, 1};
  bg->raycastTarget = false;

  auto* sr = MakeScrollView({240, 150});
  sr->inertia = false;
  scroll->GetComponent<Image>()->color = {0.20f, 0.22f, 0.27f, 1};
  viewport->AddComponent<RectMask2D>();

  // Item: a tile with an icon and a label.
  GameObject* tpl = GameObject::Create("Tile", canvas);
  RectTransform::Of(tpl)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {76, 44}, {0, 0});
  tpl->AddComponent<Image>()->color = {0.30f, 0.32f, 0.38f, 1};
  GameObject* icon = GameObject::Create("Icon", tpl);
  RectTransform::Of(icon)->Set({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {28, 28}, {6, 0});
  icon->AddComponent<Image>();
  GameObject* label = GameObject::Create("Label", tpl);
  RectTransform::Of(label)->Set({0, 0}, {1, 1}, {0, 0.5f}, {-38, 0}, {38, 0});
  auto* text = label->AddComponent<Text>();
  text->fontSize = 12;
  text->alignment = TextAnchor::MiddleLeft;
  text->horizontalOverflow = HorizontalWrapMode::Overflow;
  tpl->SetActive(false);

  auto* list = scroll->AddComponent<ScrollList>();
  list->rowSpace = 4;
  list->columuSpace = 4;
  list->marginLeft = 2;
  list->marginTop = 2;
  list->onItemRender = [](int index, RectTransform* child) {
    GameObject* go = child->gameObject();
    go->FindChild("Icon")->GetComponent<Image>()->color = Hue(index);
    const char* names[] = {"剑", "Gem", "药水", "Ring", "弓"};
    go->FindChild("Label")->GetComponent<Text>()->set_text(std::to_string(index) + " " + names[index % 5]);
  };
  list->SetChildCount(10000, false);
  list->SetMaxPerLine(3);
  list->SetItem(tpl);
  eng().Frame();
  // Up by 70 (the first step only reaches the drag threshold): rows cut at both edges.
  DragOverFrames(center(), {0, 84}, 6);
  eng().Frame();
  ASSERT_EQ(list->scrollLineIndex(), 1);

  Graphics::RenderNow();
  const FrameImage* frame = Graphics::lastFrame();
  ASSERT_NE(frame, nullptr);
  // Clipped: nothing of the cut rows leaks above or below the viewport (its rows are 45 to 194):
  // the screen's background shows right outside it, tiles right inside.
  const Color32 background = static_cast<Color32>(Color{0.10f, 0.11f, 0.14f, 1});
  const Color32 tile = static_cast<Color32>(Color{0.30f, 0.32f, 0.38f, 1});
  const Color32 view = static_cast<Color32>(Color{0.20f, 0.22f, 0.27f, 1});
  for (int y : {44, 195}) {
    EXPECT_NEAR(frame->GetPixel(43, y).r, background.r, 1) << y;   // above / below a tile
    EXPECT_NEAR(frame->GetPixel(279, y).r, background.r, 1) << y;  // above / below the right margin
  }
  for (int y : {45, 194}) {
    EXPECT_NEAR(frame->GetPixel(43, y).r, tile.r, 1) << y;   // the cut tiles reach the edges
    EXPECT_NEAR(frame->GetPixel(279, y).r, view.r, 1) << y;  // the right margin inside the view
  }
  emberlyn::testing::ExpectMatchesGolden(*frame, "tests/ui/golden/list_screen.png", 2);
}

}  // namespace
