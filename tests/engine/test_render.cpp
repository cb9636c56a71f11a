// The rendering objects and the rasteriser's rules: HUD placement in pixels, camera projection,
// command buffer order and sizes, mesh stream checks, frame capture and on-demand drawing.
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/core/Log.h"
#include "engine/files/ReplaceFile.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/OwnedObjects.h"
#include "tests/engine/render_fixture.h"

namespace enginetest {
namespace {
using namespace engine;

const Color32 kBg{26, 26, 26, 255};  // the fixture camera's background (0.1 grey)

bool Near(Vector3 a, Vector3 b, float eps = 1e-3f) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// Pixels that differ from the background, as a bounding box and a count.
struct Coverage {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};
Coverage Covered(const FrameImage& img, Color32 bg = kBg) {
  Coverage c;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (!(img.GetPixel(x, y) == bg)) {
        c.x0 = std::min(c.x0, x);
        c.y0 = std::min(c.y0, y);
        c.x1 = std::max(c.x1, x);
        c.y1 = std::max(c.y1, y);
        ++c.count;
      }
  return c;
}

Material* Solid() { return Material::Create(Shader::Find("Unlit/FillSolid")); }

// ---- HUD placement: uv2 offsets are whole screen pixels from the projected anchor ----

struct PlacementCase {
  const char* what;
  Vector3 anchor;
  Rect px;
  float reverseY;
  int x0, y0, x1, y1;  // covered pixels, inclusive
};

TEST_F(RenderTest, HudVerticesLandAtTheAnchorPlusTheirPixelOffsets) {
  // 48 x 32 screen: an anchor straight ahead projects to (24, 16).
  const PlacementCase cases[] = {
      {"10 x 6 up and right", {0, 0, 10}, Rect(0, 0, 10, 6), 1, 24, 16, 33, 21},
      {"reverse y flips it below", {0, 0, 10}, Rect(0, 0, 10, 6), -1, 24, 10, 33, 15},
      {"negative offsets", {0, 0, 10}, Rect(-4, -3, 4, 3), 1, 20, 13, 23, 15},
      // Independent of distance: a far anchor keeps the quad's pixel size.
      {"far anchor", {0, 0, 500}, Rect(0, 0, 10, 6), 1, 24, 16, 33, 21},
      // Centres on the left and upper edges are in, on the right and lower edges out.
      {"edges through pixel centres", {0, 0, 10}, Rect(0.5f, 0.5f, 2, 1), 1, 24, 17, 25, 17},
  };
  Camera* cam = MakeMainCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Material* m = Solid();
    m->SetFloat("_ReverseY", c.reverseY);
    auto* cb = CommandBuffer::Create();
    cb->DrawMesh(HudQuad(c.anchor, c.px, std::vector<Color32>(4, {255, 0, 0, 255})), Matrix4x4::identity(), m);
    cam->RemoveAllCommandBuffers();
    cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
    Coverage cov = Covered(Draw());
    EXPECT_EQ(cov.x0, c.x0);
    EXPECT_EQ(cov.y0, c.y0);
    EXPECT_EQ(cov.x1, c.x1);
    EXPECT_EQ(cov.y1, c.y1);
    EXPECT_EQ(cov.count, (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1));
  }
}

TEST_F(RenderTest, HudAnchorsBehindTheCameraDrawNothing) {
  Camera* cam = MakeMainCamera();
  auto* cb = CommandBuffer::Create();
  cb->DrawMesh(HudQuad({0, 0, -5}, Rect(-8, -8, 16, 16)), Matrix4x4::identity(), Solid());
  cb->DrawMesh(HudQuad({0, 0, 0.1f}, Rect(-8, -8, 16, 16)), Matrix4x4::identity(), Solid());  // inside near
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
  EXPECT_EQ(Covered(Draw()).count, 0);
}

// ---- The rasteriser's pixel rules ----

TEST_F(RenderTest, SharedEdgesDrawEachPixelOnceAndAlphaBlendsStraight) {
  FrameImage img(8, 8);
  Rasterizer r(img);
  r.Clear(Color::black());
  // A half-transparent white quad of two triangles sharing the diagonal; a pixel drawn twice would
  // come out brighter.
  std::vector<ScreenVertex> v = {{{1, 1}, {}, {255, 255, 255, 128}},
                                 {{7, 1}, {}, {255, 255, 255, 128}},
                                 {{7, 7}, {}, {255, 255, 255, 128}},
                                 {{1, 7}, {}, {255, 255, 255, 128}}};
  Material* m = Solid();
  r.DrawScreenTriangles(v, {0, 1, 2, 0, 2, 3}, m);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 6;
      Color32 p = img.GetPixel(x, y);
      EXPECT_EQ(p.r, inside ? 128 : 0) << x << "," << y;  // 255 * 128/255 over black
      EXPECT_EQ(p.a, 255) << x << "," << y;
    }
  EXPECT_EQ(r.pixelsShaded(), 36u);
}

TEST_F(RenderTest, TexturesSampleBilinearWithClampedEdges) {
  auto* t = Texture2D::Create(2, 1);
  t->SetPixel32(0, 0, {0, 0, 0, 255});
  t->SetPixel32(1, 0, {255, 255, 255, 255});
  struct {
    float u;
    float expect;
  } cases[] = {{0.0f, 0}, {0.25f, 0}, {0.5f, 0.5f}, {0.625f, 0.75f}, {0.75f, 1}, {1.0f, 1}, {-3, 0}, {7, 1}};
  for (auto& c : cases) EXPECT_NEAR(SampleBilinear(t, {c.u, 0.5f}).r, c.expect, 1.0f / 255) << c.u;  // 8-bit weights
  EXPECT_EQ(SampleBilinear(nullptr, {0.3f, 0.3f}), Color::white());
}

TEST_F(RenderTest, ScreenTrianglesKeepToTheClipRectangle) {
  FrameImage img(16, 16);
  Rasterizer r(img);
  r.Clear(Color::black());
  std::vector<ScreenVertex> v = {{{0, 0}}, {{16, 0}}, {{16, 16}}, {{0, 16}}};
  Rect clip(4, 2, 6, 5);  // pixels 4..9 x 2..6
  r.DrawScreenTriangles(v, {0, 1, 2, 0, 2, 3}, Solid(), nullptr, &clip);
  Coverage cov = Covered(img, {0, 0, 0, 255});
  EXPECT_EQ(cov.x0, 4);
  EXPECT_EQ(cov.y0, 2);
  EXPECT_EQ(cov.x1, 9);
  EXPECT_EQ(cov.y1, 6);
  EXPECT_EQ(cov.count, 30);
  // Indices naming no vertex are skipped, not read.
  r.DrawScreenTriangles(v, {0, 1, 9, -1, 2, 3}, Solid());
  EXPECT_EQ(Covered(img, {0, 0, 0, 255}).count, 30);
}

TEST_F(RenderTest, FarOffAndBrokenTrianglesAreSafe) {
  FrameImage img(16, 16);
  Rasterizer r(img);
  r.Clear(Color::black());
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  std::vector<ScreenVertex> v = {{{-1e30f, -1e30f}}, {{1e30f, -1e30f}}, {{0, 1e30f}},  // covers everything
                                 {{nan, 0}},         {{4, 4}},          {{8, 0}},      // NaN corner
                                 {{inf, 0}},         {{2, 2}},          {{2, 2}}};     // degenerate
  r.DrawScreenTriangles(v, {3, 4, 5, 6, 7, 8}, Solid());
  EXPECT_EQ(Covered(img, {0, 0, 0, 255}).count, 0);
  r.DrawScreenTriangles(v, {0, 1, 2}, Solid());
  EXPECT_EQ(Covered(img, {0, 0, 0, 255}).count, 16 * 16);
}

// The covered pixels of a triangle, worked out pixel by pixel from the coverage rule: the centre
// passes every edge, a centre on an edge counting only for a top or left edge.
std::vector<bool> CoveredByRule(int w, int h, Vector2 a, Vector2 b, Vector2 c) {
  std::vector<bool> out(static_cast<size_t>(w) * h, false);
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) > 0)) return out;
  if (area < 0) std::swap(b, c);
  const Vector2 v[3] = {a, b, c};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      bool in = true;
      for (int i = 0; i < 3 && in; ++i) {
        const Vector2 p = v[(i + 1) % 3], q = v[(i + 2) % 3];
        const float ea = -(q.y - p.y), eb = q.x - p.x, ec = (q.y - p.y) * p.x - (q.x - p.x) * p.y;
        const float e = ea * px + eb * py + ec;
        const bool topLeft = (q.y - p.y) < 0 || ((q.y - p.y) == 0 && (q.x - p.x) < 0);
        in = !(e < 0 || (e == 0 && !topLeft));
      }
      out[static_cast<size_t>(y) * w + x] = in;
    }
  return out;
}

TEST_F(RenderTest, SpansCoverExactlyThePixelsThatPassTheCoverageRule) {
  // Corners on pixel centres' x put centres exactly on upright edges (the fill rule decides);
  // others anywhere. The first ones are thin slivers seen to lose their one pixel per row.
  std::vector<std::array<Vector2, 3>> tris = {
      {{{4.5f, 17.8756f}, {4.5f, 3.8756f}, {13.5f, 3.8756f}}},
      {{{7.5f, 16.8756f}, {7.5f, 2.8756f}, {18.5f, 2.8756f}}},
      {{{105.5f - 100, 82.8756f - 66}, {105.5f - 100, 68.8756f - 66}, {114.5f - 100, 68.8756f - 66}}}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> any(-6.0f, 30.0f);
  std::uniform_int_distribution<int> column(-4, 28);
  for (int t = 0; t < 900; ++t) {
    auto corner = [&] { return t % 2 ? Vector2{any(rng), any(rng)} : Vector2{column(rng) + 0.5f, any(rng)}; };
    const Vector2 a = corner(), b = corner();
    tris.push_back({a, b, t % 3 ? corner() : Vector2{a.x, b.y}});  // some with a right angle
  }
  FrameImage img(24, 24);
  Rasterizer r(img);
  Material* m = Solid();
  for (size_t t = 0; t < tris.size(); ++t) {
    const Vector2 a = tris[t][0], b = tris[t][1], c = tris[t][2];
    r.Clear(Color::black());
    const Color32 white{255, 255, 255, 255};
    r.DrawScreenTriangles(std::vector<ScreenVertex>{{a, {}, white}, {b, {}, white}, {c, {}, white}}, {0, 1, 2}, m);
    const std::vector<bool> want = CoveredByRule(img.width, img.height, a, b, c);
    int wrong = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        wrong += (img.GetPixel(x, y).r == 255) != want[static_cast<size_t>(y) * img.width + x];
    ASSERT_EQ(wrong, 0) << "triangle " << t << ": (" << a.x << "," << a.y << ") (" << b.x << "," << b.y << ") (" << c.x
                        << "," << c.y << ")";
  }
}

TEST_F(RenderTest, TexturedSpansMatchTheBilinearSampleTimesTheColour) {
  auto* tex = Texture2D::Create(8, 8);
  std::mt19937 rng(5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      tex->SetPixel32(x, y,
                      {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255});
  const Color32 tones[] = {{255, 255, 255, 255}, {200, 120, 60, 255}};
  for (const Color32 tone : tones) {
    FrameImage img(32, 24);
    Rasterizer r(img);
    r.Clear(Color::black());
    // Quad over pixels 3..28 x 2..21, the texture stretched over it (u from 0 to 1 left to right).
    const float x0 = 3, x1 = 29, y0 = 2, y1 = 22;
    std::vector<ScreenVertex> v = {
        {{x0, y0}, {0, 0}, tone}, {{x1, y0}, {1, 0}, tone}, {{x1, y1}, {1, 1}, tone}, {{x0, y1}, {0, 1}, tone}};
    r.DrawScreenTriangles(v, {0, 1, 2, 0, 2, 3}, nullptr, tex);
    int worst = 0;
    for (int y = 2; y < 22; ++y)
      for (int x = 3; x < 29; ++x) {
        const Vector2 uv{(x + 0.5f - x0) / (x1 - x0), (y + 0.5f - y0) / (y1 - y0)};
        const Color s = SampleBilinear(tex, uv);
        const Color32 got = img.GetPixel(x, y);
        const float want[3] = {s.r * tone.r, s.g * tone.g, s.b * tone.b};
        const uint8_t have[3] = {got.r, got.g, got.b};
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want[k] - have[k]))));
      }
    EXPECT_LE(worst, 1) << "tone " << int(tone.r) << "," << int(tone.g) << "," << int(tone.b);
  }
}

// ---- Camera projection ----

TEST_F(RenderTest, WorldToScreenIsInPixelsFromTheBottomLeftWithDepth) {
  SetScreen(200, 100);
  Camera* cam = MakeMainCamera();
  cam->fieldOfView = 90;  // tan(45) = 1: at depth 10 the screen spans y -10..10 and x -20..20
  struct {
    Vector3 world, screen;
  } cases[] = {
      {{0, 0, 10}, {100, 50, 10}},   {{10, 0, 10}, {150, 50, 10}}, {{-20, -10, 10}, {0, 0, 10}},
      {{0, 10, 10}, {100, 100, 10}}, {{2, 1, 2}, {150, 75, 2}},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(Near(cam->WorldToScreenPoint(c.world), c.screen)) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_TRUE(Near(cam->ScreenToWorldPoint(c.screen), c.world));
  }
  // Turned and moved: a camera at (5, 0, 0) turned 90 degrees about y looks along +x.
  cam->set_position({5, 0, 0});
  cam->set_eulerAngles({0, 90, 0});
  EXPECT_TRUE(Near(cam->WorldToScreenPoint({15, 0, 0}), {100, 50, 10}));
  EXPECT_TRUE(Near(cam->WorldToScreenPoint({15, 0, -10}), {150, 50, 10}));  // -z is to the right
  Vector3 p{11, 3, -4};
  EXPECT_TRUE(Near(cam->ScreenToWorldPoint(cam->WorldToScreenPoint(p)), p));
}

TEST_F(RenderTest, ProjectionFollowsEveryChangeOfWhatTheViewIsMadeOf) {
  // A camera under a moved parent, asked again after each change; a camera built afresh with the
  // same set-up (nothing remembered) must give the same screen point every time.
  struct Setup {
    Vector3 parentPos{0, 0, 0}, camPos{0, 1, 0}, camScale{1, 1, 1}, euler{0, 0, 0};
    float fov = 60;
    int width = 48, height = 32;
  } set;
  auto build = [](const Setup& s, GameObject*& parent) {
    parent = GameObject::Create("rig");
    parent->localPosition = s.parentPos;
    auto* go = GameObject::Create("cam", parent);
    go->localPosition = s.camPos;
    go->localScale = s.camScale;
    auto* cam = go->AddComponent<Camera>();
    cam->set_eulerAngles(s.euler);
    cam->fieldOfView = s.fov;
    return cam;
  };
  GameObject* rig = nullptr;
  Camera* kept = build(set, rig);
  const Vector3 world{1.5f, -0.5f, 12};
  auto fresh = [&] {
    SetScreen(set.width, set.height);
    GameObject* other = nullptr;
    Vector3 p = build(set, other)->WorldToScreenPoint(world);
    Object::DestroyImmediate(other);
    return p;
  };
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    SetScreen(set.width, set.height);
    const Vector3 got = kept->WorldToScreenPoint(world), want = fresh();
    EXPECT_EQ(got, want);
    EXPECT_TRUE(Near(kept->ScreenToWorldPoint(got), world, 1e-2f));
  };
  check("as built");
  const Vector3 before = kept->WorldToScreenPoint(world);
  set.parentPos = {2, 0, 0};
  rig->localPosition = set.parentPos;
  check("parent moved");
  EXPECT_FALSE(kept->WorldToScreenPoint(world) == before);
  set.camPos = {0, 0, -3};
  kept->gameObject()->localPosition = set.camPos;
  check("camera moved");
  set.euler = {0, 10, 0};
  kept->set_eulerAngles(set.euler);
  check("camera turned");
  set.camScale = {2, 2, 2};
  kept->gameObject()->localScale = set.camScale;
  check("camera scaled");
  set.fov = 40;
  kept->fieldOfView = set.fov;
  check("field of view");
  set.width = 64;
  check("screen size");
  kept->gameObject()->SetParent(nullptr);
  set.parentPos = {0, 0, 0};
  set.camPos = kept->gameObject()->localPosition;
  check("parent left");
}

TEST_F(RenderTest, CameraKeepsItsEulerAnglesAsGivenAndIsFoundByItsTag) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto* untagged = GameObject::Create("Side")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);  // a camera needs the tag to be the main one
  Camera* cam = MakeMainCamera();
  EXPECT_EQ(Camera::main(), cam);
  cam->set_eulerAngles({370, -10, 0});
  EXPECT_EQ(cam->eulerAngles(), Vector3(370, -10, 0));
  cam->gameObject()->localRotation = Quaternion::Euler(0, 90, 0);  // changed another way
  EXPECT_TRUE(Near(cam->eulerAngles(), {0, 90, 0}));
  cam->set_enabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{untagged});
  Object::DestroyImmediate(cam->gameObject());
  EXPECT_EQ(Camera::allCameras().size(), 1u);
}

// ---- Command buffers ----

TEST_F(RenderTest, CommandBuffersRecordSizeAndRunInAttachmentOrder) {
  Camera* cam = MakeMainCamera();
  Mesh* quad = HudQuad({0, 0, 10}, Rect(-4, -4, 8, 8));
  auto colour = [&](Color32 c) {
    auto* m = Solid();
    auto* q = HudQuad({0, 0, 10}, Rect(-4, -4, 8, 8), std::vector<Color32>(4, c));
    return std::pair{m, q};
  };
  auto [redMat, redQuad] = colour({255, 0, 0, 255});
  auto [greenMat, greenQuad] = colour({0, 255, 0, 255});
  auto* a = CommandBuffer::Create("a");
  auto* b = CommandBuffer::Create("b");
  EXPECT_EQ(a->sizeInBytes(), 0u);
  a->DrawMesh(redQuad, Matrix4x4::identity(), redMat);
  a->DrawMesh(nullptr, Matrix4x4::identity(), redMat);  // nothing to draw: not recorded
  a->DrawMesh(quad, Matrix4x4::identity(), nullptr);
  b->DrawMesh(greenQuad, Matrix4x4::Translate({1, 2, 3}), greenMat);
  b->DrawMesh(greenQuad, Matrix4x4::identity(), greenMat);
  ASSERT_EQ(a->draws().size(), 1u);
  EXPECT_EQ(a->sizeInBytes(), CommandBuffer::kDrawMeshBytes);
  EXPECT_EQ(b->sizeInBytes(), 2 * CommandBuffer::kDrawMeshBytes);
  EXPECT_EQ(b->draws()[0].mesh.get(), greenQuad);
  EXPECT_EQ(b->draws()[0].material.get(), greenMat);
  EXPECT_EQ(b->draws()[0].matrix, Matrix4x4::Translate({1, 2, 3}));

  auto centre = [&] { return Draw().GetPixel(24, 16); };
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, a);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, b);
  EXPECT_EQ(cam->GetCommandBuffers(CameraEvent::AfterImageEffects), (std::vector<CommandBuffer*>{a, b}));
  EXPECT_EQ(centre(), (Color32{0, 255, 0, 255}));  // b drew last
  cam->RemoveCommandBuffer(CameraEvent::AfterImageEffects, a);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, a);  // re-attached: now last
  EXPECT_EQ(cam->GetCommandBuffers(CameraEvent::AfterImageEffects), (std::vector<CommandBuffer*>{b, a}));
  EXPECT_EQ(centre(), (Color32{255, 0, 0, 255}));
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, b);  // attached already: moves, no second copy
  EXPECT_EQ(cam->GetCommandBuffers(CameraEvent::AfterImageEffects), (std::vector<CommandBuffer*>{a, b}));
  // Events run in frame order whatever the attachment order.
  cam->RemoveAllCommandBuffers();
  cam->AddCommandBuffer(CameraEvent::AfterEverything, a);
  cam->AddCommandBuffer(CameraEvent::BeforeScene, b);
  EXPECT_EQ(centre(), (Color32{255, 0, 0, 255}));
  // A cleared buffer has no size and draws nothing; a destroyed one drops out.
  a->Clear();
  EXPECT_EQ(a->sizeInBytes(), 0u);
  EXPECT_EQ(centre(), (Color32{0, 255, 0, 255}));
  Object::DestroyImmediate(b);
  EXPECT_EQ(centre(), kBg);
  EXPECT_EQ(cam->commandBufferCount(), 1);
}

TEST_F(RenderTest, DrawsOfDestroyedMeshesOrMaterialsAreSkipped) {
  Camera* cam = MakeMainCamera();
  Mesh* quad = HudQuad({0, 0, 10}, Rect(-4, -4, 8, 8));
  Material* m = Solid();
  auto* cb = CommandBuffer::Create();
  cb->DrawMesh(quad, Matrix4x4::identity(), m);
  cam->AddCommandBuffer(CameraEvent::AfterImageEffects, cb);
  EXPECT_GT(Covered(Draw()).count, 0);
  Object::Destroy(m);
  eng().Frame();  // destroyed at the end of the frame, freed with it
  EXPECT_EQ(cb->draws().front().material.get(), nullptr);
  EXPECT_EQ(Covered(Draw()).count, 0);
}

// ---- Meshes ----

TEST_F(RenderTest, MeshStreamsMustMatchTheVertexCount) {
  LogCapture log;
  Mesh* m = Mesh::Create("probe");
  ASSERT_TRUE(m->SetVertices(std::vector<Vector3>(4)));
  ASSERT_TRUE(m->SetTriangles(std::vector<int>{0, 1, 2, 2, 3, 0}));
  int uploads = m->uploadCount();
  struct {
    const char* what;
    bool (*write)(Mesh*);
    const char* message;
  } refused[] = {
      {"uv too short", [](Mesh* x) { return x->SetUVs(0, std::vector<Vector2>(3)); }, "uv stream has 3 entries"},
      {"uv2 too long", [](Mesh* x) { return x->SetUVs(1, std::vector<Vector2>(5)); }, "uv2 stream has 5 entries"},
      {"no third uv channel", [](Mesh* x) { return x->SetUVs(2, std::vector<Vector2>(4)); }, "channel 2"},
      {"colours", [](Mesh* x) { return x->SetColors(std::vector<Color32>(1)); }, "colour stream has 1 entries"},
      {"normals", [](Mesh* x) { return x->SetNormals(std::vector<Vector3>(8)); }, "normal stream has 8"},
      {"index past the end",
       [](Mesh* x) {
         return x->SetTriangles(std::vector<int>{0, 1, 4});
       },
       "index 4"},
      {"negative index",
       [](Mesh* x) {
         return x->SetTriangles(std::vector<int>{0, -1, 2});
       },
       "index -1"},
      {"not whole triangles",
       [](Mesh* x) {
         return x->SetTriangles(std::vector<int>{0, 1});
       },
       "multiple of 3"},
      {"second sub-mesh",
       [](Mesh* x) {
         return x->SetTriangles(std::vector<int>{0, 1, 2}, 1);
       },
       "sub-mesh 1"},
      {"fewer vertices than the triangles name", [](Mesh* x) { return x->SetVertices(std::vector<Vector3>(3)); },
       "triangles name vertex 3"},
  };
  for (auto& c : refused) {
    SCOPED_TRACE(c.what);
    log.Clear();
    EXPECT_FALSE(c.write(m));
    EXPECT_TRUE(log.Contains(LogType::Error, "Mesh 'probe': ")) << (log.size() ? log.lines()[0] : "no log");
    EXPECT_TRUE(log.Contains(c.message)) << (log.size() ? log.lines()[0] : "no log");
  }
  // Nothing changed and nothing was uploaded.
  EXPECT_EQ(m->vertexCount(), 4);
  EXPECT_EQ(m->triangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_TRUE(m->uv().empty());
  EXPECT_EQ(m->uploadCount(), uploads);
  // Accepted writes count; a new vertex count drops the streams that no longer fit.
  EXPECT_TRUE(m->SetUVs(0, std::vector<Vector2>(4)));
  EXPECT_TRUE(m->SetColors(std::vector<Color32>(4)));
  EXPECT_EQ(m->uploadCount(), uploads + 2);
  EXPECT_TRUE(m->SetVertices(std::vector<Vector3>(6)));
  EXPECT_TRUE(m->uv().empty());
  EXPECT_TRUE(m->colors32().empty());
  EXPECT_EQ(m->triangles().size(), 6u);
  m->Clear();
  EXPECT_EQ(m->vertexCount(), 0);
  EXPECT_TRUE(m->triangles().empty());
  EXPECT_TRUE(m->SetVertices(std::vector<Vector3>(2)));  // nothing names vertices any more
}

TEST_F(RenderTest, MeshStreamsWrittenInPlaceKeepTheirStorageAndTheTriangleRule) {
  LogCapture log;
  Mesh* m = Mesh::Create("probe");
  ASSERT_TRUE(m->SetVertices(std::vector<Vector3>(8)));
  ASSERT_TRUE(m->SetNormals(std::vector<Vector3>(8)));
  ASSERT_TRUE(m->SetTriangles(std::vector<int>{0, 1, 7}));
  const int uploads = m->uploadCount();
  // Fewer vertices than the triangles name: refused, nothing changed or counted.
  Mesh::StreamWriter refused = m->WriteStreams(7);
  EXPECT_EQ(refused.vertices, nullptr);
  EXPECT_TRUE(log.Contains(LogType::Error, "triangles name vertex 7"));
  EXPECT_EQ(m->vertexCount(), 8);
  EXPECT_EQ(m->uploadCount(), uploads);
  // Same length: written where they are, normals kept, four uploads.
  Mesh::StreamWriter w = m->WriteStreams(8);
  ASSERT_NE(w.vertices, nullptr);
  const Vector3* storage = m->vertices().data();
  EXPECT_EQ(w.vertices, storage);
  for (int i = 0; i < 8; ++i) {
    w.vertices[i] = {static_cast<float>(i), 0, 0};
    w.uv[i] = {0.5f, 0.5f};
    w.uv2[i] = {1, 2};
    w.colors[i] = {1, 2, 3, 4};
  }
  m->SetBounds(Bounds({3.5f, 0, 0}, {7, 0, 0}));
  EXPECT_EQ(m->uploadCount(), uploads + 4);
  EXPECT_EQ(m->vertices()[7], Vector3(7, 0, 0));
  EXPECT_EQ(m->uv2().size(), 8u);
  EXPECT_EQ(m->normals().size(), 8u);
  EXPECT_EQ(m->bounds().max(), Vector3(7, 0, 0));
  // Longer: normals of the old length no longer fit.
  ASSERT_NE(m->WriteStreams(12).vertices, nullptr);
  EXPECT_EQ(m->vertexCount(), 12);
  EXPECT_EQ(m->colors32().size(), 12u);
  EXPECT_TRUE(m->normals().empty());
  // The largest index is remembered from the triangle write, also for SetVertices.
  EXPECT_FALSE(m->SetVertices(std::vector<Vector3>(7)));
  EXPECT_TRUE(m->SetTriangles(std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(m->SetVertices(std::vector<Vector3>(3)));
}

TEST_F(RenderTest, MeshKeepsNameFlagsAndBounds) {
  Mesh* m = Mesh::Create("hud_mesh");
  m->hideFlags = HideFlags::DontSave;
  m->MarkDynamic();
  m->SetVertices(std::vector<Vector3>{{-1, 0, 2}, {3, 5, 2}, {0, -2, 4}});
  EXPECT_EQ(m->name(), "hud_mesh");
  EXPECT_EQ(m->hideFlags, 52);
  EXPECT_TRUE(m->isDynamic());
  EXPECT_EQ(m->bounds().min(), Vector3(-1, -2, 2));
  EXPECT_EQ(m->bounds().max(), Vector3(3, 5, 4));
}

// ---- Objects, shaders, materials ----

TEST_F(RenderTest, ShadersAreFoundByNameOnly) {
  for (const char* n : {"Unlit/HUDSprite", "Unlit/HUDFont", "Unlit/FillSolid", "Unlit/Transparent Colored MainAlpha"}) {
    ASSERT_NE(Shader::Find(n), nullptr) << n;
    EXPECT_EQ(Shader::Find(n)->name(), n);
  }
  EXPECT_EQ(Shader::Find("Unlit/HUDsprite"), nullptr);
  EXPECT_EQ(Shader::Find(""), nullptr);
  EXPECT_EQ(Shader::Find("Unlit/HUDSprite "), nullptr);
}

TEST_F(RenderTest, MaterialsHoldTexturesAsHandlesAndResetEndsEngineOwnedObjects) {
  Material* m = Material::Create(Shader::Find("Unlit/HUDSprite"), "hud");
  Texture2D* placeholder = Texture2D::CreatePlaceholder();
  EXPECT_EQ(placeholder->width(), 1);
  EXPECT_EQ(placeholder->GetPixel32(0, 0), (Color32{0, 0, 0, 0}));
  m->set_mainTexture(placeholder);
  m->SetTexture("_MainAlpha", placeholder);
  m->set_mainTextureOffset({0.25f, 0.5f});
  m->EnableKeyword("MAIN_ALPHA_ON");
  m->SetFloat("_ReverseY", -1);
  Material* copy = Material::Create(*m);
  EXPECT_EQ(copy->shader(), m->shader());
  EXPECT_EQ(copy->GetTexture("_MainAlpha"), placeholder);
  EXPECT_EQ(copy->mainTextureOffset(), Vector2(0.25f, 0.5f));
  EXPECT_EQ(copy->mainTextureScale(), Vector2(1, 1));
  EXPECT_TRUE(copy->IsKeywordEnabled("MAIN_ALPHA_ON"));
  EXPECT_EQ(copy->GetFloat("_ReverseY"), -1);
  copy->DisableKeyword("MAIN_ALPHA_ON");
  EXPECT_TRUE(m->IsKeywordEnabled("MAIN_ALPHA_ON"));  // the copy is its own

  // A texture destroyed at the end of the frame reads as none from every material.
  Object::Destroy(placeholder);
  EXPECT_EQ(m->mainTexture(), placeholder);  // still there this frame
  eng().Frame();
  EXPECT_EQ(m->mainTexture(), nullptr);
  EXPECT_EQ(copy->GetTexture("_MainAlpha"), nullptr);
  EXPECT_TRUE(m->HasTexture("_MainTex"));

  Handle<Material> h(m);
  Engine::Reset();
  EXPECT_FALSE(h);
  EXPECT_EQ(OwnedObjects::count(), 0u);
}

TEST_F(RenderTest, BundleUnloadEndsTheTextureHandle) {
  auto tex = std::make_shared<Texture2D>(2, 2);
  tex->set_name("icon.png");
  Handle<Texture2D> h(tex.get());
  EXPECT_EQ(h->name(), "icon.png");
  tex->MarkDestroyed();  // what unloading a bundle with its objects does
  EXPECT_FALSE(h);
  EXPECT_FALSE(tex->alive());
}

// ---- Scene ----

TEST_F(RenderTest, SceneMeshesDrawBySortingThenDepthTest) {
  Camera* cam = MakeMainCamera();
  auto quadAt = [&](const char* name, float z, Color colour, int order) {
    GameObject* go = CreatePrimitive(PrimitiveType::Cube, name);
    go->localPosition = {0, 0, z};
    auto* m = Material::Create(Shader::Find("Emberlyn/Lit"));
    m->set_color(colour);
    auto* r = go->GetComponent<MeshRenderer>();
    r->set_sharedMaterial(m);
    r->sortingOrder = order;
    return go;
  };
  // The far cube draws after the near one (higher order) but the depth test keeps the near one.
  quadAt("near", 5, Color::red(), 0);
  GameObject* far = quadAt("far", 8, Color::green(), 1);
  Color32 c = Draw().GetPixel(24, 16);
  EXPECT_GT(c.r, 0);
  EXPECT_EQ(c.g, 0);
  // Hidden objects and disabled renderers are not drawn.
  GameObject::Find("near")->SetActive(false);
  EXPECT_GT(Draw().GetPixel(24, 16).g, 0);
  far->GetComponent<MeshRenderer>()->set_enabled(false);
  EXPECT_EQ(Draw().GetPixel(24, 16), kBg);
  (void)cam;
}

TEST_F(RenderTest, MeshesReachingBehindTheCameraAreCutAtTheNearPlane) {
  // A floor below the camera from 10 units behind it to 10 in front: only the part in front shows,
  // below the horizon (the screen's lower half), up to the bottom edge.
  Camera* cam = MakeMainCamera();
  auto* floor = Mesh::Create("floor");
  floor->SetVertices(std::vector<Vector3>{{-10, -1, -10}, {-10, -1, 10}, {10, -1, 10}, {10, -1, -10}});
  floor->SetTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
  auto* cb = CommandBuffer::Create();
  cb->DrawMesh(floor, Matrix4x4::identity(), Material::Create(Shader::Find("Unlit/Transparent Colored MainAlpha")));
  cam->AddCommandBuffer(CameraEvent::AfterScene, cb);
  Coverage cov = Covered(Draw());
  EXPECT_EQ(cov.y0, 0);
  EXPECT_LT(cov.y1, 16);
  EXPECT_GT(cov.y1, 10);
  EXPECT_EQ(cov.x0, 0);
  EXPECT_EQ(cov.x1, 47);
}

TEST_F(RenderTest, SortingLayersOrderByTheirPlace) {
  SortingLayer::SetLayers({"Back", "Default", "Front"});
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Back"), 0);
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Front"), 2);
  EXPECT_EQ(SortingLayer::GetLayerValueFromName("Nowhere"), 1);  // as "Default"
  SortingLayer::SetLayers({"UI"});
  EXPECT_EQ(SortingLayer::layers(), (std::vector<std::string>{"Default", "UI"}));
}

// ---- Drawing on demand, frame capture ----

TEST_F(RenderTest, FramesAreDrawnOnlyWhenAskedFor) {
  MakeMainCamera();
  eng().RunFrames(3);
  EXPECT_EQ(Graphics::framesDrawn(), 0);
  EXPECT_EQ(Graphics::lastFrame(), nullptr);
  EXPECT_TRUE(Graphics::ReadScreenRGB24().empty());
  EXPECT_FALSE(Graphics::WriteScreenPNG((dir / "none.png").string()));
  Graphics::RequestFrame();
  eng().RunFrames(3);
  EXPECT_EQ(Graphics::framesDrawn(), 1);
  EXPECT_EQ(Graphics::lastFrameNumber(), 4);
  Graphics::set_renderEveryFrame(true);
  eng().RunFrames(2);
  EXPECT_EQ(Graphics::framesDrawn(), 3);
  EXPECT_EQ(Graphics::lastFrameNumber(), Time::frameCount());
}

TEST_F(RenderTest, CaptureReadsTheTopRowOfTheScreenFirst) {
  SetScreen(4, 2);
  MakeMainCamera({0, 0, 1, 1});  // blue background
  // A red strip over the top row of the screen.
  Graphics::AddOverlay(0, [](Rasterizer& r) {
    std::vector<ScreenVertex> v = {{{0, 1}, {}, {255, 0, 0, 255}},
                                   {{4, 1}, {}, {255, 0, 0, 255}},
                                   {{4, 2}, {}, {255, 0, 0, 255}},
                                   {{0, 2}, {}, {255, 0, 0, 255}}};
    r.DrawScreenTriangles(v, {0, 1, 2, 0, 2, 3}, Material::Create(Shader::Find("Unlit/FillSolid")));
  });
  Graphics::RenderNow();
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = Graphics::ReadScreenRGB24(&w, &h);
  ASSERT_EQ(rgb.size(), 4u * 2 * 3);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3)), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>(rgb.end() - 3, rgb.end())), (std::vector<uint8_t>{0, 0, 255}));
  // The PNG stores the same top row first: decoded as a texture (bottom row first) the top row is y 1.
  std::string path = (dir / "shots" / "frame.png").string();
  ASSERT_TRUE(Graphics::WriteScreenPNG(path));
  EXPECT_FALSE(std::filesystem::exists(engine::ReplacementTemporary(path)));
  auto png = emberlyn::testing::ReadFile(path);
  Texture2D t;
  ASSERT_TRUE(t.LoadImage(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  EXPECT_EQ(t.GetPixel32(0, 1), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(t.GetPixel32(3, 0), (Color32{0, 0, 255, 255}));
}

TEST_F(RenderTest, ReadPixelsCopiesPartOfTheLastFrameIntoATexture) {
  SetScreen(4, 2);
  MakeMainCamera({0, 0, 1, 1});
  Texture2D t(3, 3);
  EXPECT_FALSE(t.ReadPixels(Rect(0, 0, 4, 2), 0, 0));  // nothing drawn yet
  Graphics::AddOverlay(0, [](Rasterizer& r) { r.target().SetPixel(3, 1, {255, 0, 0, 255}); });
  Graphics::RenderNow();
  // From (2, 0), 3 x 2 pixels: the third column lies outside the frame and is skipped.
  ASSERT_TRUE(t.ReadPixels(Rect(2, 0, 3, 2), 1, 1));
  EXPECT_EQ(t.GetPixel32(1, 1), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(t.GetPixel32(2, 2), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(t.GetPixel32(0, 0), (Color32{0, 0, 0, 0}));
}

TEST_F(RenderTest, ScreenSizeChangesResizeTheFrame) {
  MakeMainCamera();
  Graphics::RenderNow();
  EXPECT_EQ(Graphics::lastFrame()->width, 48);
  SetScreen(64, 20);
  Graphics::RenderNow();
  EXPECT_EQ(Graphics::lastFrame()->width, 64);
  EXPECT_EQ(Graphics::lastFrame()->height, 20);
  EXPECT_EQ(Graphics::lastFrame()->GetPixel(63, 19), kBg);
}

}  // namespace
}  // namespace enginetest
