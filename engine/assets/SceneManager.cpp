/*
 * Finds scenes in the open bundles, builds their root objects and keeps the list of loaded scenes
 * that the queries copy from. A load looks the asset up at once; Instantiate then does the work
 * right away, at the end of the frame or when the operation finishes. Unloading goes by the handle
 * given at load time.
 */
#include "engine/assets/SceneManager.h"

#include <algorithm>

#include "engine/assets/Template.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

struct SceneState {
  std::vector<Scene> scenes;
  int nextHandle = 1;
  bool resetHooked = false;
};

SceneState& St() {
  static SceneState* s = new SceneState();
  if (!s->resetHooked) {
    // Set before OnReset because the hook itself calls St(). The hook clears the other fields but
    // leaves this flag, so it is registered just once.
    s->resetHooked = true;
    Engine::OnReset(Engine::ResetOrder::Engine, "SceneManager", [] {
      St().scenes.clear();
      St().nextHandle = 1;
    });
  }
  return *s;
}

std::shared_ptr<SceneAsset> FindScene(const std::string& name) {
  for (auto& b : AssetBundle::GetAllLoadedAssetBundles())
    if (auto s = b->LoadSceneAsset(name)) return s;
  return nullptr;
}

void Instantiate(const std::string& requested, const SceneAsset& asset, LoadSceneMode mode) {
  if (mode == LoadSceneMode::Single) {
    Engine::Get().UnloadScene();
    St().scenes.clear();
  }
  Scene scene;
  std::string fileName = asset.name();
  size_t dot = fileName.rfind('.');
  // "Main.scene" becomes "Main" and "a.b.scene" becomes "a.b"; a name whose only dot comes first,
  // such as ".x", stays whole.
  scene.name = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  if (scene.name.empty()) scene.name = requested;
  scene.path = asset.path();
  scene.handle = St().nextHandle++;
  Engine::Get().BeginBatch();
  for (auto& node : asset.roots()) scene.roots.emplace_back(InstantiateNode(node, nullptr));
  Engine::Get().EndBatch();
  // Listed after the batch has ended, so code that runs inside the batch does not find the new
  // scene yet.
  St().scenes.push_back(std::move(scene));
}

class SceneLoadOperation : public AsyncOperation {
 public:
  SceneLoadOperation(std::string name, std::shared_ptr<SceneAsset> asset, LoadSceneMode mode)
      : name_(std::move(name)), asset_(std::move(asset)), mode_(mode) {}

 private:
  void OnFinish() override { Instantiate(name_, *asset_, mode_); }
  std::string name_;
  std::shared_ptr<SceneAsset> asset_;
  LoadSceneMode mode_;
};

class SceneUnloadOperation : public AsyncOperation {
 public:
  explicit SceneUnloadOperation(int handle) : handle_(handle) {}

 private:
  void OnFinish() override {
    auto& list = St().scenes;
    // The scene may have gone since the request, through a single-mode load or another unload.
    // Handles are not reused between resets, so a later scene of the same name is not hit.
    auto it = std::find_if(list.begin(), list.end(), [&](const Scene& s) { return s.handle == handle_; });
    if (it == list.end()) return;
    // A copy, because the erase would leave a reference dangling while the roots are still needed.
    Scene s = *it;
    list.erase(it);
    for (auto& r : s.roots)
      if (r) Object::Destroy(r.get());
  }
  int handle_;
};

}  // namespace

std::string SceneManager::NotFoundMessage(const std::string& sceneName) {
  return "Scene '" + sceneName +
         "' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
         "loaded.";
}

bool SceneManager::LoadScene(const std::string& sceneName, LoadSceneMode mode) {
  auto asset = FindScene(sceneName);
  if (!asset) {
    Debug::LogError(NotFoundMessage(sceneName));
    return false;
  }
  // A single-mode load destroys every object that does not survive it: inside a frame it completes
  // at the end of the frame, so the hook or routine that asked keeps its own object until then.
  if (mode == LoadSceneMode::Single) {
    Engine::Get().AtEndOfFrame([sceneName, asset, mode] { Instantiate(sceneName, *asset, mode); });
  } else {
    Instantiate(sceneName, *asset, mode);
  }
  // True means the scene was found; a single-mode load may still be waiting, with the old scenes
  // listed until then.
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& sceneName, LoadSceneMode mode) {
  auto asset = FindScene(sceneName);
  if (!asset) {
    Debug::LogError(NotFoundMessage(sceneName));
    return nullptr;
  }
  auto op = std::make_shared<SceneLoadOperation>(sceneName, asset, mode);
  TrackOperation(op);
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& sceneName) {
  for (auto& s : St().scenes) {
    if (s.name == sceneName || s.path == sceneName) {
      auto op = std::make_shared<SceneUnloadOperation>(s.handle);
      TrackOperation(op);
      return op;
    }
  }
  return nullptr;
}

std::vector<Scene> SceneManager::loadedScenes() { return St().scenes; }
int SceneManager::sceneCount() { return static_cast<int>(St().scenes.size()); }
// The front is the scene listed longest, so an additive load beside it does not change the answer.
// With none loaded the result has handle 0, which isLoaded() reports as false.
Scene SceneManager::GetActiveScene() { return St().scenes.empty() ? Scene{} : St().scenes.front(); }
Scene SceneManager::GetSceneByName(const std::string& sceneName) {
  for (auto& s : St().scenes)
    if (s.name == sceneName) return s;
  return Scene{};
}

}  // namespace engine
