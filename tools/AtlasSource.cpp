/*
 * Turns a parsed JSON description of atlases and sprites into the binary configuration, by filling
 * a CAtlasMng and serializing it. Atlases are read before sprites, because each sprite looks up
 * its atlas by name to get the atlas id and the texture size for the bounds check. The first
 * problem found ends the conversion with false and a reason in `why`. `out` is assigned only at
 * the very end, so a failed conversion leaves it as it was.
 */
#include "tools/AtlasSource.h"

#include <fstream>
#include <iterator>
#include <set>

#include "atlas/CAtlasMng.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "serialize/CSerialize.h"

namespace emberlyn::tools {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Leaves r untouched unless v is a list of exactly four numbers.
bool Rect4(const json& v, engine::Rect& r) {
  if (!v.is_array() || v.size() != 4) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  r = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
  return true;
}

// Decodes the whole image to learn its size; w and h change only on success.
bool PngSize(const fs::path& p, int& w, int& h) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto t = engine::Texture2D::FromPNG(bytes);
  if (!t) return false;
  w = t->width();
  h = t->height();
  return true;
}

}  // namespace

namespace {
bool Convert(const json& src, const fs::path& folder, std::vector<uint8_t>& out, std::string& why);
}

bool AtlasSourceToBytes(const json& src, const fs::path& folder, std::vector<uint8_t>& out, std::string& why) {
  // json's value() throws when a key is present with an unsuitable type, such as "width": "256".
  // Catching it here turns that into an ordinary failure, so Convert need not check every optional
  // field by hand.
  try {
    return Convert(src, folder, out, why);
  } catch (const json::exception& e) {
    why = std::string("a value of the wrong type: ") + e.what();
    return false;
  }
}

namespace {
bool Convert(const json& src, const fs::path& folder, std::vector<uint8_t>& out, std::string& why) {
  // Returns false so that a check can record its reason and leave in one statement.
  auto fail = [&](std::string text) {
    why = std::move(text);
    return false;
  };
  if (!src.is_object()) return fail("an atlas source is a JSON object");
  CAtlasMng cfg;
  cfg.m_nFileVersion = src.value("saveCount", 1);
  if (!src.contains("atlases") || !src["atlases"].is_array()) return fail("\"atlases\" must be a list");
  for (const json& a : src["atlases"]) {
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || a["name"].get<std::string>().empty())
      return fail("every atlas needs a \"name\"");
    auto rec = std::make_shared<UITexAtlas>();
    const std::string name = a["name"];
    rec->m_szAtlasName = name;
    rec->m_szTexName = a.value("texture", name);
    rec->m_nAtlasID = a.value("id", 0);
    rec->m_szShaderName = a.value("shader", std::string());
    // A shader may be left out, but a named one has to be known to the engine while the conversion
    // runs.
    if (!rec->m_szShaderName.empty() && !engine::Shader::Find(rec->m_szShaderName))
      return fail("atlas " + name + ": no shader named \"" + rec->m_szShaderName + "\"");
    const std::string coords = a.value("coordinates", std::string("Pixels"));
    if (coords != "Pixels" && coords != "TexCoords")
      return fail("atlas " + name + ": coordinates are \"Pixels\" or \"TexCoords\"");
    rec->m_Coordinates = coords == "Pixels" ? UITexAtlas::Coordinates::Pixels : UITexAtlas::Coordinates::TexCoords;
    rec->m_PixelSize = a.value("pixelSize", 1);
    rec->m_bCanLOD = a.value("canScale", false);
    int w = a.value("width", 0), h = a.value("height", 0);
    // If either size is missing or not positive, both are taken from the image: a width of 256
    // without a height is replaced too.
    if ((w <= 0 || h <= 0) && !PngSize(folder / (name + ".png"), w, h))
      return fail("atlas " + name + ": no \"width\"/\"height\" and no readable " + name + ".png beside the source");
    rec->m_nTexWidth = w;
    rec->m_nTexHeight = h;
    // Checked before the insert because insert_or_assign would silently replace the earlier atlas.
    if (cfg.m_TexAtlas.contains(name)) return fail("atlas " + name + " is listed twice");
    cfg.m_TexAtlas.insert_or_assign(name, rec);
  }
  if (!src.contains("sprites") || !src["sprites"].is_array()) return fail("\"sprites\" must be a list");
  for (const json& s : src["sprites"]) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty())
      return fail("every sprite needs a \"name\"");
    const std::string name = s["name"];
    auto rec = std::make_shared<UISpriteInfo>();
    rec->name = name;
    rec->m_szAtlasName = s.value("atlas", std::string());
    auto atlas = cfg.m_TexAtlas.find(rec->m_szAtlasName);
    if (atlas == cfg.m_TexAtlas.end()) return fail("sprite " + name + ": unknown atlas \"" + rec->m_szAtlasName + "\"");
    if (!s.contains("rect") || !Rect4(s["rect"], rec->outer))
      return fail("sprite " + name + ": \"rect\" is [x, y, w, h]");
    // Without an "inner" entry the inner rectangle equals the outer one.
    rec->inner = rec->outer;
    if (s.contains("inner") && !Rect4(s["inner"], rec->inner)) return fail("sprite " + name + ": bad \"inner\"");
    const UITexAtlas& at = *atlas->second;
    // Bounds are tested in pixels only: in a texture 256 wide, a rect starting at x = 200 with
    // width 64 ends at 264 and is refused.
    if (at.m_Coordinates == UITexAtlas::Coordinates::Pixels &&
        (rec->outer.xMin() < 0 || rec->outer.yMin() < 0 || rec->outer.xMax() > at.m_nTexWidth ||
         rec->outer.yMax() > at.m_nTexHeight))
      return fail("sprite " + name + ": rect lies outside its atlas texture");
    rec->rotated = s.value("rotated", false);
    if (s.contains("padding")) {
      // The Rect is just a carrier for four numbers here: x, y, width and height hold left, right,
      // top and bottom.
      engine::Rect p;
      if (!Rect4(s["padding"], p)) return fail("sprite " + name + ": \"padding\" is [left, right, top, bottom]");
      rec->paddingLeft = p.x;
      rec->paddingRight = p.y;
      rec->paddingTop = p.width;
      rec->paddingBottom = p.height;
    }
    rec->m_nNameID = s.value("id", 0);
    // Copied from the atlas record, so the source cannot give a sprite an id that disagrees with
    // its atlas.
    rec->m_nAtlasID = at.m_nAtlasID;
    if (cfg.m_AllSprite.contains(name)) return fail("sprite " + name + " is listed twice");
    cfg.m_AllSprite.insert_or_assign(name, rec);
  }
  CSerialize ar(SerializeType::write);
  cfg.Serialize(ar);
  auto buf = ar.GetBuffer();
  // Only the first GetBufferSize() bytes are taken, not whatever length the buffer itself has.
  out.assign(buf.begin(), buf.begin() + ar.GetBufferSize());
  return true;
}
}  // namespace

}  // namespace emberlyn::tools
