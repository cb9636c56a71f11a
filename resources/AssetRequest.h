#pragma once
// Reference-counted load requests of the asset registry (Assets.h). One request object per name is
// shared by every user; Release to zero hands it to the registry, which unloads it in its
// per-frame pass once it is done and still unused.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class WebRequest;
}

namespace vorn {

enum class LoadState { Init = 0, LoadAssetBundle = 1, LoadAsset = 2, Loaded = 3, Unload = 4 };

class Reference {
 public:
  virtual ~Reference() = default;
  virtual void Retain() { ++refCount; }
  virtual void Release() { --refCount; }
  // obj holds one reference for its lifetime.
  void Require(engine::Object* obj);
  void Dequire(engine::Object* obj);
  // Releases the references of destroyed requiring objects, then: count below 1.
  bool IsUnused();
  bool checkRequires() const { return _requires.has_value(); }

  int32_t refCount = 0;

 protected:
  std::optional<std::vector<engine::Handle<engine::Object>>> _requires;
};

class AssetRequest : public Reference, public engine::Waitable, public std::enable_shared_from_this<AssetRequest> {
 public:
  ~AssetRequest() override = default;

  void Release() override;

  LoadState loadState() const { return _loadState; }
  // Setting Loaded runs the completion callback once.
  void set_loadState(LoadState s);
  bool isDone() const { return _loadState == LoadState::Loaded || _loadState == LoadState::Unload; }
  bool IsDone() const override { return isDone(); }
  virtual float progress() const { return 1.0f; }
  virtual const std::string& error() const { return error_; }
  virtual void set_error(std::string e) { error_ = std::move(e); }

  // Step-machine view: MoveNext is true while not done.
  bool MoveNext() const { return !isDone(); }
  std::nullptr_t Current() const { return nullptr; }
  void Reset() {}

  virtual void Load();
  virtual void Unload();
  // The per-frame step: true while still loading; false once done (after the callback ran).
  virtual bool Update();
  virtual void LoadImmediate() {}

  engine::AssetType assetType;
  std::function<void(AssetRequest&)> completed;
  std::string name;
  std::string text;
  std::vector<uint8_t> bytes;
  engine::AssetPtr asset;

  // Registry bookkeeping: the request waits on a list of released requests.
  bool queuedForUnload = false;

 protected:
  void Finish() { set_loadState(LoadState::Loaded); }
  void Complete();
  bool CommonStep();  // true when done (callback run)

  LoadState _loadState = LoadState::Init;
  std::string error_;
};

using AssetRequestPtr = std::shared_ptr<AssetRequest>;

class BundleRequest : public AssetRequest {
 public:
  void Load() override;
  void Unload() override;
  std::shared_ptr<engine::AssetBundle> assetBundle() const;
  std::string assetBundleName;

 protected:
  void UnloadBundle();
};
using BundleRequestPtr = std::shared_ptr<BundleRequest>;

class BundleRequestAsync : public BundleRequest {
 public:
  void Load() override;
  void Unload() override;
  bool Update() override;
  void LoadImmediate() override;
  float progress() const override;

 private:
  std::shared_ptr<engine::AssetBundleCreateRequest> _request;
  bool started_ = false;
};

class WebBundleRequest : public BundleRequest {
 public:
  void Load() override;
  void Unload() override;
  bool Update() override;
  float progress() const override;
  bool cache = false;
  std::string hash;  // 128-bit hash text used with cache

 private:
  std::shared_ptr<engine::WebRequest> _request;
};

class BundleAssetRequest : public AssetRequest {
 public:
  explicit BundleAssetRequest(std::string bundle) : assetBundleName(std::move(bundle)) {}
  void Load() override;
  void Unload() override;
  std::string assetBundleName;
  BundleRequestPtr bundleRequest;
  std::vector<BundleRequestPtr> children;

 protected:
  void ReleaseBundles();
  std::string AssetFileName() const;
};

class BundleAssetRequestAsync : public BundleAssetRequest {
 public:
  using BundleAssetRequest::BundleAssetRequest;
  void Load() override;
  void Unload() override;
  bool Update() override;
  void LoadImmediate() override;
  float progress() const override;

 private:
  std::shared_ptr<engine::AssetBundleRequest> _request;
};

class SceneAssetRequest : public AssetRequest {
 public:
  SceneAssetRequest(std::string path, std::string bundle, bool additive);
  void Load() override;
  void Unload() override;
  std::string sceneName;
  std::string assetBundleName;
  BundleRequestPtr bundleRequest;
  std::vector<BundleRequestPtr> children;
  engine::LoadSceneMode loadSceneMode = engine::LoadSceneMode::Single;

 protected:
  void ReleaseBundles();
  bool sceneLoaded_ = false;
};

class SceneAssetRequestAsync : public SceneAssetRequest {
 public:
  using SceneAssetRequest::SceneAssetRequest;
  void Load() override;
  void Unload() override;
  bool Update() override;
  float progress() const override;

 private:
  void StartScene();
  std::shared_ptr<engine::AsyncOperation> _request;
};

class WebAssetRequest : public AssetRequest {
 public:
  void Load() override;
  void Unload() override;
  bool Update() override;
  float progress() const override;

 private:
  std::shared_ptr<engine::WebRequest> _www;
};

class ManifestRequest : public AssetRequest {
 public:
  void Load() override;
  void Unload() override;
  bool Update() override;
  float progress() const override;
  std::string assetName;
  BundleRequestPtr request;
  int32_t version = 0;
};

}  // namespace vorn
