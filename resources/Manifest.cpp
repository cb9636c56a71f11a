/*
 * Turns the manifest into JSON and back, and checks the indices in it. FromAsset takes the JSON of
 * a loaded data object through FromJson, then keeps that object so that alive() can follow it.
 * FromJson accepts or rejects by field type and int32 range only. Whether an index points at an
 * existing entry is left to CheckIndices, which the caller has to run on the finished manifest.
 */
#include "resources/Manifest.h"

namespace vorn {
namespace {

using json = nlohmann::json;

// Reads through int64 so that 2147483648 fails the range test instead of wrapping to a negative
// index. On false, out is unchanged.
bool Int32(const json& j, const char* key, int32_t& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;  // missing fields keep their defaults
  if (!it->is_number_integer()) return false;
  int64_t v = it->get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool Str(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Appends to out, so entries before a bad one stay there after a false return; FromJson then drops
// the whole manifest.
bool Strings(const json& j, const char* key, std::vector<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) return false;
  for (auto& e : *it) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

}  // namespace

nlohmann::json Manifest::ToJson() const {
  json j;
  j["activeVariants"] = activeVariants;
  j["dirs"] = dirs;
  // Set before the loop so that an empty list is written as [] and the key is still present.
  j["assets"] = json::array();
  for (auto& a : assets) j["assets"].push_back({{"name", a.name}, {"bundle", a.bundle}, {"dir", a.dir}});
  j["bundles"] = json::array();
  for (auto& b : bundles)
    j["bundles"].push_back({{"name", b.name}, {"id", b.id}, {"deps", b.deps}, {"len", b.len}, {"hash", b.hash}});
  j["luaBundles"] = json::array();
  for (auto& l : luaBundles) j["luaBundles"].push_back({{"bundleId", l.bundleId}, {"dirId", l.dirId}});
  return j;
}

std::optional<Manifest> Manifest::FromJson(const nlohmann::json& j, std::string* why) {
  // Lets each check below store its reason, if the caller wants one, and leave in a single return.
  auto fail = [&](const char* text) -> std::optional<Manifest> {
    if (why) *why = text;
    return std::nullopt;
  };
  if (!j.is_object()) return fail("manifest is not an object");
  Manifest m;
  if (!Strings(j, "activeVariants", m.activeVariants)) return fail("bad activeVariants");
  if (!Strings(j, "dirs", m.dirs)) return fail("bad dirs");
  // Null means the key is absent and the section stays empty. A key present with a JSON null still
  // gives a pointer and fails the is_array test.
  auto list = [&](const char* key) -> const json* {
    auto it = j.find(key);
    if (it == j.end()) return nullptr;
    return &*it;
  };
  if (auto a = list("assets")) {
    if (!a->is_array()) return fail("bad assets");
    for (auto& e : *a) {
      AssetRef r;
      // is_object matters here: find on a non-object finds nothing, so a bare 5 would otherwise
      // pass as an entry full of defaults.
      if (!e.is_object() || !Str(e, "name", r.name) || !Int32(e, "bundle", r.bundle) || !Int32(e, "dir", r.dir))
        return fail("bad asset entry");
      m.assets.push_back(std::move(r));
    }
  }
  if (auto b = list("bundles")) {
    if (!b->is_array()) return fail("bad bundles");
    for (auto& e : *b) {
      BundleRef r;
      if (!e.is_object() || !Str(e, "name", r.name) || !Int32(e, "id", r.id) || !Str(e, "hash", r.hash))
        return fail("bad bundle entry");
      // Read apart from Int32 because a bundle's length is 64-bit and may exceed 2147483647.
      if (auto it = e.find("len"); it != e.end()) {
        if (!it->is_number_integer()) return fail("bad bundle entry");
        r.len = it->get<int64_t>();
      }
      if (auto it = e.find("deps"); it != e.end()) {
        if (!it->is_array()) return fail("bad bundle entry");
        // One bad dependency rejects the whole manifest, not just its bundle.
        for (auto& d : *it) {
          if (!d.is_number_integer()) return fail("bad bundle entry");
          int64_t v = d.get<int64_t>();
          if (v < INT32_MIN || v > INT32_MAX) return fail("bad bundle entry");
          r.deps.push_back(static_cast<int32_t>(v));
        }
      }
      m.bundles.push_back(std::move(r));
    }
  }
  if (auto l = list("luaBundles")) {
    if (!l->is_array()) return fail("bad luaBundles");
    for (auto& e : *l) {
      LuaBundleRef r;
      if (!e.is_object() || !Int32(e, "bundleId", r.bundleId) || !Int32(e, "dirId", r.dirId))
        return fail("bad Lua bundle entry");
      m.luaBundles.push_back(r);
    }
  }
  return m;
}

std::shared_ptr<Manifest> Manifest::FromAsset(const engine::AssetPtr& asset, std::string* why) {
  auto data = engine::AssetCast<engine::DataObject>(asset);
  // The class name is compared too, since a data object of another class could hold JSON that
  // FromJson accepts, such as {}.
  if (!data || data->typeName() != kTypeName) {
    if (why) *why = "not a manifest";
    return nullptr;
  }
  auto m = FromJson(data->data(), why);
  if (!m) return nullptr;
  auto out = std::make_shared<Manifest>(std::move(*m));
  // Set only here, so a manifest made by FromJson alone has no source and alive() stays true for
  // it.
  out->source_ = asset;
  return out;
}

// Dependencies and Lua bundle indices are positions in bundles, not BundleRef::id values. With 3
// bundles, 0 to 2 pass while 3 and -1 are reported.
std::string Manifest::CheckIndices() const {
  auto in = [](int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; };
  for (size_t b = 0; b < bundles.size(); ++b)
    for (int32_t d : bundles[b].deps)
      if (!in(d, bundles.size()))
        return "bundle " + bundles[b].name + " dependency " + std::to_string(d) + " not exist.";
  for (auto& a : assets)
    if (!in(a.dir, dirs.size())) return "asset " + a.name + " dir " + std::to_string(a.dir) + " not exist.";
  // Lua bundles carry no name, so the message gives their position in the list.
  for (size_t i = 0; i < luaBundles.size(); ++i) {
    if (!in(luaBundles[i].bundleId, bundles.size()))
      return "lua bundle " + std::to_string(i) + " bundle " + std::to_string(luaBundles[i].bundleId) + " not exist.";
    if (!in(luaBundles[i].dirId, dirs.size()))
      return "lua bundle " + std::to_string(i) + " dir " + std::to_string(luaBundles[i].dirId) + " not exist.";
  }
  return {};
}

}  // namespace vorn
