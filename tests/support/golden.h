#pragma once
// Golden images: a test compares what it drew with a PNG kept beside the test.
//
//   ExpectMatchesGolden(frame, "tests/engine/golden/quad_hudsprite.png", 2);
//
// Paths are relative to the source tree. Every channel (RGBA) of every pixel must be within the
// tolerance, and the sizes must match. On a mismatch the test fails and the drawn image is written
// to <build>/golden-actual/<same path> (with a "-diff" image beside it) so it can be looked at.
// With EMBERLYN_UPDATE_GOLDEN=1 in the environment the golden is rewritten instead (and the check
// passes): EMBERLYN_UPDATE_GOLDEN=1 ctest --test-dir build -R '[Gg]olden'
#include <string>

#include "engine/assets/Texture2D.h"
#include "engine/render/Rasterizer.h"

namespace emberlyn::testing {

// True when the image matches; adds a test failure otherwise.
bool ExpectMatchesGolden(const engine::FrameImage& image, const std::string& goldenPath, int tolerance = 2);
bool ExpectMatchesGolden(const engine::Texture2D& image, const std::string& goldenPath, int tolerance = 2);

// Where a golden lives on disk, and where a mismatching image is written.
std::string GoldenSourcePath(const std::string& goldenPath);
std::string GoldenActualPath(const std::string& goldenPath);
bool UpdatingGoldens();

}  // namespace emberlyn::testing
