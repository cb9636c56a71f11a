#pragma once
// The readable source of the atlas configuration ("<name>.atlas.json") and its conversion to the
// binary file the atlas manager reads ("<name>.bytes", format version 4).
//
//   {"saveCount": 1,
//    "atlases": [{"name": "hud_main", "id": 1, "shader": "Unlit/Transparent Colored MainAlpha",
//                 "coordinates": "Pixels" | "TexCoords", "pixelSize": 1, "canScale": false,
//                 "width": 256, "height": 256}],
//    "sprites": [{"name": "num_0", "atlas": "hud_main", "id": 1, "rect": [x, y, w, h],
//                 "inner": [x, y, w, h], "rotated": false, "padding": [left, right, top, bottom]}]}
//
// Pixel rectangles count y downward from the top of the image. "width" and "height" may be left out
// when the atlas's texture "<name>.png" lies in `folder`: they are read from it. Ids are optional
// (0: the atlas manager gives one). Everything else has the defaults of a new record.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace emberlyn::tools {

bool AtlasSourceToBytes(const nlohmann::json& source, const std::filesystem::path& folder, std::vector<uint8_t>& out,
                        std::string& why);

}  // namespace emberlyn::tools
