#pragma once
// The content packer: turns a source folder into bundles, the manifest bundle, the version list
// "ver" and the container "res", laid out as the content host serves them:
//   OUT/gameversion.txt                 {"Name": app version, "ForceUpdate": false, "DownloadUrl": ""}
//   OUT/AndroidRelease/ver, res, every bundle file
// Source layout:
//   SRC/Lua/**.lua        one Lua bundle per folder; a script is stored as "<name>.lua.bytes"
//                         under "Assets/LuaBytes/<folder>"; bundle "lua.content" for the root,
//                         "lua_<folder lower-cased, / -> _>.content" for the others
//   SRC/Assets/**         one bundle per folder, named after "Assets/<folder>" (lower case,
//                         "/" -> "_", ".content"); by file name:
//                           *.png         texture
//                           *.asset.json  data object "<name>.asset" (class in the "$type" key)
//                           *.objtpl.json template "<name>.objtpl" (node tree; class in "$type")
//                           *.scene.json  scene "<name>.scene" (scene name <name>)
//                           *.font.json   font "<name>.font": {"family": installed family} or
//                                         {"file": font file beside it, "face": index} (embedded)
//                           *.ttf *.otf *.ttc  font, embedded, name unchanged
//                           *.mat.json    material "<name>.mat" (textures: PNGs of the same folder)
//                           *.atlas.json  atlas configuration "<name>.bytes" (tools/AtlasSource.h)
//                           anything else bytes, name unchanged
//   the manifest goes to "manifest.content" as "Assets/Manifest.asset".
#include <string>
#include <vector>

namespace emberlyn::tools {

struct PackOptions {
  std::string appVersion = "1.0.0";
  std::string platform = "AndroidRelease";
  bool checkLua = true;  // refuse scripts that do not compile (tests of the script host turn it off)
  // Refuse sources without Lua/Main.lua, where the player starts (`emberlyn pack` does; parts of
  // content packed for tests need not start).
  bool requireMain = false;
};

struct PackResult {
  bool ok = false;
  std::string error;
  std::string platformDir;           // OUT/AndroidRelease
  std::vector<std::string> bundles;  // file names, in "ver" order after "res"
  // What went where ("bundle <- source path, relative to SRC"), what was left out and why, and the
  // bundles of an earlier pack in OUT that this one no longer makes (removed).
  std::vector<std::string> packed;
  std::vector<std::string> skipped;
  std::vector<std::string> removed;
};

// Fails on a Lua script that does not compile (with file and line), when OUT lies inside SRC and,
// with requireMain, without Lua/Main.lua. Everything in SRC left out is in skipped, with why.
PackResult PackContent(const std::string& src, const std::string& out, int version, const PackOptions& options = {});
// Whether dir is content `emberlyn pack` made (it holds <platform>/ver). False with a message that
// starts with dir and says what to give instead.
bool IsPackedContent(const std::string& dir, std::string& why, const PackOptions& options = {});
// The version of the content already in OUT (0 when there is none).
int PackedVersion(const std::string& out, const PackOptions& options = {});

// Lua packaging rules (the Lua host reads scripts back by these).
std::string LuaBundleKey(const std::string& folder);      // "" -> "lua", "UI/Common" -> "lua_ui_common"
std::string LuaAssetName(const std::string& scriptName);  // "Main.lua" -> "Main.lua.bytes", "a" -> "a.lua.bytes"

}  // namespace emberlyn::tools
