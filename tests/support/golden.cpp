#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef EMBERLYN_SOURCE_DIR
#define EMBERLYN_SOURCE_DIR "."
#endif
#ifndef EMBERLYN_BINARY_DIR
#define EMBERLYN_BINARY_DIR "."
#endif

namespace fs = std::filesystem;

namespace emberlyn::testing {
namespace {
// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

engine::FrameImage FromTexture(const engine::Texture2D& t) {
  engine::FrameImage img(t.width(), t.height());
  img.pixels = t.GetPixels32();
  return img;
}
}  // namespace

bool UpdatingGoldens() {
  const char* v = std::getenv("EMBERLYN_UPDATE_GOLDEN");
  // Unset, empty and exactly "0" mean off; any other value, even "false", turns rewriting on.
  return v && *v && std::string(v) != "0";
}

std::string GoldenSourcePath(const std::string& goldenPath) {
  return (fs::path(EMBERLYN_SOURCE_DIR) / goldenPath).string();
}

std::string GoldenActualPath(const std::string& goldenPath) {
  return (fs::path(EMBERLYN_BINARY_DIR) / "golden-actual" / goldenPath).string();
}

bool ExpectMatchesGolden(const engine::FrameImage& image, const std::string& goldenPath, int tolerance) {
  std::string src = GoldenSourcePath(goldenPath);
  if (UpdatingGoldens()) {
    std::string err;
    if (!image.WritePNG(src, &err, true)) {
      ADD_FAILURE() << "cannot rewrite golden " << goldenPath << ": " << err;
      return false;
    }
    std::printf("golden rewritten: %s\n", goldenPath.c_str());
    return true;
  }
  std::string actual = GoldenActualPath(goldenPath);
  engine::FrameImage golden;
  if (!fs::exists(src) || !golden.DecodePNG(ReadBytes(src))) {
    image.WritePNG(actual, nullptr, true);
    ADD_FAILURE() << "golden image " << goldenPath << " is missing or unreadable; the drawn image is at " << actual
                  << " (EMBERLYN_UPDATE_GOLDEN=1 writes it as the golden)";
    return false;
  }
  if (golden.width != image.width || golden.height != image.height) {
    image.WritePNG(actual, nullptr, true);
    ADD_FAILURE() << "golden " << goldenPath << " is " << golden.width << "x" << golden.height << ", drawn image is "
                  << image.width << "x" << image.height << " (written to " << actual << ")";
    return false;
  }
  size_t bad = 0;
  int worst = 0;
  int firstX = -1, firstY = -1;
  engine::FrameImage diff(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      engine::Color32 a = image.GetPixel(x, y), b = golden.GetPixel(x, y);
      int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      worst = std::max(worst, d);
      if (d > tolerance) {
        if (bad++ == 0) {
          firstX = x;
          firstY = y;
        }
        diff.SetPixel(x, y, {255, 0, 255, 255});
      } else {
        diff.SetPixel(x, y, {a.r, a.g, a.b, 64});
      }
    }
  if (bad == 0) return true;
  image.WritePNG(actual, nullptr, true);
  std::string diffPath = actual.substr(0, actual.size() - 4) + "-diff.png";
  diff.WritePNG(diffPath, nullptr, true);
  ADD_FAILURE() << "image differs from golden " << goldenPath << ": " << bad << " pixels beyond tolerance " << tolerance
                << " (worst channel difference " << worst << ", first at x=" << firstX << " y=" << firstY
                << " from the bottom); drawn image: " << actual << ", differences: " << diffPath;
  return false;
}

bool ExpectMatchesGolden(const engine::Texture2D& image, const std::string& goldenPath, int tolerance) {
  return ExpectMatchesGolden(FromTexture(image), goldenPath, tolerance);
}

}  // namespace emberlyn::testing
