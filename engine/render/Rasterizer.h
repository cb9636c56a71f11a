#pragma once
// The software rasteriser: draws triangles into an RGBA frame image.
//
// Rules: pixel (x, y) is covered when its centre (x + 0.5, y + 0.5) lies inside the triangle (top-left
// fill rule on shared edges, so neighbouring triangles never draw a pixel twice); colours, texture
// coordinates and depth are interpolated affinely in screen space; textures are sampled bilinearly
// with clamped edges (texel centres at (i + 0.5) / size); the result is blended with straight alpha:
// out.rgb = src.rgb * a + dst.rgb * (1 - a), out.a = a + dst.a * (1 - a), in 8-bit steps. Triangles with
// a corner that is not a finite number draw nothing; far-off corners are clipped before rasterising.
//
// Placement of HUD meshes (shaders with ShaderPlacement::Hud): a vertex's position is its anchor in
// the world; the anchor is projected through the camera to a screen pixel, and the vertex lands at
//     anchor pixel + (uv2.x, uv2.y * _ReverseY)
// with uv2 in whole screen pixels (1 uv2 unit = 1 pixel; y up). _ReverseY defaults to 1. Anchors
// behind the camera's near plane draw nothing. HUD meshes draw without a depth test.
//
// Mesh placement (ShaderPlacement::Mesh): positions times the draw's matrix, through the camera's
// view and projection; triangles are clipped at the near plane, depth-tested (less) and written
// into the depth buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/math/Types.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Camera;

// An RGBA image with a depth buffer; rows bottom row first, (0, 0) is the bottom-left pixel.
struct FrameImage {
  int width = 0;
  int height = 0;
  std::vector<Color32> pixels;
  std::vector<float> depth;

  FrameImage() = default;
  FrameImage(int w, int h) { Resize(w, h); }
  void Resize(int w, int h);
  Color32 GetPixel(int x, int y) const;  // outside: (0, 0, 0, 0)
  void SetPixel(int x, int y, Color32 c);
  // RGB24 bytes, the top row of the screen first (how an image file stores it).
  std::vector<uint8_t> ReadRGB24() const;
  // PNG of the image, top row = top of the screen: RGB (withAlpha false) or RGBA.
  std::vector<uint8_t> EncodePNG(bool withAlpha = false) const;
  // Decodes a PNG (top row first) into the image; false when not a PNG.
  bool DecodePNG(const std::vector<uint8_t>& png);
  // Writes EncodePNG() to path through a temporary and a rename, synced; false with a message on
  // failure.
  bool WritePNG(const std::string& path, std::string* error = nullptr, bool withAlpha = false) const;
};

// A vertex of a screen-space draw: position in screen pixels (origin bottom-left).
struct ScreenVertex {
  Vector2 position;
  Vector2 uv;
  Color32 color{255, 255, 255, 255};
};

class Rasterizer {
 public:
  explicit Rasterizer(FrameImage& target) : target_(target) {}
  FrameImage& target() { return target_; }

  // Every pixel to the colour, depth to "far".
  void Clear(Color color);

  // A mesh with a material, seen by a camera (placement by the material's shader, see above).
  // Meshes whose shader is missing draw nothing.
  void DrawMesh(const Mesh& mesh, const Matrix4x4& matrix, const Material& material, const Camera& camera);

  // Triangles already in screen pixels (the canvas): indices name vertices, three per triangle; out
  // of range triangles are skipped. The material's shader gives the colour rule (its placement is
  // ignored); texture, when given, replaces the material's "_MainTex". A clip rectangle (screen
  // pixels) keeps only the pixels whose centres lie inside it. No depth test.
  void DrawScreenTriangles(const ScreenVertex* vertices, size_t vertexCount, const int* indices, size_t indexCount,
                           const Material* material, const Texture2D* texture = nullptr, const Rect* clip = nullptr);
  void DrawScreenTriangles(const std::vector<ScreenVertex>& vertices, const std::vector<int>& indices,
                           const Material* material, const Texture2D* texture = nullptr, const Rect* clip = nullptr) {
    DrawScreenTriangles(vertices.data(), vertices.size(), indices.data(), indices.size(), material, texture, clip);
  }

  // Counters since construction (tests and benchmarks): triangles rasterised, and pixels their
  // coverage reached (pixels that then failed the depth test included).
  size_t trianglesDrawn() const { return triangles_; }
  size_t pixelsShaded() const { return pixels_; }

 private:
  FrameImage& target_;
  size_t triangles_ = 0;
  size_t pixels_ = 0;
};

// Bilinear, clamped sample of a texture at (u, v) (v up); a missing or empty texture reads white.
Color SampleBilinear(const Texture2D* tex, Vector2 uv);

}  // namespace engine
