#include "engine/render/Rasterizer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/files/ReplaceFile.h"
#include "engine/render/Camera.h"

namespace engine {

// ---- Frame image ----

void FrameImage::Resize(int w, int h) {
  // Negative sizes count as 0. Old contents are dropped even when the size stays the same, and
  // depth starts at infinity so that the first finite z drawn passes the depth test.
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
  // Row 0 is the bottom of the picture, so the rows are walked from the last to the first to give
  // the output its top row first.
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
    // The negative stride tells libpng that the rows run bottom-up, so the pixels can be passed
    // without a flipped copy. The RGB branch needs a positive stride because ReadRGB24 has already
    // turned the rows round.
    stride = -static_cast<png_int_32>(width * 4);  // bottom row first in memory
  } else {
    image.format = PNG_FORMAT_RGB;
    rgb = ReadRGB24();
    buffer = rgb.data();
    stride = static_cast<png_int_32>(width * 3);
  }
  png_alloc_size_t size = 0;
  // With no output memory, this call only reports the size needed; the second call writes, and the
  // result is then cut to the number of bytes reported.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, stride, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, stride, nullptr)) return {};
  out.resize(size);
  return out;
}

bool FrameImage::DecodePNG(const std::vector<uint8_t>& png) {
  Texture2D t;
  if (!t.LoadImage(png)) return false;
  // Reached only after a successful decode, so a failure leaves the image as it was. Resizing also
  // resets the depth buffer to match the new picture.
  Resize(t.width(), t.height());
  pixels = t.GetPixels32();
  return true;
}

bool FrameImage::WritePNG(const std::string& path, std::string* error, bool withAlpha) const {
  std::vector<uint8_t> png = EncodePNG(withAlpha);
  if (png.empty()) {
    if (error) *error = "nothing to write (empty image)";
    return false;
  }
  // A capture is kept as evidence of what was shown: on the disk once written.
  return ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                             Durability::kSynced, error);
}

// ---- Sampling ----

namespace {
struct Rgba {
  float r, g, b, a;
};

#define EMB_INLINE [[gnu::always_inline]] inline

// floor() without the library call, for the coordinate range textures use.
EMB_INLINE int FastFloor(float f) {
  // The conversion cuts towards zero, so a negative fraction comes out one too high and is
  // corrected: -0.25 gives 0, then -1, while -1.0 stays -1.
  int i = static_cast<int>(f);
  return i - (f < static_cast<float>(i));
}

EMB_INLINE Rgba Sample(const Texture2D* tex, float u, float v);

inline bool Usable(const Texture2D* t) { return t && t->width() > 0 && t->height() > 0 && !t->GetPixels32().empty(); }

EMB_INLINE Rgba SampleOrWhite(const Texture2D* tex, float u, float v) {
  return Usable(tex) ? Sample(tex, u, v) : Rgba{1, 1, 1, 1};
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
  // Resolved once per draw: which textures can be sampled, and whether the companion shares the
  // main texture's size (then one footprint serves both).
  bool mainOk = false, alphaOk = false, shareFootprint = false;
  Rgba tint{1, 1, 1, 1};
  bool depthTest = false;
  float farZ = std::numeric_limits<float>::infinity();
  // Clip, in pixel indices: inclusive x0..x1, y0..y1.
  int cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
};

// Points from the surface towards the light, as Shade brightens normals that agree with it. Unit
// length makes the dot product in Shade a cosine.
const Vector3 kLightDir = Vector3{-0.4f, 0.8f, -0.45f}.normalized();

// Interpolated values, in this order; the lit shader also needs the normal.
enum Attr { kZ, kU, kV, kR, kG, kB, kA, kNX, kNY, kNZ };
// The shorter count works because the normal comes last in Attr; a new value that other shaders
// need must go before kNX, and both counts must grow with it.
template <ShaderColour C>
constexpr int kAttrs = C == ShaderColour::Lit ? 10 : 7;

// The bilinear footprint of (u, v) in a w x h texture: four texel indices and 8-bit weights.
struct Footprint {
  size_t i00, i10, i01, i11;
  int wx, wy;
};
EMB_INLINE Footprint Locate(int w, int h, float u, float v) {
  float fx = std::clamp(u * w - 0.5f, -1.0f, static_cast<float>(w));
  float fy = std::clamp(v * h - 0.5f, -1.0f, static_cast<float>(h));
  int x0 = FastFloor(fx), y0 = FastFloor(fy);
  Footprint f;
  f.wx = static_cast<int>((fx - x0) * 256.0f + 0.5f);
  f.wy = static_cast<int>((fy - y0) * 256.0f + 0.5f);
  int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  x0 = std::clamp(x0, 0, w - 1);
  y0 = std::clamp(y0, 0, h - 1);
  f.i00 = static_cast<size_t>(y0) * w + x0;
  f.i10 = static_cast<size_t>(y0) * w + x1;
  f.i01 = static_cast<size_t>(y1) * w + x0;
  f.i11 = static_cast<size_t>(y1) * w + x1;
  return f;
}
// Two 8-bit channels per 32-bit lane pair: bits 0-7 and 16-23 (r, b) or, shifted, 8-15 and 24-31
// (g, a). Weights are 0..256; the sums stay below 65536 per lane, rounded to nearest.
EMB_INLINE uint32_t LerpLanes(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t iw = 256 - w;
  uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  return rb | (ga << 8);
}
EMB_INLINE uint32_t Packed(const Color32& c) {
  uint32_t v;
  std::memcpy(&v, &c, 4);
  return v;
}
EMB_INLINE Color32 BilinearAt(const Color32* px, const Footprint& f) {
  uint32_t top = LerpLanes(Packed(px[f.i01]), Packed(px[f.i11]), static_cast<uint32_t>(f.wx));
  uint32_t bottom = LerpLanes(Packed(px[f.i00]), Packed(px[f.i10]), static_cast<uint32_t>(f.wx));
  uint32_t v = LerpLanes(bottom, top, static_cast<uint32_t>(f.wy));
  Color32 c;
  std::memcpy(static_cast<void*>(&c), &v, 4);
  return c;
}
EMB_INLINE Rgba SampleAt(const Color32* px, const Footprint& f) {
  Color32 c = BilinearAt(px, f);
  constexpr float k = 1.0f / 255.0f;
  return {c.r * k, c.g * k, c.b * k, c.a * k};
}
EMB_INLINE float SampleRedAt(const Color32* px, const Footprint& f) {
  const int ix = 256 - f.wx, iy = 256 - f.wy;
  int v = (px[f.i00].r * ix + px[f.i10].r * f.wx) * iy + (px[f.i01].r * ix + px[f.i11].r * f.wx) * f.wy;
  return static_cast<float>(v) * (1.0f / (255.0f * 65536.0f));
}
EMB_INLINE Rgba Sample(const Texture2D* tex, float u, float v) {
  return SampleAt(tex->GetPixels32().data(), Locate(tex->width(), tex->height(), u, v));
}
// Colour of the main texture with the red channel of the companion as alpha.
EMB_INLINE Rgba SampleWithCompanion(const DrawState& s, float u, float v) {
  if (s.shareFootprint) {
    Footprint f = Locate(s.mainTex->width(), s.mainTex->height(), u, v);
    Rgba c = SampleAt(s.mainTex->GetPixels32().data(), f);
    c.a = SampleRedAt(s.alphaTex->GetPixels32().data(), f);
    return c;
  }
  Rgba c = s.mainOk ? Sample(s.mainTex, u, v) : Rgba{1, 1, 1, 1};
  c.a = s.alphaOk ? Sample(s.alphaTex, u, v).r : 1.0f;
  return c;
}
EMB_INLINE Rgba SampleMain(const DrawState& s, float u, float v) {
  return s.mainOk ? Sample(s.mainTex, u, v) : Rgba{1, 1, 1, 1};
}

template <ShaderColour C>
EMB_INLINE Rgba Shade(const DrawState& s, const float* q) {
  float tu = q[kU] * s.scale.x + s.offset.x, tv = q[kV] * s.scale.y + s.offset.y;
  const float r = q[kR], g = q[kG], b = q[kB], a = q[kA];
  if constexpr (C == ShaderColour::HudSprite) {
    // The keyword alone decides here: when it is on but the companion cannot be sampled, alpha
    // becomes 1 instead of the main texture's own. AtlasMainAlpha goes by the companion itself and
    // falls back to the main texture's alpha.
    Rgba t = s.mainAlpha ? SampleWithCompanion(s, tu, tv) : SampleMain(s, tu, tv);
    return {t.r * r, t.g * g, t.b * b, t.a * a};
  } else if constexpr (C == ShaderColour::HudFont) {
    // Only the texture's alpha matters, as glyph coverage; the colour comes from the vertices.
    float cover = s.mainOk ? Sample(s.mainTex, tu, tv).a : 1.0f;
    return {r, g, b, a * cover};
  } else if constexpr (C == ShaderColour::FillSolid) {
    return {r, g, b, a};
  } else if constexpr (C == ShaderColour::AtlasMainAlpha) {
    Rgba t = s.alphaOk ? SampleWithCompanion(s, tu, tv) : SampleMain(s, tu, tv);
    return {t.r * r, t.g * g, t.b * b, t.a * a};
  } else if constexpr (C == ShaderColour::Lit) {
    float nx = q[kNX], ny = q[kNY], nz = q[kNZ];
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Interpolation shortens normals, hence the division by the length at each pixel. A zero
    // normal, which DrawMesh supplies for meshes without normals, gets full light.
    float d = len > 1e-6f ? (nx * kLightDir.x + ny * kLightDir.y + nz * kLightDir.z) / len : 1.0f;
    // Surfaces turned away keep 0.35 and those facing the light reach 1.0; d = 0.5 gives 0.675.
    // Alpha is left unlit.
    float light = 0.35f + 0.65f * std::max(0.0f, d);
    return {s.tint.r * r * light, s.tint.g * g * light, s.tint.b * b * light, s.tint.a * a};
  } else {
    // Of the variants, this one and Lit apply the material's tint; the others take their colour
    // from vertices and textures alone.
    Rgba t = SampleMain(s, tu, tv);
    return {t.r * r * s.tint.r, t.g * g * s.tint.g, t.b * b * s.tint.b, t.a * a * s.tint.a};
  }
}

// Straight alpha: out = src * a + dst * (1 - a), in 8-bit fixed point (a in 0..255).
EMB_INLINE void Blend(Color32& dst, const Rgba& src) {
  if (!(src.a > 0)) return;
  const int a = src.a >= 1 ? 255 : static_cast<int>(src.a * 255.0f + 0.5f);
  if (a == 0) return;
  auto to8 = [](float v) { return v >= 1 ? 255 : (v > 0 ? static_cast<int>(v * 255.0f + 0.5f) : 0); };
  if (a == 255) {  // opaque: no mixing
    dst = Color32(static_cast<uint8_t>(to8(src.r)), static_cast<uint8_t>(to8(src.g)), static_cast<uint8_t>(to8(src.b)),
                  255);
    return;
  }
  const int ia = 255 - a;
  auto mix = [a, ia, &to8](float v, uint8_t d) {
    int t = to8(v) * a + d * ia + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);  // t / 255, rounded
  };
  dst.r = mix(src.r, dst.r);
  dst.g = mix(src.g, dst.g);
  dst.b = mix(src.b, dst.b);
  int av = a * 255 + dst.a * ia + 128;
  dst.a = static_cast<uint8_t>((av + (av >> 8)) >> 8);
}

// Decides who owns a pixel centre lying exactly on an edge. With the winding FillTriangle enforces
// and y up, an edge going down is a left edge and a level one going towards smaller x is a top
// edge. Two triangles on either side of a shared edge run along it in opposite directions, so just
// one of them claims the pixel.
inline bool TopLeft(float dx, float dy) { return dy < 0 || (dy == 0 && dx < 0); }

EMB_INLINE void Gather(const RVert& v, float* q) {
  const float all[10] = {v.z, v.u, v.v, v.r, v.g, v.b, v.a, v.nx, v.ny, v.nz};
  for (int i = 0; i < 10; ++i) q[i] = all[i];
}

// The edge test of a pixel centre: E(p) = ea * p.x + eb * p.y + ec, evaluated in this order so that
// every pixel gets the same answer whichever way its span was found. For a fixed row the answer is
// monotonic in x (each rounded step is), so a row's covered pixels are one run bounded by one
// threshold per slanted edge.
EMB_INLINE bool EdgePasses(float ea, float px, float byRow, float ec, bool tl) {
  const float e = ea * px + byRow + ec;
  return !(e < 0 || (e == 0 && !tl));
}

// Where the integer path reads its texels from, resolved once per draw.
enum class Fetch { White, Main, MainCompanion, Split, Cover };
// The vertex colour of a triangle: white everywhere, one colour, or interpolated.
enum class Tone { White, Flat, Varying };

// One texture in the form the spans read it.
struct TexView {
  const Color32* px = nullptr;
  int w = 0, h = 0;
};
EMB_INLINE TexView ViewOf(const Texture2D* t) { return {t->GetPixels32().data(), t->width(), t->height()}; }

// Fixed point with 32 fractional bits for texel coordinates along a span.
constexpr double kFixOne = 4294967296.0;
EMB_INLINE int64_t ToFixed(double v) {
  return static_cast<int64_t>(std::clamp(v, -268435456.0, 268435456.0) * kFixOne);  // +-2^28 texels
}
EMB_INLINE int64_t StepToFixed(double v) { return static_cast<int64_t>(std::clamp(v, -4096.0, 4096.0) * kFixOne); }
// The bilinear footprint of a texel-space point (fx = u * w - 0.5) in 32.32 fixed point: as Locate,
// with the weight rounded from the fraction the same way.
EMB_INLINE Footprint LocateFixed(int w, int h, int64_t fx, int64_t fy) {
  const int64_t one = int64_t{1} << 32;
  fx = std::clamp(fx, -one, static_cast<int64_t>(w) * one);
  fy = std::clamp(fy, -one, static_cast<int64_t>(h) * one);
  int x0 = static_cast<int>(fx >> 32), y0 = static_cast<int>(fy >> 32);
  Footprint f;
  f.wx = static_cast<int>(((static_cast<uint32_t>(fx) >> 23) + 1) >> 1);
  f.wy = static_cast<int>(((static_cast<uint32_t>(fy) >> 23) + 1) >> 1);
  int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  const size_t r0 = static_cast<size_t>(y0) * w, r1 = static_cast<size_t>(y1) * w;
  f.i00 = r0 + x0;
  f.i10 = r0 + x1;
  f.i01 = r1 + x0;
  f.i11 = r1 + x1;
  return f;
}
EMB_INLINE int RedSumAt(const Color32* px, const Footprint& f) {
  const int ix = 256 - f.wx, iy = 256 - f.wy;
  return (px[f.i00].r * ix + px[f.i10].r * f.wx) * iy + (px[f.i01].r * ix + px[f.i11].r * f.wx) * f.wy;
}

// Straight-alpha blend of an 8-bit source (a in 1..255) onto dst, as Blend.
EMB_INLINE void Blend8(Color32& dst, int r, int g, int b, int a) {
  if (a == 255) {
    dst = Color32(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255);
    return;
  }
  const int ia = 255 - a;
  auto mix = [a, ia](int v, uint8_t d) {
    int t = v * a + d * ia + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
  };
  dst.r = mix(r, dst.r);
  dst.g = mix(g, dst.g);
  dst.b = mix(b, dst.b);
  int av = a * 255 + dst.a * ia + 128;
  dst.a = static_cast<uint8_t>((av + (av >> 8)) >> 8);
}

// What the integer spans need from the draw.
struct IntDraw {
  Fetch fetch = Fetch::White;
  TexView main, alpha;
};

// Texel colour (8-bit rgb) and alpha in units of 1 / (255 * 65536).
struct Texel {
  int r, g, b;
  int64_t a;
};
constexpr int64_t kFullA = int64_t{255} << 16;

template <Fetch F>
EMB_INLINE Texel FetchAt(const IntDraw& d, int64_t fx, int64_t fy, int64_t ax, int64_t ay) {
  if constexpr (F == Fetch::White) {
    return {255, 255, 255, kFullA};
  } else if constexpr (F == Fetch::Main) {
    Color32 c = BilinearAt(d.main.px, LocateFixed(d.main.w, d.main.h, fx, fy));
    return {c.r, c.g, c.b, static_cast<int64_t>(c.a) << 16};
  } else if constexpr (F == Fetch::MainCompanion) {
    Footprint f = LocateFixed(d.main.w, d.main.h, fx, fy);
    Color32 c = BilinearAt(d.main.px, f);
    return {c.r, c.g, c.b, RedSumAt(d.alpha.px, f)};
  } else if constexpr (F == Fetch::Split) {
    Texel t{255, 255, 255, kFullA};
    if (d.main.px) {
      Color32 c = BilinearAt(d.main.px, LocateFixed(d.main.w, d.main.h, fx, fy));
      t.r = c.r;
      t.g = c.g;
      t.b = c.b;
    }
    if (d.alpha.px)
      t.a = static_cast<int64_t>(BilinearAt(d.alpha.px, LocateFixed(d.alpha.w, d.alpha.h, ax, ay)).r) << 16;
    return t;
  } else {
    Color32 c = BilinearAt(d.main.px, LocateFixed(d.main.w, d.main.h, fx, fy));
    return {255, 255, 255, static_cast<int64_t>(c.a) << 16};
  }
}

// round(t * v / (255 * 65536)) for an 8-bit texel t and a colour v in units of 1 / (255 * 65536).
EMB_INLINE int Modulate(int t, int64_t v) {
  return static_cast<int>(((static_cast<uint64_t>(t) * static_cast<uint64_t>(v) + 255u * 32768u) >> 16) / 255u);
}
// round(A * V / (255 * 2^32)) for alphas in units of 1 / (255 * 65536).
EMB_INLINE int ModulateAlpha(int64_t a, int64_t v) {
  return static_cast<int>(((static_cast<uint64_t>(a) * static_cast<uint64_t>(v) + (uint64_t{255} << 31)) >> 32) / 255u);
}

// One span of the integer path: texel coordinates and colours stepped in fixed point, texels and
// blend in 8-bit steps.
template <Fetch F, Tone T>
void IntSpan(Color32* row, int xs, int xe, const IntDraw& d, int64_t fx, int64_t fy, int64_t dfx, int64_t dfy,
             int64_t ax, int64_t ay, int64_t dax, int64_t day, const int64_t* col, const int64_t* dcol) {
  int64_t c[4] = {col[0], col[1], col[2], col[3]};
  for (int x = xs; x <= xe; ++x) {
    const Texel t = FetchAt<F>(d, fx, fy, ax, ay);
    fx += dfx;
    fy += dfy;
    if constexpr (F == Fetch::Split) {
      ax += dax;
      ay += day;
    }
    int r, g, b, a;
    if constexpr (T == Tone::White) {
      r = t.r;
      g = t.g;
      b = t.b;
      a = static_cast<int>((t.a + 32768) >> 16);
    } else {
      int64_t v[4] = {c[0], c[1], c[2], c[3]};
      if constexpr (T == Tone::Varying) {
        for (int k = 0; k < 4; ++k) {
          v[k] = std::clamp<int64_t>(c[k], 0, kFullA);
          c[k] += dcol[k];
        }
      }
      r = Modulate(t.r, v[0]);
      g = Modulate(t.g, v[1]);
      b = Modulate(t.b, v[2]);
      a = ModulateAlpha(t.a, v[3]);
    }
    if (a > 0) Blend8(row[x], r, g, b, a);
  }
}

// The integer path's spans of one triangle, chosen by fetch and tone.
struct SpanPlanes {
  const float* qa;
  const float* qb;
  const float* qc;
};

template <Fetch F>
void IntSpanFor(Tone tone, Color32* row, int xs, int xe, float py, const DrawState& s, const IntDraw& d,
                const SpanPlanes& p) {
  const float px = xs + 0.5f;
  // The first pixel's texel coordinates exactly as the float path computes them.
  const float u = p.qa[kU] * px + p.qb[kU] * py + p.qc[kU];
  const float v = p.qa[kV] * px + p.qb[kV] * py + p.qc[kV];
  const float tu = u * s.scale.x + s.offset.x, tv = v * s.scale.y + s.offset.y;
  const double du = static_cast<double>(p.qa[kU]) * s.scale.x, dv = static_cast<double>(p.qa[kV]) * s.scale.y;
  int64_t fx = 0, fy = 0, dfx = 0, dfy = 0, ax = 0, ay = 0, dax = 0, day = 0;
  if (d.main.px) {
    fx = ToFixed(tu * d.main.w - 0.5f);
    fy = ToFixed(tv * d.main.h - 0.5f);
    dfx = StepToFixed(du * d.main.w);
    dfy = StepToFixed(dv * d.main.h);
  }
  if (F == Fetch::Split && d.alpha.px) {
    ax = ToFixed(tu * d.alpha.w - 0.5f);
    ay = ToFixed(tv * d.alpha.h - 0.5f);
    dax = StepToFixed(du * d.alpha.w);
    day = StepToFixed(dv * d.alpha.h);
  }
  int64_t col[4] = {}, dcol[4] = {};
  if (tone != Tone::White) {
    constexpr double k = 255.0 * 65536.0;
    for (int c = 0; c < 4; ++c) {
      const float q = p.qa[kR + c] * px + p.qb[kR + c] * py + p.qc[kR + c];
      col[c] = static_cast<int64_t>(std::clamp(static_cast<double>(q), -2.0, 3.0) * k + 0.5);
      dcol[c] = tone == Tone::Varying
                    ? static_cast<int64_t>(std::clamp(static_cast<double>(p.qa[kR + c]), -2.0, 2.0) * k)
                    : 0;
    }
    if (tone == Tone::Flat)
      for (auto& c : col) c = std::clamp<int64_t>(c, 0, kFullA);
  }
  switch (tone) {
    case Tone::White:
      IntSpan<F, Tone::White>(row, xs, xe, d, fx, fy, dfx, dfy, ax, ay, dax, day, col, dcol);
      break;
    case Tone::Flat:
      IntSpan<F, Tone::Flat>(row, xs, xe, d, fx, fy, dfx, dfy, ax, ay, dax, day, col, dcol);
      break;
    case Tone::Varying:
      IntSpan<F, Tone::Varying>(row, xs, xe, d, fx, fy, dfx, dfy, ax, ay, dax, day, col, dcol);
      break;
  }
}

// Which draws take the integer path, and how they read their textures; false: the float path.
bool IntegerDraw(const DrawState& s, IntDraw& d) {
  if (s.depthTest) return false;
  auto main = [&](Fetch withTexture) {
    if (!s.mainOk) return Fetch::White;
    d.main = ViewOf(s.mainTex);
    return withTexture;
  };
  auto companion = [&]() {
    if (s.shareFootprint) {
      d.main = ViewOf(s.mainTex);
      d.alpha = ViewOf(s.alphaTex);
      return Fetch::MainCompanion;
    }
    if (s.mainOk) d.main = ViewOf(s.mainTex);
    if (s.alphaOk) d.alpha = ViewOf(s.alphaTex);
    return Fetch::Split;
  };
  switch (s.colour) {
    case ShaderColour::HudSprite:
      d.fetch = s.mainAlpha ? companion() : main(Fetch::Main);
      return true;
    case ShaderColour::AtlasMainAlpha:
      d.fetch = s.alphaOk ? companion() : main(Fetch::Main);
      return true;
    case ShaderColour::HudFont:
      d.fetch = main(Fetch::Cover);
      return true;
    case ShaderColour::FillSolid:
      d.fetch = Fetch::White;
      return true;
    case ShaderColour::UIDefault:
      if (s.tint.r != 1 || s.tint.g != 1 || s.tint.b != 1 || s.tint.a != 1) return false;
      d.fetch = main(Fetch::Main);
      return true;
    case ShaderColour::Lit:
      return false;
  }
  return false;
}

template <ShaderColour C>
size_t FillTriangle(FrameImage& img, const DrawState& s, RVert v0, RVert v1, RVert v2) {
  constexpr int K = kAttrs<C>;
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
  if (!(fx0 <= s.cx1 && fy0 <= s.cy1 && fx1 >= s.cx0 && fy1 >= s.cy0)) return 0;
  // Clamped as floats first: far-off vertices must not overflow the conversion.
  int x0 = static_cast<int>(std::max(static_cast<float>(s.cx0), fx0));
  int x1 = static_cast<int>(std::min(static_cast<float>(s.cx1), fx1));
  int y0 = static_cast<int>(std::max(static_cast<float>(s.cy0), fy0));
  int y1 = static_cast<int>(std::min(static_cast<float>(s.cy1), fy1));
  if (x0 > x1 || y0 > y1) return 0;

  // Edge i is opposite vertex i: E_i(p) >= 0 inside; E_i / area is vertex i's weight.
  const RVert* V[3] = {&v0, &v1, &v2};
  float ea[3], eb[3], ec[3], inva[3];
  bool tl[3];
  for (int i = 0; i < 3; ++i) {
    const RVert& a = *V[(i + 1) % 3];
    const RVert& b = *V[(i + 2) % 3];
    // E(p) = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) = ea * p.x + eb * p.y + ec
    ea[i] = -(b.y - a.y);
    eb[i] = b.x - a.x;
    ec[i] = (b.y - a.y) * a.x - (b.x - a.x) * a.y;
    tl[i] = TopLeft(b.x - a.x, b.y - a.y);
    inva[i] = ea[i] != 0 ? 1.0f / ea[i] : 0.0f;
  }
  // Each value as a plane over the screen: q(p) = qa * p.x + qb * p.y + qc.
  const float inv = 1.0f / area;
  float q0[10], q1[10], q2[10];
  Gather(v0, q0);
  Gather(v1, q1);
  Gather(v2, q2);
  float qa[K], qb[K], qc[K];
  for (int k = 0; k < K; ++k) {
    qa[k] = (q0[k] * ea[0] + q1[k] * ea[1] + q2[k] * ea[2]) * inv;
    qb[k] = (q0[k] * eb[0] + q1[k] * eb[1] + q2[k] * eb[2]) * inv;
    qc[k] = (q0[k] * ec[0] + q1[k] * ec[1] + q2[k] * ec[2]) * inv;
  }
  IntDraw idraw;
  const bool integer = IntegerDraw(s, idraw);
  Tone tone = Tone::Varying;
  if (integer) {
    bool flat = true, white = true;
    for (int k = kR; k <= kA; ++k) {
      flat = flat && q0[k] == q1[k] && q0[k] == q2[k];
      white = white && q0[k] == 1.0f;
    }
    tone = flat ? (white ? Tone::White : Tone::Flat) : Tone::Varying;
  }
  const SpanPlanes planes{qa, qb, qc};

  size_t shaded = 0;
  for (int y = y0; y <= y1; ++y) {
    const float py = y + 0.5f;
    // The run of covered pixels: for each slanted edge the first (or last) pixel that passes, found
    // from an estimate (which may be off by a pixel either way) and settled with the exact test of
    // that edge alone.
    int xs = x0, xe = x1;
    for (int i = 0; i < 3 && xs <= xe; ++i) {
      const float byRow = eb[i] * py;
      auto pass = [&](int x) { return EdgePasses(ea[i], x + 0.5f, byRow, ec[i], tl[i]); };
      if (ea[i] > 0) {
        const float est = std::ceil(-(byRow + ec[i]) * inva[i] - 0.5f);
        int x = static_cast<int>(std::clamp(est, static_cast<float>(xs), static_cast<float>(xe)));
        if (pass(x)) {
          while (x > xs && pass(x - 1)) --x;
        } else {
          while (x <= xe && !pass(x)) ++x;
        }
        xs = x;
      } else if (ea[i] < 0) {
        const float est = std::floor(-(byRow + ec[i]) * inva[i] - 0.5f);
        int x = static_cast<int>(std::clamp(est, static_cast<float>(xs), static_cast<float>(xe)));
        if (pass(x)) {
          while (x < xe && pass(x + 1)) ++x;
        } else {
          while (x >= xs && !pass(x)) --x;
        }
        xe = x;
      } else if (!pass(xs)) {
        xe = xs - 1;
      }
    }
    if (xs > xe) continue;
    Color32* row = img.pixels.data() + static_cast<size_t>(y) * img.width;
    shaded += static_cast<size_t>(xe - xs + 1);
    if constexpr (C != ShaderColour::Lit) {
      if (integer) {
        switch (idraw.fetch) {
          case Fetch::White:
            IntSpanFor<Fetch::White>(tone, row, xs, xe, py, s, idraw, planes);
            break;
          case Fetch::Main:
            IntSpanFor<Fetch::Main>(tone, row, xs, xe, py, s, idraw, planes);
            break;
          case Fetch::MainCompanion:
            IntSpanFor<Fetch::MainCompanion>(tone, row, xs, xe, py, s, idraw, planes);
            break;
          case Fetch::Split:
            IntSpanFor<Fetch::Split>(tone, row, xs, xe, py, s, idraw, planes);
            break;
          case Fetch::Cover:
            IntSpanFor<Fetch::Cover>(tone, row, xs, xe, py, s, idraw, planes);
            break;
        }
        continue;
      }
    }
    float* drow = img.depth.data() + static_cast<size_t>(y) * img.width;
    float q[K];
    const float px = xs + 0.5f;
    for (int k = 0; k < K; ++k) q[k] = qa[k] * px + qb[k] * py + qc[k];
    for (int x = xs; x <= xe; ++x) {
      if (x > xs)
        for (int k = 0; k < K; ++k) q[k] += qa[k];
      if (s.depthTest) {
        if (!(q[kZ] < drow[x]) || q[kZ] > s.farZ) continue;
        drow[x] = q[kZ];
      }
      Blend(row[x], Shade<C>(s, q));
    }
  }
  return shaded;
}

size_t FillOne(FrameImage& img, const DrawState& s, const RVert& a, const RVert& b, const RVert& c) {
  switch (s.colour) {
    case ShaderColour::HudSprite:
      return FillTriangle<ShaderColour::HudSprite>(img, s, a, b, c);
    case ShaderColour::HudFont:
      return FillTriangle<ShaderColour::HudFont>(img, s, a, b, c);
    case ShaderColour::FillSolid:
      return FillTriangle<ShaderColour::FillSolid>(img, s, a, b, c);
    case ShaderColour::AtlasMainAlpha:
      return FillTriangle<ShaderColour::AtlasMainAlpha>(img, s, a, b, c);
    case ShaderColour::Lit:
      return FillTriangle<ShaderColour::Lit>(img, s, a, b, c);
    case ShaderColour::UIDefault:
      return FillTriangle<ShaderColour::UIDefault>(img, s, a, b, c);
  }
  return 0;
}

// Screen coordinates beyond this many pixels are clipped away before rasterising, so that the edge
// equations stay within float range. Values are affine in screen space, so clipping keeps them.
constexpr float kGuard = 1 << 20;

RVert LerpR(const RVert& a, const RVert& b, float t) {
  auto L = [t](float x, float y) { return x + (y - x) * t; };
  return {L(a.x, b.x), L(a.y, b.y), L(a.z, b.z), L(a.u, b.u),   L(a.v, b.v),   L(a.r, b.r),
          L(a.g, b.g), L(a.b, b.b), L(a.a, b.a), L(a.nx, b.nx), L(a.ny, b.ny), L(a.nz, b.nz)};
}

// Triangles with a corner that is not a finite number are skipped.
size_t Fill(FrameImage& img, const DrawState& s, const RVert& a, const RVert& b, const RVert& c) {
  const RVert* in[3] = {&a, &b, &c};
  bool inside = true;
  for (const RVert* v : in) {
    if (!std::isfinite(v->x) || !std::isfinite(v->y)) return 0;
    inside = inside && std::fabs(v->x) <= kGuard && std::fabs(v->y) <= kGuard;
  }
  if (inside) return FillOne(img, s, a, b, c);
  // Clip against the four sides of the guard band (at most 7 corners come out).
  RVert poly[2][8];
  int n = 3;
  for (int i = 0; i < 3; ++i) poly[0][i] = *in[i];
  int cur = 0;
  for (int side = 0; side < 4 && n >= 3; ++side) {
    auto dist = [side](const RVert& v) {
      switch (side) {
        case 0:
          return kGuard + v.x;
        case 1:
          return kGuard - v.x;
        case 2:
          return kGuard + v.y;
        default:
          return kGuard - v.y;
      }
    };
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const RVert& p = poly[cur][i];
      const RVert& q = poly[cur][(i + 1) % n];
      float dp = dist(p), dq = dist(q);
      if (dp >= 0) poly[1 - cur][m++] = p;
      if ((dp >= 0) != (dq >= 0) && m < 8) poly[1 - cur][m++] = LerpR(p, q, dp / (dp - dq));
    }
    cur = 1 - cur;
    n = m;
  }
  size_t shaded = 0;
  for (int i = 1; i + 1 < n; ++i) shaded += FillOne(img, s, poly[cur][0], poly[cur][i], poly[cur][i + 1]);
  return shaded;
}

// Sets the clip to the whole image but leaves the texture flags unset; ResolveTextures has to
// follow, once the caller has had the chance to replace mainTex.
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

void ResolveTextures(DrawState& s) {
  s.mainOk = Usable(s.mainTex);
  s.alphaOk = Usable(s.alphaTex);
  s.shareFootprint =
      s.mainOk && s.alphaOk && s.mainTex->width() == s.alphaTex->width() && s.mainTex->height() == s.alphaTex->height();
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
  // Divides by p.z, so callers pass only points at or beyond the near plane.
  Vector2 Project(Vector3 p) const { return {cx + p.x / p.z * sx, cy + p.y / p.z * sy}; }
};

View ViewFor(const Camera& cam, const Matrix4x4& matrix) {
  View v;
  v.toCamera = cam.worldToCameraMatrix() * matrix;
  float t = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad);
  float w = static_cast<float>(cam.pixelWidth()), h = static_cast<float>(cam.pixelHeight());
  // With a 90 degree field of view, t = 1: an 800 x 600 view with aspect 4 / 3 gives sx = sy =
  // 300, and a point with y / z = 1 lands at 300 + 300 = 600, the top edge.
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

// Works in camera space, before the division by z, where values still run linearly along the edge.
// The screen position is left for toScreen to fill in.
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
  // A null or empty texture gives opaque white, which leaves a colour multiplied by it unchanged.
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
  ResolveTextures(s);
  View view = ViewFor(camera, matrix);

  if (sh->placement() == ShaderPlacement::Hud) {
    float reverseY = material.GetFloat("_ReverseY", 1.0f);
    // Scratch kept between draws: a frame of HUD meshes allocates nothing.
    static thread_local std::vector<RVert> rv;
    static thread_local std::vector<uint8_t> ok;
    rv.resize(verts.size());
    ok.resize(verts.size());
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
  static thread_local std::vector<CVert> cv;
  cv.resize(verts.size());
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
  // A texture given by the caller replaces the material's, and must do so before the flags are
  // resolved.
  if (texture) s.mainTex = texture;
  ResolveTextures(s);
  if (clip) {
    // A pixel belongs to the clip if its centre is at or past the minimum and before the maximum.
    // Edges at 10.5 and 20.5 keep pixels 10 to 19, so two clips sharing an edge do not both draw
    // the pixels along it.
    s.cx0 = std::max(s.cx0, static_cast<int>(std::ceil(clip->xMin() - 0.5f)));
    s.cy0 = std::max(s.cy0, static_cast<int>(std::ceil(clip->yMin() - 0.5f)));
    s.cx1 = std::min(s.cx1, static_cast<int>(std::ceil(clip->xMax() - 0.5f)) - 1);
    s.cy1 = std::min(s.cy1, static_cast<int>(std::ceil(clip->yMax() - 0.5f)) - 1);
    if (s.cx0 > s.cx1 || s.cy0 > s.cy1) return;
  }
  auto conv = [](const ScreenVertex& v) {
    // Starting from zero leaves depth and normal at 0: depth is not tested on this path, and a Lit
    // material shows at full light.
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
    // A bad index drops its own triangle and the rest are still drawn. One or two indices left
    // over at the end are ignored by the loop.
    if (bad(a) || bad(b) || bad(c)) continue;
    pixels_ += Fill(target_, s, conv(vertices[a]), conv(vertices[b]), conv(vertices[c]));
    ++triangles_;
  }
}

}  // namespace engine
