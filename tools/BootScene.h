#pragma once
// The boot scene as the player loads it: the application object and the updater's object (updater,
// downloader, reachability monitor) created in one batch, so every creation hook has run before the
// first start hook; and AppMgr's hooks filled with the real update layer, asset registry and Lua host.
#include <functional>
#include <memory>
#include <string>

#include "app/AppBehaviour.h"
#include "app/AppMgr.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "resources/AssetRequest.h"
#include "update/Updater.h"

namespace emberlyn::tools {

// The asset registry's manifest request as AppMgr waits on it.
class ManifestStartupRequest : public IStartupRequest {
 public:
  explicit ManifestStartupRequest(std::shared_ptr<vorn::ManifestRequest> request) : request_(std::move(request)) {}
  bool IsDone() const override { return !request_ || request_->IsDone(); }
  std::string error() const override;
  void Release() override {
    if (request_) request_->Release();
  }
  const std::shared_ptr<vorn::ManifestRequest>& request() const { return request_; }

 private:
  std::shared_ptr<vorn::ManifestRequest> request_;
};

struct BootSceneSettings {
  std::string baseURL;  // the content host, ending with "/"
  bool openAppCheck = false;
  bool development = false;
};

struct BootSceneObjects {
  engine::Handle<AppBehaviour> app;
  engine::Handle<vorn::Updater> updater;
  engine::Handle<engine::Camera> camera;  // the main camera
};

class BootScene {
 public:
  // The real layers: update layer at AppMgr::Start, the asset registry's manifest, LuaMgr (with every
  // framework binding registered).
  static void InstallHooks();
  // Places the scene. The objects' start hooks run in the next frame.
  static BootSceneObjects Load(const BootSceneSettings& settings);
};

}  // namespace emberlyn::tools
