#pragma once
// Asset bundles (format in BundleFormat.h), opened from a loose file, from a byte offset inside
// another file, or from memory. A bundle holds its bytes in memory once opened and decodes an
// entry when it is first loaded; later loads of the entry give the same object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/BundleFormat.h"
#include "engine/core/Routine.h"

namespace engine {

class AssetBundle;
class SceneAsset;

// An engine operation that finishes a set number of frames after it started (framesToComplete,
// 1 by default: at the start of the next frame). It can be awaited in a routine.
class AsyncOperation : public Waitable {
 public:
  ~AsyncOperation() override = default;
  bool isDone() const;
  bool IsDone() const override { return isDone(); }
  float progress() const;
  // Finishes now instead of waiting for its frame.
  void FinishNow();
  // Called once when the operation finishes.
  std::function<void(AsyncOperation&)> completed;

  static void SetFramesToComplete(int frames);
  static int framesToComplete();
  // Finishes every running operation whose time has come (the engine calls this each frame).
  static void Pump();

 protected:
  AsyncOperation();
  virtual void OnFinish() {}  // the work that makes the result visible

 private:
  bool Due() const;
  void Finish();
  int startFrame_ = 0;
  int frames_ = 1;
  bool done_ = false;
  bool finishing_ = false;
};

// Queues an operation so that it finishes on its frame even when nobody polls it.
void TrackOperation(const std::shared_ptr<AsyncOperation>& op);

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  // Null until done; null when the file was no bundle.
  std::shared_ptr<AssetBundle> assetBundle() const { return isDone() ? bundle_ : nullptr; }
  static std::shared_ptr<AssetBundleCreateRequest> Make(std::shared_ptr<AssetBundle> result);

 private:
  std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  AssetPtr asset() const { return isDone() ? asset_ : nullptr; }
  std::vector<AssetPtr> allAssets() const { return isDone() ? all_ : std::vector<AssetPtr>{}; }
  static std::shared_ptr<AssetBundleRequest> Make(std::shared_ptr<AssetBundle> bundle, std::string name, AssetType type,
                                                  bool all);

 private:
  void OnFinish() override;
  std::weak_ptr<AssetBundle> bundle_;
  std::string name_;
  AssetType type_;
  bool all_flag_ = false;
  AssetPtr asset_;
  std::vector<AssetPtr> all_;
};

class AssetBundle : public Asset, public std::enable_shared_from_this<AssetBundle> {
 public:
  static constexpr AssetKind kKind = AssetKind::Bundle;
  AssetKind kind() const override { return kKind; }

  // Opens the bundle that starts at offset in the file at path; null (logged) when the file is
  // missing or the bytes there are no intact bundle of at most maxLength bytes. The bundle's name
  // is the file name of path unless given.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint64_t offset = 0, std::string name = {},
                                                   uint64_t maxLength = UINT64_MAX);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint64_t offset = 0,
                                                                     std::string name = {},
                                                                     uint64_t maxLength = UINT64_MAX);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string name = "memory");
  // Bundles opened and not yet unloaded.
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

  // Full paths of the non-scene entries, in entry order.
  std::vector<std::string> GetAllAssetNames() const;
  std::vector<std::string> GetAllScenePaths() const;
  bool Contains(std::string_view name) const;
  bool isStreamedSceneAssetBundle() const;

  // By name and type: exact full path or file name first, then the same ignoring case, then the
  // file name without its extension. Null when none fits or the bundle is unloaded.
  AssetPtr LoadAsset(std::string_view name, const AssetType& type = AssetType::Any());
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return AssetCast<T>(LoadAsset(name, AssetType::Of<T>()));
  }
  std::vector<AssetPtr> LoadAllAssets(const AssetType& type = AssetType::Any());
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const AssetType& type = AssetType::Any());
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const AssetType& type = AssetType::Any());
  // The entry the header names as main asset (null when none).
  AssetPtr mainAsset();
  // A scene entry by scene name (file name without extension) or path.
  std::shared_ptr<SceneAsset> LoadSceneAsset(std::string_view sceneName);

  // Forgets the bundle's copy of an object loaded from it (its memory goes with its last holder;
  // other holders keep a live object); the next load decodes the entry again.
  void ReleaseLoaded(const AssetPtr& asset);
  // Unload(true) also marks every object loaded from the bundle destroyed.
  void Unload(bool unloadAllLoadedObjects);
  bool unloaded() const { return unloaded_; }
  const bundle::Index& index() const { return index_; }
  size_t byteSize() const { return bytes_.size(); }

  AssetBundle(std::vector<uint8_t> bytes, bundle::Index index, std::string name);

 private:
  int Find(std::string_view name, const AssetType& type, bool scenes) const;
  AssetPtr Decode(int i);

  std::vector<uint8_t> bytes_;
  bundle::Index index_;
  std::vector<AssetPtr> loaded_;  // per entry, once decoded
  bool unloaded_ = false;
};

}  // namespace engine
