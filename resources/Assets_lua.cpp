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
  // Borrowed from the asset, not owned; null stands for an asset that is no data object and
  // reaches the script as nil.
  const nlohmann::json* json = nullptr;  // pushed at once, while the asset is held
};

// A bundle name from a script: a plain relative resource name, so it stays in the bundle folders.
const std::string& BundleName(const std::string& name) {
  // An empty name is let through on purpose, so the registry answers it by its own rule for empty
  // names instead of a script error here. A name such as "../x" is refused before the registry
  // sees it.
  if (!name.empty() && !vorn::IsSafeResourceName(name))
    throw std::runtime_error("vorn.Assets.LoadBundle: \"" + name +
                             "\" is no bundle name (absolute, \"..\" or bad characters)");
  // This is the caller's own string, not a copy, so the result may only be used while the argument
  // lives, as in a nested call.
  return name;
}

// An asset path from a script: a registry path or a web address, never a local file by URL.
const std::string& AssetPath(const std::string& path) {
  if (engine::AsciiStartsWithIgnoreCase(path, "file:") || engine::AsciiStartsWithIgnoreCase(path, "jar:"))
    throw std::runtime_error("vorn.Assets.LoadAsset: \"" + path + "\": scripts load no local files by URL");
  // The path goes on unchanged and still by reference; an empty one also passes, and the registry
  // deals with it.
  return path;
}
}  // namespace

namespace lua {
// Teaches the binder to hand a DataFields to Lua. It defines Push alone, as the value travels only
// from C++ to scripts, and it must stand before the `data` property below, whose getter returns
// this type.
template <>
struct Stack<DataFields> {
  // Leaves one value on the Lua stack, nil or a finished table. The JSON is read only during this
  // call, so nothing on the Lua side refers to the asset afterwards.
  static void Push(lua_State* L, const DataFields& d) {
    if (!d.json) {
      lua_pushnil(L);
      return;
    }
    PushJson(L, *d.json, 0);
  }
  // Converts depth first, and each successful call leaves exactly one new value on top of the
  // stack. The table code below relies on that count for its negative indexes, so a new case must
  // also push exactly one value.
  static void PushJson(lua_State* L, const nlohmann::json& j, int depth) {
    // The outermost value has depth 0, so depth 100 is still converted and depth 101 throws. The
    // limit bounds the C++ recursion as well as the Lua stack.
    if (depth > 100) throw Error("data object nested deeper than 100 levels");
    // A level holds at most its table, a key and the child's value at one time, which fits in 4
    // slots. Deeper levels reserve their own. lua_checkstack reports a full stack by returning 0,
    // so without this test the pushes below could run past the end.
    if (!lua_checkstack(L, 4)) throw Error("data object: Lua stack overflow");
    switch (j.type()) {
      case nlohmann::json::value_t::object:
        // The size only reserves hash slots ahead of time; an empty object still gives an empty
        // table, not nil.
        lua_createtable(L, 0, static_cast<int>(j.size()));
        for (auto it = j.begin(); it != j.end(); ++it) {
          // The explicit length keeps a key whole even when it contains a zero byte.
          lua_pushlstring(L, it.key().data(), it.key().size());
          PushJson(L, it.value(), depth + 1);
          // With the key and the value on top, the table sits at -3; rawset pops both and leaves
          // the table on top for the next round. A null field assigns nil, so the key is simply
          // absent from the Lua table.
          lua_rawset(L, -3);
        }
        break;
      case nlohmann::json::value_t::array: {
        // Here the size reserves array slots instead of hash slots.
        lua_createtable(L, static_cast<int>(j.size()), 0);
        // Lua sequences start at 1, so JSON element 0 lands in slot 1: ["a","b"] becomes t[1] =
        // "a" and t[2] = "b".
        int i = 1;
        for (const auto& e : j) {
          PushJson(L, e, depth + 1);
          // No key is pushed here, so the table is at -2, not -3 as for objects. The counter also
          // advances over a null element, which keeps later positions right but leaves a hole:
          // [1,null,3] sets t[1] and t[3], and the length operator is then not reliable.
          lua_rawseti(L, -2, i++);
        }
        break;
      }
      case nlohmann::json::value_t::string: {
        // Borrowing the string avoids a temporary copy; Lua makes its own copy in the push.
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
        // All three number kinds become a double, so integers are exact only up to 2^53 in size:
        // 9007199254740993 arrives as 9007199254740992. Larger identifiers that must stay exact
        // belong in strings.
        lua_pushnumber(L, j.get<double>());
        break;
      // Takes JSON null and the remaining kinds, such as binary. Something must be pushed even
      // here, because the parent's rawset or rawseti pops a value.
      default:
        lua_pushnil(L);
        break;
    }
  }
};
// Names the type for the API description; the name covers both results of Push, a table or nil.
template <>
struct ApiType<DataFields> {
  static std::string Name() { return "table?"; }
};
}  // namespace lua

// Registers the types with a base ahead of the types that name it: Reference, then AssetRequest,
// then the bundle, manifest and scene requests. In the chains, Doc belongs to the entry just
// before it and About to the class, so a new member goes in together with its own Doc, never
// between an entry and its text.
void RegisterResourcesBindings(lua::Binder& b) {
  using namespace vorn;
  // One script class serves all asset kinds. Members that exist for one kind only test `kind`
  // first and give nil otherwise, so scripts need no casts.
  b.Class<engine::Asset>("engine.Asset")
      .About(
          "A loaded asset (a text or bytes file, a texture, a data object, a template, a scene, a font or a material). "
          "It reads as not `alive` once its bundle is unloaded.")
      .Property("name", [](engine::Asset& a) { return a.name(); })
      .Doc("The file name, for example \"Main.lua.bytes\".")
      .Property("path", [](engine::Asset& a) { return a.path(); })
      .Doc("The full path inside its bundle.")
      .Property("alive", [](engine::Asset& a) { return a.alive(); })
      .Doc("False once the asset has been unloaded.")
      .Property("kind", [](engine::Asset& a) { return std::string(engine::AssetKindName(a.kind())); })
      .Doc("The asset's kind: \"bytes\", \"texture\", \"data\", \"template\", \"scene\", \"font\" or \"material\".")
      // Text and bytes of a bytes asset (nil for other kinds).
      .Property("text",
                [](engine::Asset& a) -> std::optional<std::string> {
                  // This test must come before the cast, since static_cast checks nothing and
                  // using a texture as a TextAsset would be undefined behaviour. The lambda spells
                  // out its optional return type because nullopt and the text could not be deduced
                  // as one type.
                  if (a.kind() != engine::AssetKind::Bytes) return std::nullopt;
                  return static_cast<engine::TextAsset&>(a).text();
                })
      .Doc("The contents of a bytes asset as a string; nil for other kinds.")
      // Class name and fields of a data object (packed from *.asset.json); nil for other kinds.
      .Property("typeName", [](engine::Asset& a) { return a.typeName(); })
      .Doc("The class name of a data object or template (empty for others).")
      .Property("data",
                [](engine::Asset& a) {
                  // The same guard as for `text`; the default DataFields holds a null pointer,
                  // which Push turns into nil.
                  if (a.kind() != engine::AssetKind::Data) return DataFields{};
                  // Only the address is taken here, and Push then walks the whole object. That
                  // happens on each read of `data`, so a script that needs several fields does
                  // better to keep the table in a local.
                  return DataFields{&static_cast<engine::DataObject&>(a).data()};
                })
      .Doc(
          "The fields of a data object as a Lua table (a copy: changing it changes nothing loaded); nil for other "
          "kinds.");

  // Registered on its own so that the request classes below inherit the counting calls. Retain and
  // Release must balance, and a reference taken with Require is meant to be given back through
  // Dequire or the object's end, not by an extra Release.
  b.Class<Reference>("vorn.Reference")
      .About(
          "A reference count shared by everyone using a loaded request: every load adds one, and each user gives its "
          "own back.")
      .Function("Retain", &Reference::Retain)
      .Doc("Takes one more reference.")
      .Function("Release", &Reference::Release)
      .Doc("Gives back one reference; a request whose count reaches 0 is unloaded in the registry's next pass.")
      .Function("Require", &Reference::Require)
      .Doc("Takes one reference held for as long as the scene object `obj` lives.", {"obj"})
      .Function("Dequire", &Reference::Dequire)
      .Doc("Drops the reference `Require` took for `obj`.", {"obj"})
      .Function("IsUnused", &Reference::IsUnused)
      .Doc("True when no reference is left (references held for destroyed objects are dropped first).")
      .Field("refCount", &Reference::refCount)
      .Doc("The number of references held.");

  // Holds what all request kinds share, so the derived classes add only their own fields. `bytes`
  // builds a new string on each read, which is worth a local for large downloads. `loadState` is
  // cast to a plain int, so scripts compare it with the numbers in its Doc text; reordering the
  // enum changes what they see, and that text must change with it. `isDone` is also true after a
  // failure, so `error` has to be read before `asset` is used.
  b.Class<AssetRequest>("vorn.AssetRequest")
      .About(
          "A load of one asset (or bundle, or scene) from the registry. It can be waited on with "
          "`Routine.WaitFor(request)`; once `isDone`, `asset` holds the result or `error` says why there is none.")
      .Base<Reference>()
      .Field("name", &AssetRequest::name)
      .Doc("The asset's resolved path (or the bundle's name).")
      .Field("assetType", &AssetRequest::assetType)
      .Doc("The kind of asset asked for, as a string such as \"any\", \"texture\" or \"data:ClassName\".")
      .Field("completed", &AssetRequest::completed)
      .Doc("`fn(request)`: called once when the load ends, with success or failure (check `error`).")
      .Field("asset", &AssetRequest::asset)
      .Doc("The loaded asset, or nil while loading or after a failure.")
      .Field("text", &AssetRequest::text)
      .Doc("The text of an asset loaded from a URL; empty otherwise.")
      .Property("bytes", [](AssetRequest& r) { return std::string(r.bytes.begin(), r.bytes.end()); })
      .Doc("The raw bytes of an asset loaded from a URL, as a string; empty otherwise.")
      .Property("error", [](AssetRequest& r) { return r.error(); })
      .Doc("Why the load failed, or an empty string.")
      .Property("isDone", &AssetRequest::isDone)
      .Doc("True once the load has ended, with success or failure.")
      .Property("progress", &AssetRequest::progress)
      .Doc("How far the load is, from 0 to 1.")
      .Property("loadState", [](AssetRequest& r) { return static_cast<int>(r.loadState()); })
      .Doc("Where the load stands: 0 not started, 1 loading the bundle, 2 loading the asset, 3 loaded, 4 unloaded.")
      .Function("MoveNext", &AssetRequest::MoveNext)
      .Doc("True while the request is still loading (part of the step-machine view).")
      .Function("Current", &AssetRequest::Current)
      .Doc("Always nil (part of the step-machine view of the request).")
      .Function("Reset", &AssetRequest::Reset)
      .Doc("Does nothing (part of the step-machine view).");
  // Inherits waiting, progress and reference counting from AssetRequest and adds only the name.
  b.Class<BundleRequest>("vorn.BundleRequest")
      .About("A load of a bundle, as `vorn.Assets.LoadBundle` returns it.")
      .Base<AssetRequest>()
      .Field("assetBundleName", &BundleRequest::assetBundleName)
      .Doc("The bundle's name.");
  // Adds no members, but gives the result of `Initialize` a script type, so it can be waited on
  // like other requests.
  b.Class<ManifestRequest>("vorn.ManifestRequest").Base<AssetRequest>();
  // `loadSceneMode` crosses as an int for the same reason as `loadState`: its 0 and 1 are the
  // enum's values, and scripts depend on them.
  b.Class<SceneAssetRequest>("vorn.SceneAssetRequest")
      .About("A load of a scene, as `vorn.Assets.LoadSceneAsync` returns it.")
      .Base<AssetRequest>()
      .Field("assetBundleName", &SceneAssetRequest::assetBundleName)
      .Doc("The name of the bundle that holds the scene.")
      .Property("loadSceneMode", [](SceneAssetRequest& r) { return static_cast<int>(r.loadSceneMode); })
      .Doc("0 when the scene replaces the running one, 1 when it is added to it.");

  // The record links by position, not by name: with `dir` 2 and `bundle` 0 the asset lies in the
  // third folder of `dirs` and the first bundle of `bundles`.
  b.Class<AssetRef>("vorn.AssetRef")
      .About("One asset in the manifest.")
      .Field("name", &AssetRef::name)
      .Doc("The asset's file name.")
      .Field("bundle", &AssetRef::bundle)
      .Doc("The index in the manifest's `bundles` of the bundle that holds it.")
      .Field("dir", &AssetRef::dir)
      .Doc("The index in the manifest's `dirs` of its folder.");
  // `deps` holds positions too, so {1, 3} means the second and fourth bundles, whereas
  // `GetAllDependencies` answers with names.
  b.Class<BundleRef>("vorn.BundleRef")
      .About("One bundle in the manifest.")
      .Field("name", &BundleRef::name)
      .Doc("The bundle's name, as `vorn.Assets.LoadBundle` takes it.")
      .Field("id", &BundleRef::id)
      .Doc("The bundle's index.")
      .Field("deps", &BundleRef::deps)
      .Doc("The indexes in the manifest's `bundles` of the bundles it depends on.")
      .Field("len", &BundleRef::len)
      .Doc("The bundle file's length in bytes.")
      .Field("hash", &BundleRef::hash)
      .Doc("The bundle file's content hash, as text.");
  // Pairs a bundle with one script folder through two positions in different lists, so the two
  // numbers must not be swapped.
  b.Class<LuaBundleRef>("vorn.LuaBundleRef")
      .About("One bundle of Lua scripts in the manifest.")
      .Field("bundleId", &LuaBundleRef::bundleId)
      .Doc("The index in the manifest's `bundles` of the bundle.")
      .Field("dirId", &LuaBundleRef::dirId)
      .Doc("The index in the manifest's `dirs` of the script folder it holds.");
  // The lists belong together: `assets`, `luaBundles` and `deps` point into `dirs` and `bundles`
  // by index, so reordering or removing entries there silently redirects those records.
  b.Class<Manifest>("vorn.Manifest")
      .About(
          "The content manifest: which bundle holds each asset, each bundle's dependencies, and the Lua script "
          "bundles. Bundles and folders are referred to by their index in `bundles` and `dirs` (from 0).")
      .Field("activeVariants", &Manifest::activeVariants)
      .Doc("The bundle variants in use, as names.")
      .Field("dirs", &Manifest::dirs)
      .Doc("The folder names the asset records refer to.")
      .Field("assets", &Manifest::assets)
      .Doc("Every asset, as `vorn.AssetRef` records.")
      .Field("bundles", &Manifest::bundles)
      .Doc("Every bundle, as `vorn.BundleRef` records.")
      .Field("luaBundles", &Manifest::luaBundles)
      .Doc("The bundles holding Lua scripts, as `vorn.LuaBundleRef` records.");

  // A scene object holding one reference: vorn.RefCounter.AddComponent(go):SetAsset(request); the
  // reference goes when the object is destroyed.
  b.Class<RefCounter>("vorn.RefCounter")
      .About(
          "A component that ties one asset reference to the life of a scene object: the reference is given back when "
          "the object is destroyed.")
      .Base<engine::Component>()
      .StaticFunction(
          "AddComponent",
          [](engine::GameObject* go) -> RefCounter* { return go ? go->AddComponent<RefCounter>() : nullptr; })
      .Doc("Adds a new counter to the object and returns it; nil for a nil object.", {"go"})
      .Function("SetAsset", [](RefCounter& c, const AssetRequestPtr& r) { c.SetAsset(r); })
      .Doc(
          "Hands the counter a reference you hold (for example the one `LoadAsset` took); it is released when the "
          "object is destroyed.",
          {"request"});

  // Binds the static registry, so scripts call it without an object. The frame pass, `ResetAll`,
  // `OnReleased` and `OnLoadManifest` are not registered, which leaves driving the registry to the
  // C++ side. Entries that load by asset path or bundle name go through small lambdas where the
  // name needs checking first. The third argument `true` on a StaticField makes it read only, as
  // for the two content folders.
  b.Class<Assets>("vorn.Assets")
      .About(
          "The asset registry: it loads bundles, the assets inside them and scenes, shares one reference-counted "
          "request per name, and unloads a request in its per-frame pass once its last reference is released and it is "
          "done. Asset names are full paths, the folder and the file name as the manifest lists them (such as "
          "\"Assets/UI/Icons/coin.png\") (a folder added with `AddSearchPath` may be left out).")
      .StaticFunction("Initialize", &Assets::Initialize)
      .Doc(
          "Sets the registry up and starts loading the manifest; returns its request, to wait on before loading assets "
          "(the player usually does this).")
      .StaticFunction("LoadAsset",
                      [](const std::string& path, const engine::AssetType& type) {
                        // AssetPath runs before the registry is entered, so a refused path creates
                        // no request and takes no reference.
                        return Assets::LoadAsset(AssetPath(path), type);
                      })
      .Doc(
          "Loads an asset at once and returns its request with one reference taken; `assetType` is nil or \"any\", "
          "\"bytes\", \"texture\", \"data\", \"template\", \"scene\", or \"data:ClassName\". Read `asset` or `error` "
          "from it; a path the manifest does not list logs an error and the request fails, an empty path logs an error "
          "and returns nil.",
          {"path", "assetType"})
      .StaticFunction("LoadAssetAsync",
                      [](const std::string& path, const engine::AssetType& type) {
                        // A refused path fails right at the call here too, not later through the
                        // request's `error`.
                        return Assets::LoadAssetAsync(AssetPath(path), type);
                      })
      .Doc(
          "Like `LoadAsset`, but loads over the next frames: wait with `Routine.WaitFor(request)` or set `completed`, "
          "then read `asset` or `error`.",
          {"path", "assetType"})
      .StaticFunction("UnloadAsset", &Assets::UnloadAsset)
      .Doc(
          "Gives back one reference to an asset request; at zero the asset is unloaded in the next pass. nil is "
          "ignored.",
          {"request"})
      .StaticFunction("LoadBundle", [](const std::string& name) { return Assets::LoadBundle(BundleName(name)); })
      .Doc(
          "Loads a bundle (and the bundles it depends on) at once and returns its request with one reference taken; "
          "the name must be a plain relative bundle name (\"..\", absolute names and bad characters are a script "
          "error), and an empty one logs an error and returns nil.",
          {"name"})
      .StaticFunction("LoadBundleAsync",
                      [](const std::string& name) { return Assets::LoadBundleAsync(BundleName(name)); })
      .Doc("Like `LoadBundle`, but loads over the next frames; watch `progress` and `isDone`.", {"name"})
      .StaticFunction("UnloadBundle", &Assets::UnloadBundle)
      .Doc("Gives back one reference to a bundle request; at zero the bundle is unloaded. nil is ignored.", {"request"})
      .StaticFunction("LoadSceneAsync", &Assets::LoadSceneAsync)
      .Doc(
          "Starts loading a scene from its bundle and returns the request; with `additive` false the running scene is "
          "unloaded and replaced, with true the scene is added. An empty path logs an error and returns nil.",
          {"path", "additive"})
      .StaticFunction("UnloadScene", &Assets::UnloadScene)
      .Doc("Gives back the reference to a scene request; at zero the scene is unloaded. nil is ignored.", {"request"})
      .StaticFunction("GetManifest", &Assets::GetManifest)
      .Doc("The loaded manifest, or nil before `Initialize` has loaded it.")
      .StaticFunction("GetAllDependencies", &Assets::GetAllDependencies)
      .Doc("The names of the bundles `bundle` depends on, as an array (empty for an unknown bundle).", {"bundle"})
      .StaticFunction("GetAllAssetPaths", &Assets::GetAllAssetPaths)
      .Doc("Every asset path the manifest lists, as an array of strings.")
      .StaticFunction("AddSearchPath", &Assets::AddSearchPath)
      .Doc("Adds a folder that short asset names are also looked up under (\"folder/name\").", {"folder"})
      .StaticFunction("Clear", &Assets::Clear)
      .Doc(
          "Forgets the search folders, the active variants and the manifest's asset and dependency maps (loaded "
          "requests stay).")
      // Where bundles are read from is the player's choice, not the scripts'.
      .StaticField("basePath", &Assets::basePath, true)
      .Doc("The folder of the packaged content, ending with \"/\" (read only).")
      .StaticField("updatePath", &Assets::updatePath, true)
      .Doc("The folder of downloaded updates, ending with \"/\", searched before the packaged content (read only).")
      .StaticField("runtimeMode", &Assets::runtimeMode)
      .Doc("Whether assets come from the bundles (true, the default) or from `loadDelegate` (false).")
      .StaticField("loadDelegate", &Assets::loadDelegate)
      .Doc(
          "`fn(path, assetType)`: with `runtimeMode` false, loads an asset outside the bundles and returns an "
          "`engine.Asset` (or nil for none).")
      .StaticField("ManifestAsset", &Assets::ManifestAsset)
      .Doc("The asset path of the manifest (default \"Assets/Manifest.asset\").")
      .StaticField("Extension", &Assets::Extension)
      .Doc("The file extension of bundle files (default \".content\").");
}

}  // namespace emberlyn
