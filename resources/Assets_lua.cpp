// The asset registry for the scripts: vorn.Assets (whole interface), vorn.Reference, the request
// kinds (name, assetType, completed, asset, bytes, text, error, isDone, progress, loadState and
// the step-machine operations; scene requests also assetBundleName and loadSceneMode), loaded
// assets, vorn.RefCounter, and vorn.Manifest with its records. Requests can be waited on: Routine.WaitFor(req).
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "binder/Binder.h"
#include "resources/Assets.h"
#include "resources/Manifest.h"
#include "resources/ResourcesBindings.h"
#include "resources/ResourceNames.h"
#include "engine/text/TextUtils.h"

namespace emberlyn {

namespace {
// The fields of a data object, read as a Lua table (a copy: changing it changes nothing loaded).
struct DataFields {
  const nlohmann::json* json = nullptr;  // pushed at once, while the asset is held
};

// A bundle name from a script: a plain relative resource name, so it stays in the bundle folders.
const std::string& BundleName(const std::string& name) {
  if (!name.empty() && !vorn::IsSafeResourceName(name))
    throw std::runtime_error("vorn.Assets.LoadBundle: \"" + name + "\" is no bundle name (absolute, \"..\" or bad characters)");
  return name;
}

// An asset path from a script: a registry path or a web address, never a local file by URL.
const std::string& AssetPath(const std::string& path) {
  if (engine::AsciiStartsWithIgnoreCase(path, "file:") || engine::AsciiStartsWithIgnoreCase(path, "jar:"))
    throw std::runtime_error("vorn.Assets.LoadAsset: \"" + path + "\": scripts load no local files by URL");
  return path;
}
}  // namespace

namespace lua {
template <>
struct Stack<DataFields> {
  static void Push(lua_State* L, const DataFields& d) {
    if (!d.json) {
      lua_pushnil(L);
      return;
    }
    PushJson(L, *d.json, 0);
  }
  static void PushJson(lua_State* L, const nlohmann::json& j, int depth) {
    if (depth > 100) throw Error("data object nested deeper than 100 levels");
    if (!lua_checkstack(L, 4)) throw Error("data object: Lua stack overflow");
    switch (j.type()) {
      case nlohmann::json::value_t::object:
        lua_createtable(L, 0, static_cast<int>(j.size()));
        for (auto it = j.begin(); it != j.end(); ++it) {
          lua_pushlstring(L, it.key().data(), it.key().size());
          PushJson(L, it.value(), depth + 1);
          lua_rawset(L, -3);
        }
        break;
      case nlohmann::json::value_t::array: {
        lua_createtable(L, static_cast<int>(j.size()), 0);
        int i = 1;
        for (const auto& e : j) {
          PushJson(L, e, depth + 1);
          lua_rawseti(L, -2, i++);
        }
        break;
      }
      case nlohmann::json::value_t::string: {
        const auto& s = j.get_ref<const std::string&>();
        lua_pushlstring(L, s.data(), s.size());
        break;
      }
      case nlohmann::json::value_t::boolean:
        lua_pushboolean(L, j.get<bool>());
        break;
      case nlohmann::json::value_t::number_integer:
      case nlohmann::json::value_t::number_unsigned:
      case nlohmann::json::value_t::number_float:
        lua_pushnumber(L, j.get<double>());
        break;
      default:
        lua_pushnil(L);
        break;
    }
  }
};
template <>
struct ApiType<DataFields> {
  static std::string Name() { return "table?"; }
};
}  // namespace lua

void RegisterResourcesBindings(lua::Binder& b) {
  using namespace vorn;
  b.Class<engine::Asset>("engine.Asset")
      .Property("name", [](engine::Asset& a) { return a.name(); })
      .Property("path", [](engine::Asset& a) { return a.path(); })
      .Property("alive", [](engine::Asset& a) { return a.alive(); })
      .Property("kind", [](engine::Asset& a) { return std::string(engine::AssetKindName(a.kind())); })
      // Text and bytes of a bytes asset (nil for other kinds).
      .Property("text", [](engine::Asset& a) -> std::optional<std::string> {
        if (a.kind() != engine::AssetKind::Bytes) return std::nullopt;
        return static_cast<engine::TextAsset&>(a).text();
      })
      // Class name and fields of a data object (packed from *.asset.json); nil for other kinds.
      .Property("typeName", [](engine::Asset& a) { return a.typeName(); })
      .Property("data", [](engine::Asset& a) {
        if (a.kind() != engine::AssetKind::Data) return DataFields{};
        return DataFields{&static_cast<engine::DataObject&>(a).data()};
      });

  b.Class<Reference>("vorn.Reference")
      .Function("Retain", &Reference::Retain)
      .Function("Release", &Reference::Release)
      .Function("Require", &Reference::Require)
      .Function("Dequire", &Reference::Dequire)
      .Function("IsUnused", &Reference::IsUnused)
      .Field("refCount", &Reference::refCount);

  b.Class<AssetRequest>("vorn.AssetRequest")
      .Base<Reference>()
      .Field("name", &AssetRequest::name)
      .Field("assetType", &AssetRequest::assetType)
      .Field("completed", &AssetRequest::completed)
      .Field("asset", &AssetRequest::asset)
      .Field("text", &AssetRequest::text)
      .Property("bytes", [](AssetRequest& r) { return std::string(r.bytes.begin(), r.bytes.end()); })
      .Property("error", [](AssetRequest& r) { return r.error(); })
      .Property("isDone", &AssetRequest::isDone)
      .Property("progress", &AssetRequest::progress)
      .Property("loadState", [](AssetRequest& r) { return static_cast<int>(r.loadState()); })
      .Function("MoveNext", &AssetRequest::MoveNext)
      .Function("Current", &AssetRequest::Current)
      .Function("Reset", &AssetRequest::Reset);
  b.Class<BundleRequest>("vorn.BundleRequest").Base<AssetRequest>().Field("assetBundleName", &BundleRequest::assetBundleName);
  b.Class<ManifestRequest>("vorn.ManifestRequest").Base<AssetRequest>();
  b.Class<SceneAssetRequest>("vorn.SceneAssetRequest")
      .Base<AssetRequest>()
      .Field("assetBundleName", &SceneAssetRequest::assetBundleName)
      .Property("loadSceneMode", [](SceneAssetRequest& r) { return static_cast<int>(r.loadSceneMode); });

  b.Class<AssetRef>("vorn.AssetRef").Field("name", &AssetRef::name).Field("bundle", &AssetRef::bundle).Field("dir", &AssetRef::dir);
  b.Class<BundleRef>("vorn.BundleRef")
      .Field("name", &BundleRef::name)
      .Field("id", &BundleRef::id)
      .Field("deps", &BundleRef::deps)
      .Field("len", &BundleRef::len)
      .Field("hash", &BundleRef::hash);
  b.Class<LuaBundleRef>("vorn.LuaBundleRef").Field("bundleId", &LuaBundleRef::bundleId).Field("dirId", &LuaBundleRef::dirId);
  b.Class<Manifest>("vorn.Manifest")
      .Field("activeVariants", &Manifest::activeVariants)
      .Field("dirs", &Manifest::dirs)
      .Field("assets", &Manifest::assets)
      .Field("bundles", &Manifest::bundles)
      .Field("luaBundles", &Manifest::luaBundles);

  // A scene object holding one reference: vorn.RefCounter.AddComponent(go):SetAsset(request); the
  // reference goes when the object is destroyed.
  b.Class<RefCounter>("vorn.RefCounter")
      .Base<engine::Component>()
      .StaticFunction("AddComponent",
                      [](engine::GameObject* go) -> RefCounter* { return go ? go->AddComponent<RefCounter>() : nullptr; })
      .Function("SetAsset", [](RefCounter& c, const AssetRequestPtr& r) { c.SetAsset(r); });

  b.Class<Assets>("vorn.Assets")
      .StaticFunction("Initialize", &Assets::Initialize)
      .StaticFunction("LoadAsset", [](const std::string& path, const engine::AssetType& type) {
        return Assets::LoadAsset(AssetPath(path), type);
      })
      .StaticFunction("LoadAssetAsync", [](const std::string& path, const engine::AssetType& type) {
        return Assets::LoadAssetAsync(AssetPath(path), type);
      })
      .StaticFunction("UnloadAsset", &Assets::UnloadAsset)
      .StaticFunction("LoadBundle", [](const std::string& name) { return Assets::LoadBundle(BundleName(name)); })
      .StaticFunction("LoadBundleAsync",
                      [](const std::string& name) { return Assets::LoadBundleAsync(BundleName(name)); })
      .StaticFunction("UnloadBundle", &Assets::UnloadBundle)
      .StaticFunction("LoadSceneAsync", &Assets::LoadSceneAsync)
      .StaticFunction("UnloadScene", &Assets::UnloadScene)
      .StaticFunction("GetManifest", &Assets::GetManifest)
      .StaticFunction("GetAllDependencies", &Assets::GetAllDependencies)
      .StaticFunction("GetAllAssetPaths", &Assets::GetAllAssetPaths)
      .StaticFunction("AddSearchPath", &Assets::AddSearchPath)
      .StaticFunction("Clear", &Assets::Clear)
      // Where bundles are read from is the player's choice, not the scripts'.
      .StaticField("basePath", &Assets::basePath, true)
      .StaticField("updatePath", &Assets::updatePath, true)
      .StaticField("runtimeMode", &Assets::runtimeMode)
      .StaticField("loadDelegate", &Assets::loadDelegate)
      .StaticField("ManifestAsset", &Assets::ManifestAsset)
      .StaticField("Extension", &Assets::Extension);
}

}  // namespace emberlyn
