#pragma once
// The asset registry: loads bundles, assets inside them, scenes and URL assets, one shared
// reference-counted request per name, and unloads a request in its per-frame pass once its
// last reference is gone and it is done. A persistent scene object "Assets" carries it.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "resources/AssetRequest.h"
#include "resources/Manifest.h"

namespace vorn {

class Assets : public engine::Component {
 public:
  static constexpr const char* TAG = "[Assets]";

  // Creates the registry object when needed, fills the default folders, clears the manifest
  // maps and starts loading the manifest. The returned request is not retained.
  static std::shared_ptr<ManifestRequest> Initialize();
  static AssetRequestPtr LoadAsset(const std::string& path, const engine::AssetType& type);
  static AssetRequestPtr LoadAssetAsync(const std::string& path, const engine::AssetType& type);
  static void UnloadAsset(const AssetRequestPtr& request);
  static BundleRequestPtr LoadBundle(const std::string& name);
  static BundleRequestPtr LoadBundleAsync(const std::string& name);
  static void UnloadBundle(const BundleRequestPtr& request);
  static std::shared_ptr<SceneAssetRequest> LoadSceneAsync(const std::string& path, bool additive);
  static void UnloadScene(const std::shared_ptr<SceneAssetRequest>& request);
  static std::shared_ptr<Manifest> GetManifest();
  static std::vector<std::string> GetAllDependencies(const std::string& bundle);
  static std::vector<std::string> GetAllAssetPaths();
  static void AddSearchPath(const std::string& folder);
  static void Clear();
  static void OnLoadManifest(const std::shared_ptr<Manifest>& manifest);

  // Settings.
  static std::string ManifestAsset;  // "Assets/Manifest.asset"
  static std::string Extension;      // ".content"
  static bool runtimeMode;
  static std::function<engine::AssetPtr(const std::string& path, const engine::AssetType& type)> loadDelegate;
  static std::string basePath;    // packaged folder, ending with "/"
  static std::string updatePath;  // update folder, ending with "/"
  static int MAX_BUNDLES_PERFRAME;

  // Name resolution (also used by the requests).
  static std::string GetExistPath(const std::string& path);
  static std::string GetAssetBundleName(const std::string& path);
  static std::string GetDataPath(const std::string& bundleName);
  static std::string RemapVariantName(const std::string& bundleName);

  // Inspection (tests, tools).
  static Assets* instance();
  static AssetRequestPtr FindAsset(const std::string& name);
  static BundleRequestPtr FindBundle(const std::string& path);
  static size_t assetCount();
  static size_t bundleCount();
  static size_t loadingAssetCount();
  static size_t loadingBundleCount();
  static size_t sceneCount();
  static std::shared_ptr<SceneAssetRequest> runningScene();
  // Back to the start-up state (tests): every request is unloaded and forgotten.
  static void ResetAll();

  // Called by Release.
  static void OnReleased(const AssetRequestPtr& request);
  // The frame pass (the component's Update).
  static void Advance();

  void Update() override { Advance(); }
  void OnDestroy() override;
};

// Ties one request's reference to the life of a scene object.
class RefCounter : public engine::Component {
 public:
  void SetAsset(AssetRequestPtr request) { _assetRequest = std::move(request); }
  const AssetRequestPtr& asset() const { return _assetRequest; }
  void OnDestroy() override;

 private:
  AssetRequestPtr _assetRequest;
};

}  // namespace vorn
