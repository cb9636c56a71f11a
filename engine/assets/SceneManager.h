#pragma once
// Scenes from loaded asset bundles. Single loads unload the current scene first (every root object
// not marked to survive scene changes); additive loads add the scene's roots beside it.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
  std::string name;
  std::string path;
  int handle = 0;
  std::vector<Handle<GameObject>> roots;
  bool isLoaded() const { return handle != 0; }
};

class SceneManager {
 public:
  // Loads the scene now; false (logged) when no loaded bundle has it.
  static bool LoadScene(const std::string& sceneName, LoadSceneMode mode = LoadSceneMode::Single);
  // Finishes after the operation frames; null (logged) when no loaded bundle has the scene.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& sceneName,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  // Destroys the roots of a loaded scene; null when no scene of that name is loaded.
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& sceneName);
  static std::vector<Scene> loadedScenes();
  static int sceneCount();
  static Scene GetActiveScene();
  static Scene GetSceneByName(const std::string& sceneName);
  // The message a failed load logs.
  static std::string NotFoundMessage(const std::string& sceneName);
};

}  // namespace engine
