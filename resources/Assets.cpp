/*
 * Keeps one shared request per asset name and per bundle path and takes each from loading to
 * unloaded. A load call finds or creates a request, starts or queues it and adds a reference;
 * OnReleased later queues it for unloading, and Advance, the per-frame pass, steps and sweeps the
 * lists. Asset paths become bundle names through tables that OnLoadManifest fills, so Initialize
 * has to come before bundled assets can be found. All state sits in a single registry that the
 * static methods share.
 */
#include "resources/Assets.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/app/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace vorn {
namespace {

// The assets map is keyed by resolved asset path, the bundles map by folder plus remapped bundle
// name. Scenes are a plain list, so one scene path can have several requests at once. A request
// can stand more than once in a loading list.
struct Registry {
  engine::Handle<Assets> instance;
  std::shared_ptr<SceneAssetRequest> runningScene;
  std::unordered_map<std::string, AssetRequestPtr> assets;
  std::vector<AssetRequestPtr> loadingAssets;
  std::vector<std::shared_ptr<SceneAssetRequest>> scenes;
  std::vector<AssetRequestPtr> unusedAssets;
  std::vector<std::string> searchPaths;
  std::unordered_map<std::string, BundleRequestPtr> bundles;
  std::vector<BundleRequestPtr> loadingBundles;
  std::vector<BundleRequestPtr> unusedBundles;
  std::vector<BundleRequestPtr> toloadBundles;
  std::vector<std::string> activeVariants;
  std::map<std::string, std::string> assetToBundles;
  std::unordered_map<std::string, std::vector<std::string>> bundleToDependencies;
  std::shared_ptr<Manifest> manifest;
};

// Created on first use and never destroyed, so it can be reached from static initialisers and
// during exit alike.
Registry& R() {
  static Registry* r = new Registry();
  return *r;
}

// A string shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

bool IsUrl(const std::string& path, bool jar) {
  return StartsWith(path, "http://") || StartsWith(path, "https://") || StartsWith(path, "file://") ||
         StartsWith(path, "ftp://") || (jar && StartsWith(path, "jar:file://"));
}

// "data" becomes "data/"; "data/" and an empty string stay as they are.
std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

void AddAssetRequest(const AssetRequestPtr& r) {
  auto& reg = R();
  // emplace keeps the existing entry, so a duplicate is logged and never started.
  if (!reg.assets.emplace(r->name, r).second) {
    engine::Debug::LogError(std::string(Assets::TAG) + " request already registered: " + r->name);
    return;
  }
  reg.loadingAssets.push_back(r);
  r->Load();
}

// The registry object drives every request; one made before Initialize would otherwise never finish.
void EnsureInstance() {
  auto& reg = R();
  if (reg.instance) return;
  auto* go = engine::GameObject::Create("Assets");
  reg.instance = engine::Handle<Assets>(go->AddComponent<Assets>());
  engine::Object::DontDestroyOnLoad(go);
}

// One step of every loading request, by index: callbacks may add requests. Finished ones leave.
template <class Ptr>
void StepLoading(std::vector<Ptr>& loading) {
  for (size_t i = 0; i < loading.size();) {
    // The shared pointer is copied because a callback inside Update can grow the vector and move
    // its elements.
    auto r = loading[i];
    if (!r->Update())
      loading.erase(loading.begin() + static_cast<long>(i));
    else
      ++i;
  }
}

// Released requests, last first, on a list swapped out (unloading releases more). One still loading
// waits for a later pass, one retained again since its release stays; drop(r) unloads the rest.
template <class Ptr, class Drop>
void SweepReleased(std::vector<Ptr>& released, Drop drop) {
  std::vector<Ptr> list;
  list.swap(released);
  std::vector<Ptr> keep;
  for (size_t i = list.size(); i-- > 0;) {
    auto& r = list[i];
    if (!r->isDone()) {
      // Inserting at the front during a backward walk restores the old order: of a, b, c with a
      // and c still loading, keep becomes c, then a, c. The queued flag stays set, so another
      // release does not list the request twice.
      keep.insert(keep.begin(), r);
      continue;
    }
    // Cleared before the use check, so a request that was retained again can be queued at its next
    // release.
    r->queuedForUnload = false;
    if (!r->IsUnused()) continue;
    drop(r);
  }
  // Requests released while drop ran go behind those kept, and wait for the next sweep of this
  // list.
  keep.insert(keep.end(), released.begin(), released.end());
  released.swap(keep);
}

}  // namespace

std::string Assets::ManifestAsset = "Assets/Manifest.asset";
std::string Assets::Extension = ".content";
bool Assets::runtimeMode = true;
std::function<engine::AssetPtr(const std::string&, const engine::AssetType&)> Assets::loadDelegate;
// Both folders must end with a slash, because GetDataPath's result is joined to the bundle name
// directly. Initialize fills them only when empty and adds the slash only to its own defaults.
std::string Assets::basePath;
std::string Assets::updatePath;
// Zero or less means no limit: each bundle then starts inside its load call.
int Assets::MAX_BUNDLES_PERFRAME = 0;

Assets* Assets::instance() { return R().instance.get(); }

std::shared_ptr<ManifestRequest> Assets::Initialize() {
  auto& reg = R();
  EnsureInstance();
  if (basePath.empty()) basePath = WithSeparator(engine::Application::streamingAssetsPath());
  if (updatePath.empty()) updatePath = WithSeparator(engine::Application::persistentDataPath());
  Clear();
  // A second Initialize: a manifest request still loading is shared; a finished one is replaced.
  if (auto it = reg.assets.find(ManifestAsset); it != reg.assets.end()) {
    auto old = it->second;
    if (auto m = std::dynamic_pointer_cast<ManifestRequest>(old); m && !m->isDone()) return m;
    // The name must be free before AddAssetRequest, which refuses a name already in the map.
    reg.assets.erase(it);
    old->Unload();
  }
  auto r = std::make_shared<ManifestRequest>();
  r->name = ManifestAsset;
  r->assetType = engine::AssetType::Of(engine::AssetKind::Data, Manifest::kTypeName);
  // No reference is added here, unlike in the load calls. The sweep still leaves the request
  // alone, since it looks only at requests passed to OnReleased.
  AddAssetRequest(r);
  return r;
}

// Tries the path itself, then each search folder in the order added: "a.png" with folder
// "Assets/UI" gives "Assets/UI/a.png" if the manifest lists it. Folders are given without a
// trailing slash. A path found nowhere, URLs included, is logged and returned unchanged, so the
// caller can still load it another way.
std::string Assets::GetExistPath(const std::string& path) {
  auto& reg = R();
  if (reg.assetToBundles.count(path)) return path;
  for (auto& folder : reg.searchPaths) {
    std::string p = folder + "/" + path;
    if (reg.assetToBundles.count(p)) return p;
  }
  engine::Debug::LogError("资源没有收集打包" + path);
  return path;
}

// An empty result means the path is in no bundle; LoadAssetImpl picks the request type by it.
std::string Assets::GetAssetBundleName(const std::string& path) {
  auto& reg = R();
  auto it = reg.assetToBundles.find(path);
  return it == reg.assetToBundles.end() ? std::string() : it->second;
}

std::string Assets::GetDataPath(const std::string& bundleName) {
  if (!updatePath.empty()) {
    std::error_code ec;
    // A file in the update folder takes precedence over the base folder. With the error code
    // overload, a file system error counts as "not there" instead of throwing.
    if (std::filesystem::is_regular_file(updatePath + bundleName, ec)) return updatePath;
  }
  return basePath;
}

// The active list mixes full names such as "ui.hd" with bare variants such as "hd", and the
// position of the bare variant sets its rank. With "ui.hd", "ui.sd", "sd", "hd", a request for
// "ui.hd" has base "ui"; "hd" ranks 3 and "sd" ranks 2, so "ui.sd" is returned.
std::string Assets::RemapVariantName(const std::string& bundleName) {
  auto& variants = R().activeVariants;
  if (variants.empty()) return bundleName;
  std::string base = bundleName.substr(0, bundleName.find('.'));
  int best = -1;
  size_t bestRank = SIZE_MAX;
  int first = -1;
  for (size_t i = 0; i < variants.size(); ++i) {
    size_t dot = variants[i].find('.');
    if (dot == std::string::npos) continue;
    if (variants[i].compare(0, dot, base) != 0 || dot != base.size()) continue;
    if (first < 0) first = static_cast<int>(i);
    std::string variant = variants[i].substr(dot + 1);
    auto rank = std::find(variants.begin(), variants.end(), variant);
    if (rank != variants.end() && static_cast<size_t>(rank - variants.begin()) < bestRank) {
      bestRank = static_cast<size_t>(rank - variants.begin());
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return variants[best];
  // Names matched but none of their variants is listed bare: with only "ui.hd" active, "ui" still
  // becomes "ui.hd".
  if (first >= 0) {
    engine::Debug::LogWarning("Ambiguous asset bundle variant chosen because there was no matching active variant: " +
                              variants[first]);
    return variants[first];
  }
  return bundleName;
}

static AssetRequestPtr LoadAssetImpl(const std::string& path, const engine::AssetType& type, bool async) {
  if (path.empty()) {
    engine::Debug::LogError("invalid path");
    return nullptr;
  }
  EnsureInstance();
  std::string resolved = Assets::GetExistPath(path);
  auto& reg = R();
  if (auto it = reg.assets.find(resolved); it != reg.assets.end()) {
    // A shared request keeps the type and the loading style of the first call; this call's type
    // and async flag have no effect.
    it->second->Retain();
    // Back on the loading list even when finished, so the next pass runs Update again and a
    // callback set by this caller gets its turn.
    reg.loadingAssets.push_back(it->second);
    return it->second;
  }
  AssetRequestPtr r;
  std::string bundle = Assets::GetAssetBundleName(resolved);
  if (!bundle.empty()) {
    if (async)
      r = std::make_shared<BundleAssetRequestAsync>(bundle);
    else
      r = std::make_shared<BundleAssetRequest>(bundle);
  } else if (IsUrl(resolved, true)) {
    r = std::make_shared<WebAssetRequest>();
  } else {
    r = std::make_shared<AssetRequest>();
  }
  r->name = resolved;
  r->assetType = type;
  AddAssetRequest(r);
  // Load has already run with the count at zero. From here the caller owns one reference and gives
  // it back through UnloadAsset.
  r->Retain();
  return r;
}

AssetRequestPtr Assets::LoadAsset(const std::string& path, const engine::AssetType& type) {
  return LoadAssetImpl(path, type, false);
}

AssetRequestPtr Assets::LoadAssetAsync(const std::string& path, const engine::AssetType& type) {
  return LoadAssetImpl(path, type, true);
}

void Assets::UnloadAsset(const AssetRequestPtr& request) {
  if (request) request->Release();
}

static BundleRequestPtr LoadBundleImpl(const std::string& name, bool async) {
  if (name.empty()) {
    engine::Debug::LogError("assetBundleName == null");
    return nullptr;
  }
  EnsureInstance();
  // Remapping comes first, because the folder lookup must test for the variant's file.
  std::string remapped = Assets::RemapVariantName(name);
  std::string path = Assets::GetDataPath(remapped) + remapped;
  auto& reg = R();
  if (auto it = reg.bundles.find(path); it != reg.bundles.end()) {
    it->second->Retain();
    reg.loadingBundles.push_back(it->second);
    return it->second;
  }
  BundleRequestPtr r;
  bool web = IsUrl(path, false);
  if (web)
    r = std::make_shared<WebBundleRequest>();
  else if (async)
    r = std::make_shared<BundleRequestAsync>();
  else
    r = std::make_shared<BundleRequest>();
  r->name = path;
  r->assetBundleName = remapped;
  r->assetType = engine::AssetType::Of(engine::AssetKind::Bundle);
  reg.bundles[path] = r;
  // Only async and web loads can wait for a slot; a synchronous one has to load before this call
  // returns. A waiting request is already in the map, so later calls share it.
  if (Assets::MAX_BUNDLES_PERFRAME > 0 && (async || web)) {
    reg.toloadBundles.push_back(r);
  } else {
    r->Load();
    reg.loadingBundles.push_back(r);
  }
  r->Retain();
  return r;
}

BundleRequestPtr Assets::LoadBundle(const std::string& name) { return LoadBundleImpl(name, false); }
BundleRequestPtr Assets::LoadBundleAsync(const std::string& name) { return LoadBundleImpl(name, true); }

void Assets::UnloadBundle(const BundleRequestPtr& request) {
  if (request) request->Release();
}

std::shared_ptr<SceneAssetRequest> Assets::LoadSceneAsync(const std::string& path, bool additive) {
  if (path.empty()) {
    engine::Debug::LogError("invalid path");
    return nullptr;
  }
  EnsureInstance();
  std::string resolved = GetExistPath(path);
  auto r = std::make_shared<SceneAssetRequestAsync>(resolved, GetAssetBundleName(resolved), additive);
  auto& reg = R();
  if (!additive) {
    // This only drops the registry's reference. The old scene is unloaded in a later Advance, and
    // stays if someone else still retains it.
    if (reg.runningScene) UnloadScene(reg.runningScene);
    reg.runningScene = r;
  }
  r->Load();
  r->Retain();
  reg.scenes.push_back(r);
  return r;
}

void Assets::UnloadScene(const std::shared_ptr<SceneAssetRequest>& request) {
  if (request) request->Release();
}

std::shared_ptr<Manifest> Assets::GetManifest() {
  auto& m = R().manifest;
  // The manifest object can be destroyed while the pointer is still held; that counts as no
  // manifest.
  return m && m->alive() ? m : nullptr;
}

// Returns the dependencies just as the manifest lists them for this bundle, without following
// those of the dependencies. Unknown bundles give an empty list.
std::vector<std::string> Assets::GetAllDependencies(const std::string& bundle) {
  auto& map = R().bundleToDependencies;
  auto it = map.find(bundle);
  return it == map.end() ? std::vector<std::string>{} : it->second;
}

// Paths come out sorted, since the table is an ordered map.
std::vector<std::string> Assets::GetAllAssetPaths() {
  std::vector<std::string> out;
  for (auto& [k, v] : R().assetToBundles) out.push_back(k);
  return out;
}

void Assets::AddSearchPath(const std::string& folder) { R().searchPaths.push_back(folder); }

// Empties the lookup tables only; requests and the current manifest stay.
void Assets::Clear() {
  auto& reg = R();
  reg.searchPaths.clear();
  reg.activeVariants.clear();
  reg.assetToBundles.clear();
  reg.bundleToDependencies.clear();
}

void Assets::OnLoadManifest(const std::shared_ptr<Manifest>& manifest) {
  auto& reg = R();
  if (!manifest) return;
  // Variants are appended, while the tables below overwrite by key. Without a Clear in between,
  // earlier variants keep their better rank.
  for (auto& v : manifest->activeVariants) reg.activeVariants.push_back(v);
  reg.manifest = manifest;
  const auto& bundles = manifest->bundles;
  auto inRange = [&](int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; };
  for (auto& b : bundles) {
    std::vector<std::string> deps;
    // Manifest entries refer to each other by index; one that is negative or past the end is left
    // out.
    for (int32_t d : b.deps)
      if (inRange(d, bundles.size())) deps.push_back(bundles[d].name);
    reg.bundleToDependencies[b.name] = std::move(deps);
  }
  for (auto& a : manifest->assets) {
    std::string dir = inRange(a.dir, manifest->dirs.size()) ? manifest->dirs[a.dir] : std::string();
    // Directory "Assets/UI" and name "a.png" give the key "Assets/UI/a.png". With a bad directory
    // index the key is "/a.png".
    std::string path = dir + "/" + a.name;
    if (inRange(a.bundle, bundles.size())) {
      reg.assetToBundles[path] = bundles[a.bundle].name;
    } else {
      engine::Debug::LogError(path + " bundle " + std::to_string(a.bundle) + " not exist.");
    }
  }
}

void Assets::OnReleased(const AssetRequestPtr& request) {
  // The flag keeps a request that is released, retained and released again between two sweeps from
  // being listed twice.
  if (!request || request->queuedForUnload) return;
  request->queuedForUnload = true;
  auto& reg = R();
  if (auto b = std::dynamic_pointer_cast<BundleRequest>(request))
    reg.unusedBundles.push_back(b);
  else
    reg.unusedAssets.push_back(request);
}

// The order of the steps matters: unloading assets and scenes releases their bundles, so bundles
// are swept last and can go in the same pass.
void Assets::Advance() {
  auto& reg = R();
  // 1. Loading assets.
  StepLoading(reg.loadingAssets);
  // 2. Released assets (unloading releases bundles).
  SweepReleased(reg.unusedAssets, [&](const AssetRequestPtr& r) {
    // The entry is erased only if it still holds this very request, since Initialize may have put
    // a new one under the same name.
    if (auto it = reg.assets.find(r->name); it != reg.assets.end() && it->second == r) reg.assets.erase(it);
    r->Unload();
  });
  // 3. Scenes.
  for (size_t i = 0; i < reg.scenes.size();) {
    auto r = reg.scenes[i];
    // Use is checked only once Update reports the scene done, so a scene released while loading
    // finishes first. Finished scenes stay in the list and are stepped in each pass.
    if (!r->Update() && r->IsUnused()) {
      reg.scenes.erase(reg.scenes.begin() + static_cast<long>(i));
      if (reg.runningScene == r) reg.runningScene = nullptr;
      r->Unload();
    } else {
      ++i;
    }
  }
  // 4. Bundle loads waiting for a start slot.
  if (MAX_BUNDLES_PERFRAME > 0) {
    // The limit covers all bundles in the loading list, not just new starts: with a limit of 3 and
    // 2 loading, one more starts.
    long slots = MAX_BUNDLES_PERFRAME - static_cast<long>(reg.loadingBundles.size());
    for (size_t i = 0; i < reg.toloadBundles.size() && slots > 0;) {
      auto r = reg.toloadBundles[i];
      reg.toloadBundles.erase(reg.toloadBundles.begin() + static_cast<long>(i));
      // A request that has left Init since it was queued moves on without a second Load and uses
      // no slot.
      if (r->loadState() == LoadState::Init) {
        r->Load();
        --slots;
      }
      reg.loadingBundles.push_back(r);
    }
  }
  // 5. Loading bundles.
  StepLoading(reg.loadingBundles);
  // 6. Released bundles.
  SweepReleased(reg.unusedBundles, [&](const BundleRequestPtr& r) {
    r->Unload();
    if (auto it = reg.bundles.find(r->name); it != reg.bundles.end() && it->second == r) reg.bundles.erase(it);
  });
}

// The name must be the resolved path. No reference is added, so a caller that keeps the result
// must retain it.
AssetRequestPtr Assets::FindAsset(const std::string& name) {
  auto it = R().assets.find(name);
  return it == R().assets.end() ? nullptr : it->second;
}

BundleRequestPtr Assets::FindBundle(const std::string& path) {
  auto it = R().bundles.find(path);
  return it == R().bundles.end() ? nullptr : it->second;
}

size_t Assets::assetCount() { return R().assets.size(); }
size_t Assets::bundleCount() { return R().bundles.size(); }
size_t Assets::loadingAssetCount() { return R().loadingAssets.size(); }
size_t Assets::loadingBundleCount() { return R().loadingBundles.size(); }
size_t Assets::sceneCount() { return R().scenes.size(); }
std::shared_ptr<SceneAssetRequest> Assets::runningScene() { return R().runningScene; }

void Assets::ResetAll() {
  auto& reg = R();
  // Move everything out before unloading: unloading releases into these lists.
  auto assets = std::move(reg.assets);
  auto bundles = std::move(reg.bundles);
  auto scenes = std::move(reg.scenes);
  // A moved-from container is valid but its content is unspecified; clearing makes it certainly
  // empty.
  reg.assets.clear();
  reg.bundles.clear();
  reg.scenes.clear();
  reg.loadingAssets.clear();
  reg.unusedAssets.clear();
  reg.loadingBundles.clear();
  reg.unusedBundles.clear();
  reg.toloadBundles.clear();
  reg.runningScene = nullptr;
  // Assets and scenes go before bundles because they hold references to them.
  for (auto& [k, r] : assets) r->Unload();
  for (auto& r : scenes) r->Unload();
  for (auto& [k, r] : bundles) r->Unload();
  // Cleared a second time, as the unloading above may have queued requests again.
  reg.unusedAssets.clear();
  reg.unusedBundles.clear();
  reg.searchPaths.clear();
  reg.activeVariants.clear();
  reg.assetToBundles.clear();
  reg.bundleToDependencies.clear();
  reg.manifest = nullptr;
  reg.instance = nullptr;
  ManifestAsset = "Assets/Manifest.asset";
  Extension = ".content";
  runtimeMode = true;
  loadDelegate = nullptr;
  basePath.clear();
  updatePath.clear();
  MAX_BUNDLES_PERFRAME = 0;
}

void Assets::OnDestroy() {
  // An old registry object destroyed late must not clear the handle of its successor.
  if (R().instance.get() == this) R().instance = nullptr;
}

void RefCounter::OnDestroy() {
  // The member is emptied before the release, so the reference is given back once even if this
  // runs again.
  auto r = std::move(_assetRequest);
  _assetRequest = nullptr;
  if (r) Assets::UnloadAsset(r);
}

namespace {
const engine::ResetRegistration kReset(engine::Engine::ResetOrder::Update, "Assets", &Assets::ResetAll);
}  // namespace

}  // namespace vorn
