#include "tools/BootScene.h"

#include "engine/cloud/ObjectStore.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/phone/AndroidLayer.h"
#include "bindings/Bindings.h"
#include "resources/Assets.h"
#include "update/Downloader.h"
#include "update/NetworkMonitor.h"
#include "update/UpdateBoot.h"

namespace emberlyn::tools {

std::string ManifestStartupRequest::error() const {
  if (!request_) return "no manifest request";
  return request_->error();
}

void BootScene::InstallHooks() {
  vorn::UpdateBoot::Install();
  AppMgr::hooks().initializeAssets = []() -> std::shared_ptr<IStartupRequest> {
    return std::make_shared<ManifestStartupRequest>(vorn::Assets::Initialize());
  };
  // The phone's Android layer, simulated, with the local object store behind its cloud transfers.
  engine::phone::AndroidLayer::Install();
  engine::cloud::ObjectStore::Install();
  // Every framework binding, and the Lua host as the script manager.
  InstallScriptHost();
}

BootSceneObjects BootScene::Load(const BootSceneSettings& settings) {
  auto& eng = engine::Engine::Get();
  BootSceneObjects out;
  eng.BeginBatch();
  engine::GameObject* appObject = engine::GameObject::Create("AppBehaviour");
  out.app = engine::Handle<AppBehaviour>(appObject->AddComponent<AppBehaviour>());
  engine::GameObject* updaterObject = engine::GameObject::Create("Updater");
  updaterObject->AddComponent<vorn::Downloader>();
  updaterObject->AddComponent<vorn::NetworkMonitor>();
  vorn::Updater* updater = updaterObject->AddComponent<vorn::Updater>();
  // Scene settings are in place before the creation hooks run.
  updater->baseURL = settings.baseURL;
  updater->openAppCheck = settings.openAppCheck;
  updater->development = settings.development;
  out.updater = engine::Handle<vorn::Updater>(updater);
  // The scene's main camera: at the origin, looking along +z.
  engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
  cameraObject->tag = engine::Camera::kMainCameraTag;
  out.camera = engine::Handle<engine::Camera>(cameraObject->AddComponent<engine::Camera>());
  eng.EndBatch();
  return out;
}

}  // namespace emberlyn::tools
