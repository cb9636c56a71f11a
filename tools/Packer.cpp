/*
 * Turns a source tree into content the player can load, one bundle for each folder that holds
 * packable files. PackContent first reads, checks and converts the sources, holding each folder's
 * result in memory as a PendingBundle, and only then writes the bundle files. The manifest comes
 * next because it records the length, hash and assets of the bundles, followed by the version
 * lists, the removal of stale bundles and gameversion.txt. The set of bundle names ties the two
 * source loops together, since Lua and asset folders share one output folder. Two read-only
 * helpers at the end tell whether a folder already holds packed content and at which version.
 */
#include "tools/Packer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleFormat.h"
#include "engine/assets/Template.h"
#include "engine/assets/Texture2D.h"
#include "engine/font/FontAsset.h"
#include "engine/render/MaterialAsset.h"
#include "binder/ScriptText.h"
#include "tools/AtlasSource.h"
#include "resources/Manifest.h"
#include "resources/PathUtils.h"
#include "resources/ResourceNames.h"
#include "resources/Utility.h"
#include "resources/Versions.h"
#include "engine/text/TextUtils.h"

namespace emberlyn::tools {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Scripts are listed under this path, not their source folder: Lua/Game/x.lua becomes
// Assets/LuaBytes/Game/x.lua.bytes.
constexpr const char* kLuaRoot = "Assets/LuaBytes";
constexpr const char* kManifestBundle = "manifest.content";

std::string Lower(std::string_view s) { return engine::AsciiLower(s); }

// The length test must come first: the sizes are unsigned, so the subtraction would wrap for a
// name shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Replaces whatever out held. An empty file is a success with no bytes, so a caller that needs
// content has to test for that itself, as the font branch does.
bool ReadAll(const fs::path& p, std::vector<uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test matters: buffered bytes may reach the disk only here, so a full disk
  // can first show up in the stream state now.
  o.close();
  return static_cast<bool>(o);
}

// Files below root, grouped by their folder relative to root ("" for root itself), sorted. What is
// neither a file nor a folder to walk goes to skipped, named relative to root's parent, with why.
std::map<std::string, std::vector<fs::path>> FilesByFolder(const fs::path& root, std::vector<std::string>& skipped) {
  // A sorted map with sorted file lists makes bundle and asset indices independent of the order in
  // which the file system lists entries. A missing root gives an empty map, so a source without
  // Assets/ is no error.
  std::map<std::string, std::vector<fs::path>> out;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Kept apart from ec, which the loop condition tests: failing to query one entry must not end
    // the walk.
    std::error_code kind;
    const bool link = it->is_symlink(kind);
    // This test follows links, so a link to a regular file is packed like the file itself; only
    // links to folders or to nothing are turned away below.
    if (!it->is_regular_file(kind)) {
      const std::string rel = it->path().lexically_relative(root.parent_path()).generic_string();
      if (link && it->is_directory(kind))
        skipped.push_back(rel + ": a link to a folder, not followed");
      else if (!it->is_directory(kind))
        skipped.push_back(rel + (link ? ": a link to no file" : ": not a regular file"));
      continue;
    }
    std::string folder = it->path().parent_path().lexically_relative(root).generic_string();
    // A file directly in root has the relative folder ".", which callers expect as the empty
    // string.
    if (folder == ".") folder.clear();
    out[folder].push_back(it->path());
  }
  for (auto& [k, v] : out) std::sort(v.begin(), v.end());
  return out;
}

// Only Lua/ and Assets/ are packed; everything else beside them is named, so that a folder spelt
// "lua" or "assets" is not left out in silence.
void TopLevelSkips(const fs::path& srcDir, std::vector<std::string>& skipped) {
  // Gathered separately so that only these entries are sorted before they join skipped; directory
  // order is unspecified.
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator(srcDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "Lua" || name == "Assets") continue;
    std::error_code kind;
    const bool dir = it->is_directory(kind);
    std::string why =
        dir ? "folder not packed: only Lua/ and Assets/ are" : "file not packed: only files under Lua/ and Assets/ are";
    if (Lower(name) == "lua" || Lower(name) == "assets")
      why += " (the names are case-sensitive: " + std::string(Lower(name) == "lua" ? "Lua" : "Assets") + "/)";
    found.push_back(name + (dir ? "/" : "") + ": " + why);
  }
  std::sort(found.begin(), found.end());
  skipped.insert(skipped.end(), found.begin(), found.end());
}

// The compile error of a script ("Lua/Game/x.lua:3: ..."), empty when it compiles.
std::string LuaSyntaxError(const std::vector<uint8_t>& bytes, const std::string& chunk) {
  lua_State* L = luaL_newstate();
  if (!L) return "cannot start Lua to check " + chunk;
  std::string why;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), ("@" + chunk).c_str()) != 0) {
    const char* m = lua_tostring(L, -1);
    // The message is copied into why before the state closes, because the text belongs to the Lua
    // state.
    why = m ? m : "syntax error in " + chunk;
  }
  lua_close(L);
  return why;
}

// Compares resolved paths, so links and ".." are taken into account even when inner does not exist
// yet. The same folder counts as inside, because its relative path is "."; a sibling gives a path
// starting with ".." and does not.
bool IsInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec);
  fs::path b = fs::weakly_canonical(outer, ec);
  auto rel = a.lexically_relative(b);
  return !rel.empty() && *rel.begin() != "..";
}

// One folder's bundle before it is written. The assets list is filled in step with the writer and
// later becomes the manifest's asset entries.
struct PendingBundle {
  std::string name;
  engine::bundle::Writer writer;
  std::vector<std::pair<std::string, std::string>> assets;  // (dir, asset file name)
  bool lua = false;
  std::string dir;  // dir of the scripts for Lua bundles
};

}  // namespace

// Different folders can give one key: "Game/UI" and "Game_UI" both become "lua_game_ui".
// PackContent refuses such a pair instead of merging them.
std::string LuaBundleKey(const std::string& folder) {
  if (folder.empty()) return "lua";
  std::string key = "lua_";
  for (char c : Lower(folder)) key.push_back(c == '/' ? '_' : c);
  return key;
}

// Accepts a name with or without its extension: "Main" and "Main.lua" both give "Main.lua.bytes".
std::string LuaAssetName(const std::string& scriptName) {
  std::string n = scriptName;
  if (!EndsWith(n, ".lua")) n += ".lua";
  return n + ".bytes";
}

PackResult PackContent(const std::string& src, const std::string& out, int version, const PackOptions& options) {
  PackResult result;
  // Returns a copy of result as it stands, so a failed pack still reports the files skipped and
  // packed up to that point.
  auto fail = [&](const std::string& why) {
    result.ok = false;
    result.error = why;
    return result;
  };
  fs::path srcDir(src);
  std::error_code ec;
  if (!fs::is_directory(srcDir, ec)) return fail("no source folder " + src);
  // Output inside the sources would be packed again by the next run.
  if (IsInside(out, srcDir)) return fail("the output folder " + out + " lies inside the source folder " + src);
  TopLevelSkips(srcDir, result.skipped);
  // The player starts at Lua/Main.lua: content without it would install and then fail to start.
  if (options.requireMain && !fs::is_regular_file(srcDir / "Lua" / "Main.lua", ec))
    return fail("no Lua/Main.lua: the player starts there (in " + src + ")");
  fs::path platformDir = fs::path(out) / options.platform;
  fs::create_directories(platformDir, ec);
  if (ec) return fail("cannot create " + platformDir.string() + ": " + ec.message());
  result.platformDir = platformDir.string();

  std::vector<PendingBundle> bundles;
  // Starting with the manifest's own name means a folder whose bundle would overwrite it is
  // refused as a duplicate.
  std::set<std::string> names{kManifestBundle};

  // Lua scripts.
  for (auto& [folder, files] : FilesByFolder(srcDir / "Lua", result.skipped)) {
    PendingBundle b;
    b.lua = true;
    b.name = LuaBundleKey(folder) + ".content";
    b.dir = folder.empty() ? std::string(kLuaRoot) : std::string(kLuaRoot) + "/" + folder;
    for (auto& f : files) {
      std::string file = f.filename().string();
      std::string rel = f.lexically_relative(srcDir).generic_string();
      if (!EndsWith(file, ".lua")) {
        result.skipped.push_back(rel + ": not a Lua script (only *.lua files under Lua/ are packed)");
        continue;
      }
      std::vector<uint8_t> bytes;
      if (!ReadAll(f, bytes)) return fail("cannot read " + f.string());
      // The player loads script text only; a compiled chunk would never run.
      if (lua::IsByteCode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return fail(rel + ": Lua byte code is refused (the player loads script text only)");
      if (options.checkLua) {
        if (std::string why = LuaSyntaxError(bytes, rel); !why.empty()) return fail("Lua syntax error: " + why);
      }
      result.packed.push_back(b.name + " <- " + rel);
      std::string asset = LuaAssetName(file);
      if (b.writer.Add(engine::AssetKind::Bytes, b.dir + "/" + asset, std::move(bytes)) < 0)
        return fail("name too long: " + f.string());
      b.assets.emplace_back(b.dir, asset);
    }
    // A folder with no scripts of its own, only other files, makes no bundle and does not claim a
    // name.
    if (b.assets.empty()) continue;
    if (!vorn::IsSafeResourceName(b.name)) return fail("folder name cannot be a bundle name: " + folder);
    if (!names.insert(b.name).second)
      return fail("two Lua folders give the bundle " + b.name + " (folder " + folder + ")");
    bundles.push_back(std::move(b));
  }

  // Other assets.
  for (auto& [folder, files] : FilesByFolder(srcDir / "Assets", result.skipped)) {
    PendingBundle b;
    b.dir = folder.empty() ? std::string("Assets") : "Assets/" + folder;
    b.name = *PathUtils::PathToBundleName(b.dir);
    for (auto& f : files) {
      std::string file = f.filename().string();
      std::vector<uint8_t> bytes;
      if (!ReadAll(f, bytes)) return fail("cannot read " + f.string());
      std::string asset = file;
      // A file that matches no branch below keeps these defaults and is stored unchanged as Bytes
      // under its own name. PNG and font file suffixes are matched in any case, the JSON source
      // suffixes exactly: "a.PNG" is a texture, but "a.Mat.json" stays plain bytes.
      engine::AssetKind kind = engine::AssetKind::Bytes;
      std::string type;
      // Gives a null value for broken JSON and for anything but an object, so callers need only
      // test is_null. A string "$type" is moved out of the object into type, which goes to the
      // writer beside the data instead of inside it.
      auto parseJson = [&]() -> json {
        auto j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return json();
        if (auto it = j.find("$type"); it != j.end() && it->is_string()) {
          type = it->get<std::string>();
          j.erase("$type");
        }
        return j;
      };
      if (EndsWith(Lower(file), ".png")) {
        // Decoding serves only as a check; the bundle stores the original PNG bytes.
        if (!engine::Texture2D::FromPNG(bytes)) return fail("not a PNG image: " + f.string());
        kind = engine::AssetKind::Texture;
      } else if (EndsWith(file, ".asset.json")) {
        json j = parseJson();
        if (j.is_null()) return fail("not a JSON object: " + f.string());
        std::string text = j.dump();
        bytes.assign(text.begin(), text.end());
        kind = engine::AssetKind::Data;
        // Drops only ".json", five characters: "hero.asset.json" is listed as "hero.asset".
        asset = file.substr(0, file.size() - 5);
      } else if (EndsWith(file, ".objtpl.json")) {
        json j = parseJson();
        engine::TemplateNode node;
        std::string why;
        if (j.is_null() || !engine::FromJson(j, node, &why)) return fail("bad template " + f.string() + ": " + why);
        // Written back from the parsed node, so the bundle holds the engine's own form of the
        // template, not the source text.
        std::string text = engine::ToJson(node).dump();
        bytes.assign(text.begin(), text.end());
        kind = engine::AssetKind::Template;
        asset = file.substr(0, file.size() - 5);
      } else if (EndsWith(file, ".font.json")) {
        // {"family": name} or {"file": font file beside this one, "face": index}
        json j = parseJson();
        if (j.is_null()) return fail("not a JSON object: " + f.string());
        // A non-empty family wins when both keys are given; an empty one falls through to "file".
        if (j.contains("family") && j["family"].is_string() && !j["family"].get<std::string>().empty()) {
          bytes = engine::FontAsset::EncodeFamily(j["family"].get<std::string>());
        } else if (j.contains("file") && j["file"].is_string()) {
          std::vector<uint8_t> fontFile;
          const fs::path rel(j["file"].get<std::string>());
          // The font file lies beside its source: no absolute paths, no way out of the folder.
          if (rel.empty() || rel.is_absolute() || rel.has_root_name() ||
              std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == ".."; }))
            return fail(f.string() + ": the font file must lie in the source's folder");
          // Subfolders are allowed: "sub/a.ttf" resolves below the source's folder, while
          // "sub/../a.ttf" is already refused for its ".." part.
          fs::path fp = f.parent_path() / rel;
          if (!ReadAll(fp, fontFile) || fontFile.empty())
            return fail(f.string() + ": cannot read the font file " + fp.string());
          // A missing or non-integer "face" means the first face, index 0.
          const int face = j.contains("face") && j["face"].is_number_integer() ? j["face"].get<int>() : 0;
          bytes = engine::FontAsset::EncodeEmbedded(fontFile, face);
        } else {
          return fail("a font source needs \"family\" or \"file\": " + f.string());
        }
        kind = engine::AssetKind::Font;
        // Drops all ten characters of ".font.json" and adds the new ending: "ui.font.json" becomes
        // "ui.font".
        asset = file.substr(0, file.size() - 10) + ".font";
      } else if (EndsWith(Lower(file), ".ttf") || EndsWith(Lower(file), ".otf") || EndsWith(Lower(file), ".ttc")) {
        // A font file under Assets/ becomes an asset here under its own name, even when a
        // .font.json source also embeds it.
        bytes = engine::FontAsset::EncodeEmbedded(bytes, 0);
        kind = engine::AssetKind::Font;
      } else if (EndsWith(file, ".mat.json")) {
        json j = parseJson();
        std::vector<std::string> textures;
        std::string why;
        if (j.is_null() || !engine::MaterialAsset::Validate(j, &textures, &why))
          return fail("bad material " + f.string() + ": " + why);
        // For a material in Assets/Mat, "Assets/Mat/a.png" passes if the file exists;
        // "Assets/Mat/sub/a.png" fails on the extra slash and "Assets/UI/a.png" on the prefix.
        // Either would live in another bundle.
        for (const std::string& t : textures) {
          // Material textures come from the material's own bundle.
          const std::string prefix = b.dir + "/";
          if (t.rfind(prefix, 0) != 0 || t.find('/', prefix.size()) != std::string::npos ||
              !fs::is_regular_file(f.parent_path() / t.substr(prefix.size())) || !EndsWith(Lower(t), ".png"))
            return fail("material " + f.string() + " names " + t + ", which is no PNG texture of its folder");
        }
        std::string text = j.dump();
        bytes.assign(text.begin(), text.end());
        kind = engine::AssetKind::Material;
        asset = file.substr(0, file.size() - 9) + ".mat";
      } else if (EndsWith(file, ".atlas.json")) {
        // Parsed directly, not through parseJson: the top level need not be an object, and a
        // "$type" key stays in the data. The result keeps the Bytes kind.
        auto j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        std::string why;
        std::vector<uint8_t> cfg;
        if (j.is_discarded() || !AtlasSourceToBytes(j, f.parent_path(), cfg, why))
          return fail("bad atlas source " + f.string() + ": " + (j.is_discarded() ? std::string("not JSON") : why));
        bytes = std::move(cfg);
        asset = file.substr(0, file.size() - 11) + ".bytes";
      } else if (EndsWith(file, ".scene.json")) {
        json j = parseJson();
        std::string why;
        auto scene = j.is_null() ? nullptr : engine::SceneAsset::FromJson(j, &why);
        if (!scene) return fail("bad scene " + f.string() + ": " + why);
        // As with templates, the validated scene is written out again, so the stored text comes
        // from the parsed object.
        std::string text = scene->ToJson().dump();
        bytes.assign(text.begin(), text.end());
        kind = engine::AssetKind::Scene;
        asset = file.substr(0, file.size() - 11) + ".scene";
      }
      // type is empty unless parseJson found a "$type". The bytes are moved away here, so nothing
      // below may use them.
      if (b.writer.Add(kind, b.dir + "/" + asset, std::move(bytes), type) < 0)
        return fail("name too long: " + f.string());
      b.assets.emplace_back(b.dir, asset);
      result.packed.push_back(b.name + " <- " + f.lexically_relative(srcDir).generic_string());
    }
    if (!vorn::IsSafeResourceName(b.name)) return fail("folder name cannot be a bundle name: " + folder);
    if (!names.insert(b.name).second) return fail("two folders give the bundle " + b.name);
    bundles.push_back(std::move(b));
  }

  // Bundle files and the manifest.
  vorn::Manifest manifest;
  std::map<std::string, int32_t> dirIndex;
  // Gives each distinct folder one index into manifest.dirs, adding it on first use: the first
  // folder gets 0, the next new one 1, and asking for the first again returns 0.
  auto dirOf = [&](const std::string& d) {
    auto it = dirIndex.find(d);
    if (it != dirIndex.end()) return it->second;
    int32_t i = static_cast<int32_t>(manifest.dirs.size());
    manifest.dirs.push_back(d);
    dirIndex[d] = i;
    return i;
  };
  // The position i is the bundle's id and also what asset and Lua entries refer to, so
  // manifest.bundles must be filled in this same order. Lua bundles come first because their loop
  // ran first.
  for (size_t i = 0; i < bundles.size(); ++i) {
    auto& b = bundles[i];
    // Only a bundle with a single asset has an unambiguous main asset.
    if (b.writer.size() == 1) b.writer.SetMainAsset(0);
    std::vector<uint8_t> bytes = b.writer.Build();
    if (!WriteAll(platformDir / b.name, bytes)) return fail("cannot write " + b.name);
    vorn::BundleRef ref;
    ref.name = b.name;
    ref.id = static_cast<int32_t>(i);
    // Length and hash are taken from the very buffer that was written, so they describe the file
    // on disk.
    ref.len = static_cast<int64_t>(bytes.size());
    ref.hash = vorn::Utility::GetCRC32Hash(bytes);
    manifest.bundles.push_back(ref);
    for (auto& [dir, asset] : b.assets) manifest.assets.push_back({asset, static_cast<int32_t>(i), dirOf(dir)});
    if (b.lua) manifest.luaBundles.push_back({static_cast<int32_t>(i), dirOf(b.dir)});
    result.bundles.push_back(b.name);
  }
  engine::bundle::Writer mw;
  std::string mtext = manifest.ToJson().dump();
  mw.Add(engine::AssetKind::Data, "Assets/Manifest.asset", std::vector<uint8_t>(mtext.begin(), mtext.end()),
         vorn::Manifest::kTypeName);
  mw.SetMainAsset(0);
  if (!WriteAll(platformDir / kManifestBundle, mw.Build())) return fail("cannot write the manifest bundle");
  // Put in front so that the manifest leads the list handed to BuildVersions. By now all listed
  // bundles have been written to platformDir.
  result.bundles.insert(result.bundles.begin(), kManifestBundle);

  if (!vorn::Versions::BuildVersions(platformDir.string(), result.bundles, version))
    return fail("cannot write ver and res");
  // Bundles of an earlier pack that this one no longer makes would be served but never listed.
  std::set<std::string> made(result.bundles.begin(), result.bundles.end());
  // Names are collected first and deleted afterwards, since removing entries during a directory
  // walk leaves it unspecified what the iterator still sees. Only regular .content files qualify,
  // so the version lists stay.
  std::vector<fs::path> stale;
  for (auto& e : fs::directory_iterator(platformDir, ec)) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && EndsWith(name, ".content") && !made.count(name)) stale.push_back(e.path());
  }
  for (auto& p : stale) {
    fs::remove(p, ec);
    result.removed.push_back(p.filename().string());
  }

  json app = {{"Name", options.appVersion}, {"ForceUpdate", false}, {"DownloadUrl", ""}};
  std::string appText = app.dump();
  // Goes to the output root, not the platform folder, unlike the files written before it.
  if (!WriteAll(fs::path(out) / "gameversion.txt", std::vector<uint8_t>(appText.begin(), appText.end())))
    return fail("cannot write gameversion.txt");
  result.ok = true;
  return result;
}

// The presence of the version file decides the answer; bundles are not opened. why is set only
// when the result is false.
bool IsPackedContent(const std::string& dir, std::string& why, const PackOptions& options) {
  std::error_code ec;
  const fs::path root(dir);
  if (fs::is_regular_file(root / options.platform / vorn::Versions::Filename, ec)) return true;
  // The platform folder itself given: its parent is the content.
  if (fs::is_regular_file(root / vorn::Versions::Filename, ec) &&
      root.lexically_normal().filename() == options.platform) {
    fs::path parent = root.lexically_normal().parent_path();
    // A bare platform folder name has no parent part, so the advice then names "." instead of an
    // empty path.
    why = dir + " is the " + options.platform + " folder inside packed content; give the folder above it: " +
          (parent.empty() ? std::string(".") : parent.string());
    return false;
  }
  why = dir + " is not packed content (no " + options.platform + "/" + vorn::Versions::Filename +
        "); make it with: emberlyn pack SRC " + dir;
  return false;
}

// Gives 0 when nothing has been packed yet, and a negative result from LoadVersion is raised to 0
// too, so callers never see a version below zero.
int PackedVersion(const std::string& out, const PackOptions& options) {
  fs::path ver = fs::path(out) / options.platform / vorn::Versions::Filename;
  std::error_code ec;
  if (!fs::is_regular_file(ver, ec)) return 0;
  return std::max(0, vorn::Versions::LoadVersion(ver.string()));
}

}  // namespace emberlyn::tools
