// Radar chart, polygon image and its hit test, text gradient, vertical text, empty hit area and the
// range meshes; goldens of the chart, a vertical text and a gradient text
// (tests/ui/golden/radar_chart.png, vertical_text.png, gradient_text.png).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "tests/support/golden.h"
#include "ui/SpecialGraphics.h"

using namespace engine;
using namespace emberlyn;

namespace {

// Each test starts from a reset engine with a 240 x 160 screen and a stretched canvas holding a
// plain background. Child centres its objects on that canvas, so with no offset a child's middle
// is the screen point (120, 80); the hit tests rely on this.
class SpecialGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Screen::width = 240;
    Screen::height = 160;
    canvas = GameObject::Create("Canvas");
    RectTransform::Of(canvas)->Stretch();
    canvas->AddComponent<Canvas>();
    auto* bg = canvas->AddComponent<Image>();
    bg->color = {0.10f, 0.11f, 0.14f, 1};
  }
  void TearDown() override { Engine::Reset(); }
  GameObject* Child(const char* name, Vector2 size, Vector2 pos = {0, 0}) {
    GameObject* g = GameObject::Create(name, canvas);
    RectTransform::Of(g)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
    return g;
  }
  // The object stays inactive while the chart, and its marker if wanted, are put together. It goes
  // active only once NodeImage is set, so nothing that runs on activation sees a half-built chart.
  AttrStarImage* Chart(bool marker) {
    GameObject* g = Child("Chart", {60, 60});
    g->SetActive(false);
    auto* chart = g->AddComponent<AttrStarImage>();
    if (marker) {
      GameObject* node = GameObject::Create("Node", g);
      RectTransform::Of(node)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {8, 8}, {0, 0});
      auto* img = node->AddComponent<Image>();
      img->color = {1, 0.9f, 0.3f, 1};
      chart->NodeImage = img;
    }
    g->SetActive(true);
    return chart;
  }
  // Draws at once, without running an engine frame. The result refers to the frame that Graphics
  // holds, not to a copy.
  const FrameImage& Render() {
    Graphics::RenderNow();
    return *Graphics::lastFrame();
  }
  GameObject* canvas = nullptr;
};

// Raising the maximum to 6 makes six markers. Lowering it to 3 keeps all six and only switches off
// those without a spoke, while Attributes does shrink to three entries.
TEST_F(SpecialGraphicsTest, RadarMarkersGrowButNeverShrink) {
  AttrStarImage* chart = Chart(true);
  chart->SetMax(6);
  ASSERT_EQ(chart->nodes().size(), 6u);
  EXPECT_EQ(chart->nodes()[0]->gameObject()->name(), "Node");
  // The first marker carries the template's plain name; the others add their index, Node1 to
  // Node5.
  for (int i = 1; i < 6; ++i) EXPECT_EQ(chart->nodes()[size_t(i)]->gameObject()->name(), "Node" + std::to_string(i));
  chart->SetMax(3);
  chart->UpdateDisplay();
  ASSERT_EQ(chart->nodes().size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chart->nodes()[size_t(i)]->gameObject()->activeSelf(), i < 3) << i;
  // Out-of-range indices are ignored.
  chart->SetValue(-1, 50);
  // With three spokes the valid indices are 0 to 2, so 3 is the first one past the end.
  chart->SetValue(3, 50);
  EXPECT_EQ(chart->Attributes, (std::vector<int>{0, 0, 0}));
}

// A spoke's length is value / MaxValue times the width of 60. The value 50 giving 30 further down
// shows that the maximum is 100 here until the test sets it to 0.
TEST_F(SpecialGraphicsTest, RadarPointsFollowValuesClockwiseFromUp) {
  AttrStarImage* chart = Chart(true);
  chart->SetMax(4);
  for (int i = 0; i < 4; ++i) chart->SetValue(i, 100);
  chart->UpdateDisplay();
  // Full values reach the size delta's x (60); spoke 1 is a quarter turn clockwise (right).
  const Vector3 expected[] = {{0, 60, 0}, {60, 0, 0}, {0, -60, 0}, {-60, 0, 0}};
  const auto& verts = chart->mesh().vertices();
  // One vertex for the centre, then one for each of the four spokes, so spoke j is vertex j + 1.
  ASSERT_EQ(verts.size(), 5u);
  EXPECT_EQ(verts[0].position, Vector3(0, 0, 0));
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(Vector3::Distance(verts[size_t(j + 1)].position, expected[j]), 0, 1e-3f) << j;
    EXPECT_NEAR(Vector3::Distance(chart->nodes()[size_t(j)]->gameObject()->localPosition, expected[j]), 0, 1e-3f);
  }
  // A fan around vertex 0. The last triangle goes back to vertex 1 and closes the shape.
  EXPECT_EQ(chart->mesh().indices(), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));
  // Half values reach half way; a maximum of 0 puts every point at the centre (no NaN).
  chart->SetValue(1, 50);
  chart->UpdateDisplay();
  // Vertex 2 is spoke 1, which points right, so its length shows in x: 60 * 50 / 100 = 30.
  EXPECT_NEAR(chart->mesh().vertices()[2].position.x, 30, 1e-3f);
  chart->MaxValue = 0;
  chart->UpdateDisplay();
  for (auto& v : chart->mesh().vertices()) EXPECT_EQ(v.position, Vector3(0, 0, 0));
  chart->Hide();
  EXPECT_EQ(chart->GetComponent<CanvasRenderer>()->vertexCount(), 0);
}

// Without a NodeImage there is no marker to place, yet the chart must still draw: five spokes give
// five triangles, 15 indices.
TEST_F(SpecialGraphicsTest, RadarWithMoreSpokesThanMarkers) {
  AttrStarImage* chart = Chart(false);
  chart->SetMax(5);
  for (int i = 0; i < 5; ++i) chart->SetValue(i, 20 * (i + 1));
  chart->UpdateDisplay();
  EXPECT_EQ(chart->mesh().currentIndexCount(), 15);
}

// The routine runs its first step inside StartRoutine, so all five values are 1 before any frame
// has passed. Later steps come with time: two frames of 0.05 s bring the values to 2.
TEST_F(SpecialGraphicsTest, RadarDemonstrationRisesToTheMaximum) {
  AttrStarImage* chart = Chart(false);
  chart->MaxValue = 3;
  Time::SetFrameTime(0.05f);
  chart->StartRoutine(chart->Test());
  EXPECT_EQ(chart->Attributes, (std::vector<int>{1, 1, 1, 1, 1}));
  Engine::Get().RunFrames(2);
  EXPECT_EQ(chart->Attributes[0], 2);
  // Another second, far more than the one step still needed, so a routine that ran on past the
  // maximum would show up.
  Engine::Get().RunFrames(20);
  EXPECT_EQ(chart->Attributes[0], 3);  // stops once the values reached MaxValue
  // The value 3 of a maximum of 3 is a full spoke, so it reaches the whole 60.
  EXPECT_NEAR(chart->SpokePoint(0).y, 60, 1e-3f);
}

TEST_F(SpecialGraphicsTest, RadarChartGolden) {
  AttrStarImage* chart = Chart(true);
  RectTransform::Of(chart->gameObject())->set_sizeDelta({64, 64});
  auto* mat = Material::Create(Shader::Find("Emberlyn/UI"), "chart");
  mat->set_color({0.35f, 0.65f, 0.95f, 1});
  chart->Material = mat;
  chart->SetMax(5);
  // Clockwise from the top and all different, so a turned or mirrored order changes the picture.
  // With the width of 64 set above, the first spoke is 64 * 90 / 100 = 57.6 long.
  const int values[] = {90, 60, 75, 40, 100};
  for (int i = 0; i < 5; ++i) chart->SetValue(i, values[i]);
  chart->UpdateDisplay();
  emberlyn::testing::ExpectMatchesGolden(Render(), "tests/ui/golden/radar_chart.png", 2);
}

// The inscribed radius is half the shorter side, 100 / 2 = 50, although the rectangle is 200 high.
// Each weight scales one spoke of that radius. Three weights give three triangles with vertices of
// their own, hence 9 and not 4.
TEST_F(SpecialGraphicsTest, PolygonTriangleAndHits) {
  GameObject* g = Child("Poly", {100, 200});
  auto* edge = g->AddComponent<PolygonImageEdge>();
  std::vector<float> w{1, 1, 1};
  edge->set_Weights(&w);
  auto* poly = g->AddComponent<PolygonImage>();
  poly->edgeWeights = edge;
  VertexHelper vh;
  poly->OnPopulateMesh(vh);
  ASSERT_EQ(vh.currentVertCount(), 9);
  // Spoke 0 straight up at the inscribed radius 50; the others 120 degrees on, counter-clockwise.
  EXPECT_NEAR(vh.vertices()[2].position.y, 50, 1e-4f);
  EXPECT_NEAR(vh.vertices()[2].position.x, 0, 1e-4f);
  // Spoke 1, at 120 degrees: 50 * sin 120 = 43.3 to the left and 50 * cos 120 = -25 down.
  EXPECT_NEAR(vh.vertices()[1].position.x, -50 * std::sqrt(3.0f) / 2, 1e-3f);
  EXPECT_NEAR(vh.vertices()[1].position.y, -25, 1e-3f);
  struct Case {
    Vector2 p;
    bool hit;
  };
  // The triangle has its tip at (0, 50) and its bottom edge at y = -25. The point (40, 40) lies
  // inside the rectangle, but at that height the triangle is only about 5.8 wide on either side,
  // so it must miss.
  const Case cases[] = {{{0, 0}, true},   {{0, 49.9f}, true}, {{0, -25}, true},  // on the bottom edge
                        {{0, 51}, false}, {{40, 40}, false},  {{0, -26}, false}};
  for (const Case& c : cases) EXPECT_EQ(poly->ContainsLocal(c.p), c.hit) << c.p.x << "," << c.p.y;
  // Through the screen: the rectangle's centre is the screen's centre.
  EXPECT_TRUE(poly->Raycast({120, 80}));
  // This screen point is (40, 40) from the centre, the same miss as in the table.
  EXPECT_FALSE(poly->Raycast({120 + 40, 80 + 40}));
  // With the flag off even the centre is not hit. It is set back afterwards because the last check
  // of this test must miss for another reason.
  poly->raycastTarget = false;
  EXPECT_FALSE(poly->Raycast({120, 80}));
  poly->raycastTarget = true;

  // Weights from texts: extra texts ignored, an empty list changes nothing, a bad text stops.
  EXPECT_TRUE(poly->SetEdgeWeights({"0.5", "1", "2", "9"}));
  EXPECT_EQ(edge->weights(), (std::vector<float>{0.5f, 1, 2}));
  EXPECT_TRUE(poly->SetEdgeWeights({}));
  EXPECT_EQ(edge->weights(), (std::vector<float>{0.5f, 1, 2}));
  EXPECT_FALSE(poly->SetEdgeWeights({"1", "x"}));
  // Texts are applied one by one: "1" has already replaced the 0.5 when "x" stops the run, and the
  // other two weights keep their values.
  EXPECT_EQ(edge->weights(), (std::vector<float>{1, 1, 2}));

  // Two weights: the plain rectangle, never hit.
  std::vector<float> two{1, 1};
  edge->set_Weights(&two);
  // Had null cleared the weights, the two set just before would be gone.
  edge->set_Weights(nullptr);  // ignored
  // The helper still holds the 9 vertices from before, so a count of 4 also shows that filling
  // starts by clearing it.
  poly->OnPopulateMesh(vh);
  EXPECT_EQ(vh.currentVertCount(), 4);
  EXPECT_FALSE(poly->Raycast({120, 80}));
}

TEST_F(SpecialGraphicsTest, EmptyRaycastDrawsNothingButIsHit) {
  GameObject* g = Child("Hit", {50, 50});
  auto* e = g->AddComponent<EmptyRaycast>();
  VertexHelper vh;
  // A vertex is put in first, so that a count of 0 proves the call clears the helper and does not
  // merely add nothing.
  vh.AddVert({1, 1, 0}, {}, {});
  e->OnPopulateMesh(vh);
  EXPECT_EQ(vh.currentVertCount(), 0);
  EXPECT_TRUE(e->Raycast({120, 80}));
}

// Both overflow modes are set so that the small rectangles of these tests neither wrap nor cut the
// text.
Text* Label(GameObject* g, const std::string& s, int size) {
  auto* t = g->AddComponent<Text>();
  t->fontSize = size;
  t->horizontalOverflow = HorizontalWrapMode::Overflow;
  t->verticalOverflow = VerticalWrapMode::Overflow;
  t->set_text(s);
  return t;
}

// The top and bottom colours are given to each character separately, and they replace the text's
// own colour instead of being multiplied with it: the bottom alpha stays 200 although the text's
// alpha is one half.
TEST_F(SpecialGraphicsTest, GradientReplacesColourAndAlphaPerCharacter) {
  GameObject* g = Child("Grad", {200, 40});
  Text* t = Label(g, "AB", 20);
  t->color = {1, 1, 1, 0.5f};  // the gradient's colours replace this alpha
  auto* grad = g->AddComponent<TextGradientColor>();
  grad->topColor = {255, 0, 0, 255};
  grad->bottomColor = {0, 0, 255, 200};
  t->UpdateGeometry();
  const auto& v = g->GetComponent<CanvasRenderer>()->vertices();
  ASSERT_EQ(v.size(), 12u);  // two characters as triangle streams
  for (size_t q = 0; q < 2; ++q) {
    // Each character is two triangles of three vertices. Corners 0, 1 and 5 are at the top, 2, 3
    // and 4 at the bottom; 0 and 5 carry the same top colour.
    for (size_t i : {0u, 1u, 5u}) EXPECT_EQ(v[q * 6 + i].color, (Color32{255, 0, 0, 255}));
    for (size_t i : {2u, 3u, 4u}) EXPECT_EQ(v[q * 6 + i].color, (Color32{0, 0, 255, 200}));
    EXPECT_LT(v[q * 6 + 2].position.y, v[q * 6 + 0].position.y);  // bottom is below top
  }
  // Switching the effect off shows only after the geometry is built again. The text's own alpha
  // then returns: 0.5 * 255 = 127.5, rounded to 128.
  grad->set_enabled(false);
  t->UpdateGeometry();
  EXPECT_EQ(g->GetComponent<CanvasRenderer>()->vertices()[0].color.a, 128);
}

TEST_F(SpecialGraphicsTest, GradientTextGolden) {
  GameObject* g = Child("Grad", {220, 60});
  Text* t = Label(g, "+1250 金币", 36);
  t->alignment = TextAnchor::MiddleCenter;
  auto* grad = g->AddComponent<TextGradientColor>();
  grad->topColor = {255, 240, 120, 255};
  grad->bottomColor = {230, 90, 20, 255};
  emberlyn::testing::ExpectMatchesGolden(Render(), "tests/ui/golden/gradient_text.png", 2);
}

// The first character sits half a font size in from the right and top edges: 100 / 2 - 20 / 2 = 40
// and 120 / 2 - 20 / 2 = 50. The step down is the font size times the spacing, 20 * 1.5 = 30.
TEST_F(SpecialGraphicsTest, VerticalTextColumnsRightToLeftTopToBottom) {
  GameObject* g = Child("Vert", {100, 120});
  Text* t = Label(g, "ABC", 20);
  auto* vt = g->AddComponent<VerticalText>();
  vt->spacing = 1.5f;
  t->UpdateGeometry();
  const auto& v = g->GetComponent<CanvasRenderer>()->vertices();
  // Also 12 in the gradient test, but from two characters of six vertices; here three characters
  // have four each.
  ASSERT_EQ(v.size(), 12u);  // four corners per character
  EXPECT_FLOAT_EQ(vt->xOffset, 40);
  EXPECT_FLOAT_EQ(vt->yOffset, 50);
  EXPECT_FLOAT_EQ(vt->textSpacing, 30);
  // Each character's centre (the middle of its top-left and bottom-right corners), the last one too.
  for (int k = 0; k < 3; ++k) {
    Vector3 c = (v[size_t(k * 4 + 0)].position + v[size_t(k * 4 + 2)].position) * 0.5f;
    EXPECT_NEAR(c.x, 40, 1e-3f) << k;
    // The centres go 50, 20, -10.
    EXPECT_NEAR(c.y, 50 - 30 * k, 1e-3f) << k;
  }
}

// The background takes the outer object and the text a child of the same size, so that the two
// graphics do not share one object and the text is drawn over the background. Characters are 22 *
// 1.2 = 26.4 apart, so a column of five fits in the height of 150.
TEST_F(SpecialGraphicsTest, VerticalTextGolden) {
  GameObject* g = Child("Vert", {120, 150});
  g->AddComponent<Image>()->color = {0.22f, 0.18f, 0.14f, 1};
  GameObject* lines = GameObject::Create("Lines", g);
  RectTransform::Of(lines)->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {120, 150}, {0, 0});
  Text* t = Label(lines, "床前明月光\n疑是地上霜", 22);
  t->color = {0.95f, 0.9f, 0.8f, 1};
  lines->AddComponent<VerticalText>()->spacing = 1.2f;
  emberlyn::testing::ExpectMatchesGolden(Render(), "tests/ui/golden/vertical_text.png", 2);
}

// The helper puts its mesh on the holder and replaces it with each new shape. The test follows
// both sides of that ownership: a mesh the helper made goes when it is replaced, a foreign one
// stays.
TEST_F(SpecialGraphicsTest, RangeMeshesAndTheirRelease) {
  GameObject* t = GameObject::Create("caster");
  GameObject* holder = GameObject::Create("range");
  RangeDrawHelper::DrawSectorSolid(t, {0, 0, 0}, 90, 2, holder);
  Mesh* sector = holder->GetComponent<MeshFilter>()->sharedMesh();
  ASSERT_NE(sector, nullptr);
  ASSERT_NE(holder->GetComponent<MeshRenderer>(), nullptr);
  // The centre and 101 rim points. Rim points are vertices 1 to 101, which makes 51 the middle
  // one, straight ahead.
  ASSERT_EQ(sector->vertexCount(), 102);
  EXPECT_EQ(sector->triangles().size(), 300u);  // 100 triangles
  // The rim runs from -45 to +45 degrees around forward (+z), towards right (+x).
  Vector3 first = sector->vertices()[1], last = sector->vertices()[101], mid = sector->vertices()[51];
  EXPECT_NEAR(first.x, -std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(last.x, std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(mid.z, 2, 1e-3f);

  // A handle turns false once its object is gone, which a raw pointer cannot tell. It is read only
  // after a frame has run.
  Handle<Mesh> old(sector);
  RangeDrawHelper::DrawCircleSolid(t, {1, 0, 1}, 1, holder);
  Engine::Get().Frame();
  EXPECT_FALSE(old);  // the replaced mesh is released
  Mesh* circle = holder->GetComponent<MeshFilter>()->sharedMesh();
  EXPECT_EQ(circle->vertexCount(), 101);
  // The circle has no separate centre vertex to skip here: its outline starts at vertex 0 and
  // closes on the same point at vertex 100.
  EXPECT_NEAR(Vector3::Distance(circle->vertices()[0], circle->vertices()[100]), 0, 1e-4f);

  // A mesh the helper did not make is left alone.
  Mesh* own = Mesh::Create("mine");
  holder->GetComponent<MeshFilter>()->set_sharedMesh(own);
  Handle<Mesh> ownH(own);
  RangeDrawHelper::DrawRectangleSolid(t, {0, 0, 0}, 4, 2, holder);
  Engine::Get().Frame();
  EXPECT_TRUE(ownH);
  Mesh* rect = holder->GetComponent<MeshFilter>()->sharedMesh();
  ASSERT_EQ(rect->vertexCount(), 4);
  // Length 4 runs forward from the origin and width 2 is split to both sides, so the far right
  // corner is (1, 0, 4).
  EXPECT_NEAR(Vector3::Distance(rect->vertices()[2], Vector3(1, 0, 4)), 0, 1e-5f);
  EXPECT_EQ(rect->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

}  // namespace
