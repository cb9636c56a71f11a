#include "engine/render/Rasterizer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/render/Camera.h"

namespace engine {

// ---- Frame image ----

void FrameImage::Resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  size_t n = static_cast<size_t>(width) * height;
  pixels.assign(n, Color32{0, 0, 0, 0});
  depth.assign(n, std::numeric_limits<float>::infinity());
}

Color32 FrameImage::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  return pixels[static_cast<size_t>(y) * width + x];
}

void FrameImage::SetPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<size_t>(y) * width + x] = c;
}

std::vector<uint8_t> FrameImage::ReadRGB24() const {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  uint8_t* o = out.data();
  for (int row = height - 1; row >= 0; --row) {
    const Color32* p = pixels.data() + static_cast<size_t>(row) * width;
    for (int x = 0; x < width; ++x) {
      *o++ = p[x].r;
      *o++ = p[x].g;
      *o++ = p[x].b;
    }
  }
  return out;
}

std::vector<uint8_t> FrameImage::EncodePNG(bool withAlpha) const {
  if (width <= 0 || height <= 0) return {};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  std::vector<uint8_t> rgb;
  const void* buffer;
  png_int_32 stride;
  if (withAlpha) {
    image.format = PNG_FORMAT_RGBA;
    buffer = pixels.data();
    stride = -static_cast<png_int_32>(width * 4);  // bottom row first in memory
  } else {
    image.format = PNG_FORMAT_RGB;
    rgb = ReadRGB24();
    buffer = rgb.data();
    stride = static_cast<png_int_32>(width * 3);
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, stride, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, stride, nullptr)) return {};
  out.resize(size);
  return out;
}

bool FrameImage::DecodePNG(const std::vector<uint8_t>& png) {
  Texture2D t;
  if (!t.LoadImage(png)) return false;
  Resize(t.width(), t.height());
  pixels = t.GetPixels32();
  return true;
}

bool FrameImage::WritePNG(const std::string& path, std::string* error, bool withAlpha) const {
  auto fail = [&](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  std::vector<uint8_t> png = EncodePNG(withAlpha);
  if (png.empty()) return fail("nothing to write (empty image)");
  std::filesystem::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return fail("cannot write " + tmp);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    f.flush();
    if (!f) {
      std::filesystem::remove(tmp, ec);
      return fail("cannot write " + tmp);
    }
  }
  std::filesystem::rename(tmp, p, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return fail("cannot rename " + tmp + " to " + path);
  }
  return true;
}

// ---- Sampling ----

namespace {
struct Rgba {
  float r, g, b, a;
};

inline Rgba Sample(const Texture2D* tex, float u, float v) {
  int w = tex->width(), h = tex->height();
  const Color32* px = tex->GetPixels32().data();
  float fx = u * w - 0.5f, fy = v * h - 0.5f;
  float x0f = std::floor(fx), y0f = std::floor(fy);
  float tx = fx - x0f, ty = fy - y0f;
  int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
  int x1 = std::clamp(x0 + 1, 0, w - 1), y1 = std::clamp(y0 + 1, 0, h - 1);
  x0 = std::clamp(x0, 0, w - 1);
  y0 = std::clamp(y0, 0, h - 1);
  const Color32& c00 = px[static_cast<size_t>(y0) * w + x0];
  const Color32& c10 = px[static_cast<size_t>(y0) * w + x1];
  const Color32& c01 = px[static_cast<size_t>(y1) * w + x0];
  const Color32& c11 = px[static_cast<size_t>(y1) * w + x1];
  float w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
  constexpr float k = 1.0f / 255.0f;
  return {(c00.r * w00 + c10.r * w10 + c01.r * w01 + c11.r * w11) * k,
          (c00.g * w00 + c10.g * w10 + c01.g * w01 + c11.g * w11) * k,
          (c00.b * w00 + c10.b * w10 + c01.b * w01 + c11.b * w11) * k,
          (c00.a * w00 + c10.a * w10 + c01.a * w01 + c11.a * w11) * k};
}

inline bool Usable(const Texture2D* t) { return t && t->width() > 0 && t->height() > 0 && !t->GetPixels32().empty(); }

inline Rgba SampleOrWhite(const Texture2D* tex, float u, float v) {
  return Usable(tex) ? Sample(tex, u, v) : Rgba{1, 1, 1, 1};
}

inline uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// A vertex after placement: screen pixels, depth, and the values interpolated across the triangle.
struct RVert {
  float x, y, z;
  float u, v;
  float r, g, b, a;
  float nx, ny, nz;
};

// What a draw's pixels need from its material, resolved once per draw.
struct DrawState {
  ShaderColour colour = ShaderColour::UIDefault;
  const Texture2D* mainTex = nullptr;
  const Texture2D* alphaTex = nullptr;
  Vector2 offset{0, 0}, scale{1, 1};
  bool mainAlpha = false;
  Rgba tint{1, 1, 1, 1};
  bool depthTest = false;
  float farZ = std::numeric_limits<float>::infinity();
  // Clip, in pixel indices: inclusive x0..x1, y0..y1.
  int cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
};

const Vector3 kLightDir = Vector3{-0.4f, 0.8f, -0.45f}.normalized();

template <ShaderColour C>
inline Rgba Shade(const DrawState& s, float u, float v, float r, float g, float b, float a, float nx, float ny,
                  float nz) {
  float tu = u * s.scale.x + s.offset.x, tv = v * s.scale.y + s.offset.y;
  if constexpr (C == ShaderColour::HudSprite) {
    Rgba t = SampleOrWhite(s.mainTex, tu, tv);
    float alpha = s.mainAlpha ? SampleOrWhite(s.alphaTex, tu, tv).r : t.a;
    return {t.r * r, t.g * g, t.b * b, alpha * a};
  } else if constexpr (C == ShaderColour::HudFont) {
    float cover = Usable(s.mainTex) ? Sample(s.mainTex, tu, tv).a : 1.0f;
    return {r, g, b, a * cover};
  } else if constexpr (C == ShaderColour::FillSolid) {
    return {r, g, b, a};
  } else if constexpr (C == ShaderColour::AtlasMainAlpha) {
    Rgba t = SampleOrWhite(s.mainTex, tu, tv);
    float alpha = Usable(s.alphaTex) ? Sample(s.alphaTex, tu, tv).r : t.a;
    return {t.r * r, t.g * g, t.b * b, alpha * a};
  } else if constexpr (C == ShaderColour::Lit) {
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    float d = len > 1e-6f ? (nx * kLightDir.x + ny * kLightDir.y + nz * kLightDir.z) / len : 1.0f;
    float light = 0.35f + 0.65f * std::max(0.0f, d);
    return {s.tint.r * r * light, s.tint.g * g * light, s.tint.b * b * light, s.tint.a * a};
  } else {
    Rgba t = SampleOrWhite(s.mainTex, tu, tv);
    return {t.r * r * s.tint.r, t.g * g * s.tint.g, t.b * b * s.tint.b, t.a * a * s.tint.a};
  }
}

inline void Blend(Color32& dst, const Rgba& src) {
  float a = std::clamp(src.a, 0.0f, 1.0f);
  if (a <= 0) return;
  constexpr float k = 1.0f / 255.0f;
  float ia = 1 - a;
  dst.r = ToByte(std::clamp(src.r, 0.0f, 1.0f) * a + dst.r * k * ia);
  dst.g = ToByte(std::clamp(src.g, 0.0f, 1.0f) * a + dst.g * k * ia);
  dst.b = ToByte(std::clamp(src.b, 0.0f, 1.0f) * a + dst.b * k * ia);
  dst.a = ToByte(a + dst.a * k * ia);
}

inline bool TopLeft(float dx, float dy) { return dy < 0 || (dy == 0 && dx < 0); }

template <ShaderColour C>
size_t FillTriangle(FrameImage& img, const DrawState& s, RVert v0, RVert v1, RVert v2) {
  float area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
  if (!(std::fabs(area) > 0)) return 0;  // degenerate (also NaN)
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  float minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
  float minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
  // Pixels whose centres may be covered.
  float fx0 = std::ceil(minX - 0.5f), fx1 = std::floor(maxX - 0.5f);
  float fy0 = std::ceil(minY - 0.5f), fy1 = std::floor(maxY - 0.5f);
  if (fx0 > s.cx1 || fy0 > s.cy1 || fx1 < s.cx0 || fy1 < s.cy0) return 0;
  int x0 = std::max(s.cx0, static_cast<int>(fx0)), x1 = std::min(s.cx1, static_cast<int>(fx1));
  int y0 = std::max(s.cy0, static_cast<int>(fy0)), y1 = std::min(s.cy1, static_cast<int>(fy1));
  if (x0 > x1 || y0 > y1) return 0;

  // Edge i is opposite vertex i: E_i(p) >= 0 inside.
  const RVert* V[3] = {&v0, &v1, &v2};
  float ea[3], eb[3], ec[3];
  bool tl[3];
  for (int i = 0; i < 3; ++i) {
    const RVert& a = *V[(i + 1) % 3];
    const RVert& b = *V[(i + 2) % 3];
    // E(p) = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) = ea * p.x + eb * p.y + ec
    ea[i] = -(b.y - a.y);
    eb[i] = b.x - a.x;
    ec[i] = (b.y - a.y) * a.x - (b.x - a.x) * a.y;
    tl[i] = TopLeft(b.x - a.x, b.y - a.y);
  }
  float inv = 1.0f / area;
  size_t shaded = 0;
  for (int y = y0; y <= y1; ++y) {
    float py = y + 0.5f;
    float px0 = x0 + 0.5f;
    float e[3];
    for (int i = 0; i < 3; ++i) e[i] = ea[i] * px0 + eb[i] * py + ec[i];
    Color32* row = img.pixels.data() + static_cast<size_t>(y) * img.width;
    float* drow = img.depth.data() + static_cast<size_t>(y) * img.width;
    for (int x = x0; x <= x1; ++x, e[0] += ea[0], e[1] += ea[1], e[2] += ea[2]) {
      if (e[0] < 0 || e[1] < 0 || e[2] < 0) continue;
      if ((e[0] == 0 && !tl[0]) || (e[1] == 0 && !tl[1]) || (e[2] == 0 && !tl[2])) continue;
      float b0 = e[0] * inv, b1 = e[1] * inv, b2 = e[2] * inv;
      if (s.depthTest) {
        float z = v0.z * b0 + v1.z * b1 + v2.z * b2;
        if (!(z < drow[x]) || z > s.farZ) continue;
        drow[x] = z;
      }
      Rgba c = Shade<C>(s, v0.u * b0 + v1.u * b1 + v2.u * b2, v0.v * b0 + v1.v * b1 + v2.v * b2,
                        v0.r * b0 + v1.r * b1 + v2.r * b2, v0.g * b0 + v1.g * b1 + v2.g * b2,
                        v0.b * b0 + v1.b * b1 + v2.b * b2, v0.a * b0 + v1.a * b1 + v2.a * b2,
                        v0.nx * b0 + v1.nx * b1 + v2.nx * b2, v0.ny * b0 + v1.ny * b1 + v2.ny * b2,
                        v0.nz * b0 + v1.nz * b1 + v2.nz * b2);
      Blend(row[x], c);
      ++shaded;
    }
  }
  return shaded;
}

size_t Fill(FrameImage& img, const DrawState& s, const RVert& a, const RVert& b, const RVert& c) {
  switch (s.colour) {
    case ShaderColour::HudSprite: return FillTriangle<ShaderColour::HudSprite>(img, s, a, b, c);
    case ShaderColour::HudFont: return FillTriangle<ShaderColour::HudFont>(img, s, a, b, c);
    case ShaderColour::FillSolid: return FillTriangle<ShaderColour::FillSolid>(img, s, a, b, c);
    case ShaderColour::AtlasMainAlpha: return FillTriangle<ShaderColour::AtlasMainAlpha>(img, s, a, b, c);
    case ShaderColour::Lit: return FillTriangle<ShaderColour::Lit>(img, s, a, b, c);
    case ShaderColour::UIDefault: return FillTriangle<ShaderColour::UIDefault>(img, s, a, b, c);
  }
  return 0;
}

DrawState StateFor(const Material& m, const FrameImage& img) {
  DrawState s;
  Shader* sh = m.shader();
  s.colour = sh ? sh->colour() : ShaderColour::UIDefault;
  s.mainTex = m.mainTexture();
  s.alphaTex = m.GetTexture("_MainAlpha");
  s.offset = m.mainTextureOffset();
  s.scale = m.mainTextureScale();
  s.mainAlpha = m.IsKeywordEnabled("MAIN_ALPHA_ON");
  Color t = m.color();
  s.tint = {t.r, t.g, t.b, t.a};
  s.cx0 = 0;
  s.cy0 = 0;
  s.cx1 = img.width - 1;
  s.cy1 = img.height - 1;
  return s;
}

inline void SetColour(RVert& v, Color32 c) {
  constexpr float k = 1.0f / 255.0f;
  v.r = c.r * k;
  v.g = c.g * k;
  v.b = c.b * k;
  v.a = c.a * k;
}

// Projection of a camera, resolved once per draw.
struct View {
  Matrix4x4 toCamera;  // object -> camera space
  float sx, sy;        // pixels per unit of x / z and y / z
  float cx, cy;        // screen centre
  float nearZ, farZ;
  Vector2 Project(Vector3 p) const { return {cx + p.x / p.z * sx, cy + p.y / p.z * sy}; }
};

View ViewFor(const Camera& cam, const Matrix4x4& matrix) {
  View v;
  v.toCamera = cam.worldToCameraMatrix() * matrix;
  float t = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad);
  float w = static_cast<float>(cam.pixelWidth()), h = static_cast<float>(cam.pixelHeight());
  v.sx = w * 0.5f / (t * cam.aspect());
  v.sy = h * 0.5f / t;
  v.cx = w * 0.5f;
  v.cy = h * 0.5f;
  v.nearZ = cam.nearClipPlane;
  v.farZ = cam.farClipPlane;
  return v;
}

// Camera-space vertex before projection (mesh placement).
struct CVert {
  Vector3 p;
  RVert attr;  // u, v, colour, normal (x, y, z unused)
};

CVert LerpC(const CVert& a, const CVert& b, float t) {
  CVert o;
  o.p = a.p + (b.p - a.p) * t;
  auto L = [t](float x, float y) { return x + (y - x) * t; };
  o.attr.u = L(a.attr.u, b.attr.u);
  o.attr.v = L(a.attr.v, b.attr.v);
  o.attr.r = L(a.attr.r, b.attr.r);
  o.attr.g = L(a.attr.g, b.attr.g);
  o.attr.b = L(a.attr.b, b.attr.b);
  o.attr.a = L(a.attr.a, b.attr.a);
  o.attr.nx = L(a.attr.nx, b.attr.nx);
  o.attr.ny = L(a.attr.ny, b.attr.ny);
  o.attr.nz = L(a.attr.nz, b.attr.nz);
  return o;
}
}  // namespace

Color SampleBilinear(const Texture2D* tex, Vector2 uv) {
  Rgba c = SampleOrWhite(tex, uv.x, uv.y);
  return {c.r, c.g, c.b, c.a};
}

// ---- Rasterizer ----

void Rasterizer::Clear(Color color) {
  Color32 c = color;
  std::fill(target_.pixels.begin(), target_.pixels.end(), c);
  std::fill(target_.depth.begin(), target_.depth.end(), std::numeric_limits<float>::infinity());
}

void Rasterizer::DrawMesh(const Mesh& mesh, const Matrix4x4& matrix, const Material& material, const Camera& camera) {
  Shader* sh = material.shader();
  if (!sh || target_.width <= 0 || target_.height <= 0) return;
  const auto& verts = mesh.vertices();
  const auto& tris = mesh.triangles();
  if (verts.empty() || tris.size() < 3) return;
  const auto& uv = mesh.uv();
  const auto& uv2 = mesh.uv2();
  const auto& col = mesh.colors32();
  const auto& nrm = mesh.normals();
  bool hasUv = uv.size() == verts.size(), hasUv2 = uv2.size() == verts.size();
  bool hasCol = col.size() == verts.size(), hasN = nrm.size() == verts.size();
  DrawState s = StateFor(material, target_);
  View view = ViewFor(camera, matrix);

  if (sh->placement() == ShaderPlacement::Hud) {
    float reverseY = material.GetFloat("_ReverseY", 1.0f);
    std::vector<RVert> rv(verts.size());
    std::vector<uint8_t> ok(verts.size());
    for (size_t i = 0; i < verts.size(); ++i) {
      Vector3 p = view.toCamera.MultiplyPoint3x4(verts[i]);
      ok[i] = p.z >= view.nearZ;
      RVert& r = rv[i];
      Vector2 sp = ok[i] ? view.Project(p) : Vector2{};
      Vector2 off = hasUv2 ? uv2[i] : Vector2{};
      r.x = sp.x + off.x;
      r.y = sp.y + off.y * reverseY;
      r.z = p.z;
      r.u = hasUv ? uv[i].x : 0;
      r.v = hasUv ? uv[i].y : 0;
      SetColour(r, hasCol ? col[i] : Color32{255, 255, 255, 255});
      r.nx = r.ny = r.nz = 0;
    }
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      int a = tris[t], b = tris[t + 1], c = tris[t + 2];
      if (!ok[a] || !ok[b] || !ok[c]) continue;
      pixels_ += Fill(target_, s, rv[a], rv[b], rv[c]);
      ++triangles_;
    }
    return;
  }

  // Mesh placement: camera space, clip at the near plane, project, depth-test.
  s.depthTest = true;
  s.farZ = view.farZ;
  std::vector<CVert> cv(verts.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    CVert& c = cv[i];
    c.p = view.toCamera.MultiplyPoint3x4(verts[i]);
    c.attr.u = hasUv ? uv[i].x : 0;
    c.attr.v = hasUv ? uv[i].y : 0;
    SetColour(c.attr, hasCol ? col[i] : Color32{255, 255, 255, 255});
    Vector3 n = hasN ? matrix.MultiplyVector(nrm[i]) : Vector3{};
    c.attr.nx = n.x;
    c.attr.ny = n.y;
    c.attr.nz = n.z;
  }
  auto toScreen = [&](const CVert& c) {
    RVert r = c.attr;
    Vector2 sp = view.Project(c.p);
    r.x = sp.x;
    r.y = sp.y;
    r.z = c.p.z;
    return r;
  };
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    const CVert* in[3] = {&cv[tris[t]], &cv[tris[t + 1]], &cv[tris[t + 2]]};
    CVert poly[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      const CVert& a = *in[i];
      const CVert& b = *in[(i + 1) % 3];
      bool ain = a.p.z >= view.nearZ, bin = b.p.z >= view.nearZ;
      if (ain) poly[n++] = a;
      if (ain != bin) poly[n++] = LerpC(a, b, (view.nearZ - a.p.z) / (b.p.z - a.p.z));
    }
    if (n < 3) continue;
    RVert r0 = toScreen(poly[0]);
    for (int i = 1; i + 1 < n; ++i) {
      pixels_ += Fill(target_, s, r0, toScreen(poly[i]), toScreen(poly[i + 1]));
      ++triangles_;
    }
  }
}

void Rasterizer::DrawScreenTriangles(const ScreenVertex* vertices, size_t vertexCount, const int* indices,
                                     size_t indexCount, const Material* material, const Texture2D* texture,
                                     const Rect* clip) {
  if (!vertices || !indices || target_.width <= 0 || target_.height <= 0) return;
  DrawState s;
  if (material) {
    s = StateFor(*material, target_);
    if (!material->shader()) return;
  } else {
    s.colour = ShaderColour::UIDefault;
    s.cx1 = target_.width - 1;
    s.cy1 = target_.height - 1;
  }
  if (texture) s.mainTex = texture;
  if (clip) {
    s.cx0 = std::max(s.cx0, static_cast<int>(std::ceil(clip->xMin() - 0.5f)));
    s.cy0 = std::max(s.cy0, static_cast<int>(std::ceil(clip->yMin() - 0.5f)));
    s.cx1 = std::min(s.cx1, static_cast<int>(std::ceil(clip->xMax() - 0.5f)) - 1);
    s.cy1 = std::min(s.cy1, static_cast<int>(std::ceil(clip->yMax() - 0.5f)) - 1);
    if (s.cx0 > s.cx1 || s.cy0 > s.cy1) return;
  }
  auto conv = [](const ScreenVertex& v) {
    RVert r{};
    r.x = v.position.x;
    r.y = v.position.y;
    r.u = v.uv.x;
    r.v = v.uv.y;
    SetColour(r, v.color);
    return r;
  };
  for (size_t t = 0; t + 2 < indexCount; t += 3) {
    int a = indices[t], b = indices[t + 1], c = indices[t + 2];
    auto bad = [vertexCount](int i) { return i < 0 || static_cast<size_t>(i) >= vertexCount; };
    if (bad(a) || bad(b) || bad(c)) continue;
    pixels_ += Fill(target_, s, conv(vertices[a]), conv(vertices[b]), conv(vertices[c]));
    ++triangles_;
  }
}

}  // namespace engine
