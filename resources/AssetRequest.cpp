#include "resources/AssetRequest.h"

#include <algorithm>
#include <exception>

#include "engine/assets/Template.h"
#include "engine/core/Invoke.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "resources/Assets.h"
#include "resources/ContainerStamp.h"
#include "resources/ResourceNames.h"
#include "resources/Versions.h"
#include "engine/text/TextUtils.h"

namespace vorn {
namespace {

std::string FileNameOf(const std::string& path) { return std::string(LastComponent(path)); }

bool AllDone(const BundleRequestPtr& b, const std::vector<BundleRequestPtr>& children) {
  if (b && !b->isDone()) return false;
  for (auto& c : children)
    if (c && !c->isDone()) return false;
  return true;
}

// The first error of the bundle and its dependencies, in order; empty when none failed.
std::string FirstError(const BundleRequestPtr& b, const std::vector<BundleRequestPtr>& children) {
  if (b && !b->error().empty()) return b->error();
  for (auto& c : children)
    if (c && !c->error().empty()) return c->error();
  return {};
}

float MeanProgress(const BundleRequestPtr& b, const std::vector<BundleRequestPtr>& children) {
  float sum = b ? b->progress() : 0.0f;
  for (auto& c : children) sum += c ? c->progress() : 0.0f;
  return sum / static_cast<float>(children.size() + 1);
}

// False while the bundle or a dependency still loads. Then *err is why the second stage cannot start
// ("bundle == null" without a bundle, else the first error), empty when it can.
bool BundlesSettled(const BundleRequestPtr& b, const std::vector<BundleRequestPtr>& children, std::string* err) {
  if (!b) {
    *err = "bundle == null";
    return true;
  }
  if (!AllDone(b, children)) return false;
  *err = FirstError(b, children);
  return true;
}

// Bundles first (30%), then the second stage's own request.
template <class Request>
float TwoStageProgress(const std::shared_ptr<Request>& second, const BundleRequestPtr& b,
                       const std::vector<BundleRequestPtr>& children) {
  if (second) return 0.3f + 0.7f * second->progress();
  return 0.3f * MeanProgress(b, children);
}

// Swaps the references out first: releasing reaches the registry's lists.
void ReleaseAll(BundleRequestPtr& bundle, std::vector<BundleRequestPtr>& children) {
  auto kids = std::move(children);
  children.clear();
  auto b = std::move(bundle);
  bundle = nullptr;
  if (b) Assets::UnloadBundle(b);
  for (auto& c : kids)
    if (c) Assets::UnloadBundle(c);
}

std::string ToLower(std::string_view s) { return engine::AsciiLower(s); }

}  // namespace

// ---- Reference

void Reference::Require(engine::Object* obj) {
  if (!_requires) _requires.emplace();
  _requires->push_back(engine::Handle<engine::Object>(obj));
  Retain();
}

void Reference::Dequire(engine::Object* obj) {
  if (!_requires) return;
  auto& list = *_requires;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == obj && obj) {
      list.erase(list.begin() + static_cast<long>(i));
      if (list.empty()) _requires.reset();
      Release();
      return;
    }
  }
}

bool Reference::IsUnused() {
  if (_requires) {
    // Take the list out first: Release may reach the registry.
    auto list = std::move(*_requires);
    _requires.reset();
    std::vector<engine::Handle<engine::Object>> alive;
    int dead = 0;
    for (auto& h : list) {
      if (h)
        alive.push_back(h);
      else
        ++dead;
    }
    if (!alive.empty()) _requires = std::move(alive);
    for (int i = 0; i < dead; ++i) Release();
  }
  return refCount < 1;
}

// ---- AssetRequest

void AssetRequest::Release() {
  Reference::Release();
  if (refCount <= 0) Assets::OnReleased(shared_from_this());
}

void AssetRequest::set_loadState(LoadState s) {
  _loadState = s;
  if (s == LoadState::Loaded) Complete();
}

void AssetRequest::Complete() {
  if (!completed) return;
  auto cb = std::move(completed);
  completed = nullptr;
  try {
    cb(*this);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("AssetRequest completed callback: ") + e.what());
  }
}

bool AssetRequest::CommonStep() {
  if (!isDone()) return false;
  Complete();
  return true;
}

void AssetRequest::Load() {
  if (!Assets::runtimeMode) asset = engine::SafeInvoke(Assets::loadDelegate, name, assetType);
  if (!asset) set_error("error! file not exist:" + name);
  Finish();
}

void AssetRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  if (asset && !Assets::runtimeMode) asset->MarkDestroyed();
  asset = nullptr;
  _loadState = LoadState::Unload;
  completed = nullptr;
}

bool AssetRequest::Update() { return !CommonStep(); }

// ---- BundleRequest

std::shared_ptr<engine::AssetBundle> BundleRequest::assetBundle() const {
  return std::dynamic_pointer_cast<engine::AssetBundle>(asset);
}

void BundleRequest::Load() {
  std::shared_ptr<engine::AssetBundle> b;
  if (IsSafeResourceName(assetBundleName)) b = Versions::LoadAssetBundleFromFile(name);
  if (!b) {
    set_error(name + " LoadFromFile failed.");
    // Its bytes may have rotted inside a structurally whole container: the next update checks it.
    if (IsSafeResourceName(assetBundleName)) ContainerStamp::RequestCheck();
  }
  asset = b;
  Finish();
}

void BundleRequest::UnloadBundle() {
  if (auto b = assetBundle()) b->Unload(true);
  asset = nullptr;
  _loadState = LoadState::Unload;
}

void BundleRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  UnloadBundle();
}

// ---- BundleRequestAsync

void BundleRequestAsync::Load() {
  if (started_) return;
  started_ = true;
  if (IsSafeResourceName(assetBundleName)) _request = Versions::LoadAssetBundleFromFileAsync(name);
  if (!_request) {
    set_error(name + " LoadFromFile failed.");
    Finish();  // nothing will ever finish it otherwise
    return;
  }
  _loadState = LoadState::LoadAsset;
}

bool BundleRequestAsync::Update() {
  if (CommonStep()) return false;
  if (_loadState == LoadState::LoadAsset && _request && _request->isDone()) {
    asset = _request->assetBundle();
    if (!asset) set_error("unable to load assetBundle:" + name);
    Finish();
  }
  return true;
}

void BundleRequestAsync::LoadImmediate() {
  if (isDone()) return;
  started_ = true;
  engine::Debug::LogWarning("LoadImmediate:" + assetBundleName);
  std::shared_ptr<engine::AssetBundle> b;
  if (IsSafeResourceName(assetBundleName)) b = Versions::LoadAssetBundleFromFile(name);
  if (!b) set_error("unable to load assetBundle:" + name);
  asset = b;
  _request = nullptr;
  Finish();
}

float BundleRequestAsync::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init || !_request) return 0.0f;
  return _request->progress();
}

void BundleRequestAsync::Unload() {
  if (_loadState == LoadState::Unload) return;
  _request = nullptr;
  UnloadBundle();
}

// ---- WebBundleRequest

void WebBundleRequest::Load() {
  if (_request) return;
  _request = engine::WebRequest::Get(name);
  _request->SendWebRequest();
  _loadState = LoadState::LoadAssetBundle;
}

bool WebBundleRequest::Update() {
  if (CommonStep()) return false;
  if (_request && _request->isDone()) {
    if (_request->hasError()) {
      set_error(_request->error());
    } else {
      asset = engine::AssetBundle::LoadFromMemory(_request->data(), FileNameOf(assetBundleName));
      if (!asset) set_error("unable to load assetBundle:" + name);
    }
    Finish();
  }
  return true;
}

float WebBundleRequest::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init || !_request) return 0.0f;
  return _request->downloadProgress();
}

void WebBundleRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  if (_request) _request->Dispose();
  _request = nullptr;
  UnloadBundle();
}

// ---- BundleAssetRequest

std::string BundleAssetRequest::AssetFileName() const { return FileNameOf(name); }

void BundleAssetRequest::Load() {
  bundleRequest = Assets::LoadBundle(assetBundleName);
  for (auto& dep : Assets::GetAllDependencies(assetBundleName)) children.push_back(Assets::LoadBundle(dep));
  auto bundle = bundleRequest ? bundleRequest->assetBundle() : nullptr;
  if (!bundleRequest) {
    set_error("bundle == null");
  } else if (!bundle) {
    set_error(bundleRequest->error().empty() ? "bundle == null" : bundleRequest->error());
  } else {
    asset = bundle->LoadAsset(AssetFileName(), assetType);
    if (!asset) set_error("asset == null");
  }
  Finish();
}

void BundleAssetRequest::ReleaseBundles() { ReleaseAll(bundleRequest, children); }

void BundleAssetRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  ReleaseBundles();
  asset = nullptr;
  _loadState = LoadState::Unload;
  completed = nullptr;
}

// ---- BundleAssetRequestAsync

void BundleAssetRequestAsync::Load() {
  if (_loadState != LoadState::Init) return;
  bundleRequest = Assets::LoadBundleAsync(assetBundleName);
  for (auto& dep : Assets::GetAllDependencies(assetBundleName)) children.push_back(Assets::LoadBundleAsync(dep));
  _loadState = LoadState::LoadAssetBundle;
}

bool BundleAssetRequestAsync::Update() {
  if (CommonStep()) return false;
  if (_loadState == LoadState::Init) return true;
  if (_request) {
    if (_request->isDone()) {
      asset = _request->asset();
      if (!asset) set_error("asset == null");
      Finish();
    }
    return true;
  }
  std::string err;
  if (!BundlesSettled(bundleRequest, children, &err)) return true;
  if (!err.empty()) {
    set_error(err);
    Finish();
    return true;
  }
  auto bundle = bundleRequest->assetBundle();
  if (bundle) _request = bundle->LoadAssetAsync(AssetFileName(), assetType);
  if (!_request) {
    set_error("request == null");
    Finish();
    return true;
  }
  _loadState = LoadState::LoadAsset;
  return true;
}

void BundleAssetRequestAsync::LoadImmediate() {
  if (isDone()) return;
  if (_loadState == LoadState::Init) Load();
  if (bundleRequest) bundleRequest->LoadImmediate();
  for (auto& c : children)
    if (c) c->LoadImmediate();
  auto bundle = bundleRequest ? bundleRequest->assetBundle() : nullptr;
  asset = bundle ? bundle->LoadAsset(AssetFileName(), assetType) : nullptr;
  if (!asset) set_error("asset == null");
  _request = nullptr;
  Finish();
}

float BundleAssetRequestAsync::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init) return 0.0f;
  return TwoStageProgress(_request, bundleRequest, children);
}

void BundleAssetRequestAsync::Unload() {
  if (_loadState == LoadState::Unload) return;
  _request = nullptr;
  BundleAssetRequest::Unload();
}

// ---- SceneAssetRequest

SceneAssetRequest::SceneAssetRequest(std::string path, std::string bundle, bool additive)
    : assetBundleName(std::move(bundle)),
      loadSceneMode(additive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single) {
  name = path;
  std::string file = FileNameOf(path);
  size_t dot = file.rfind('.');
  sceneName = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

void SceneAssetRequest::Load() {
  if (!assetBundleName.empty()) {
    bundleRequest = Assets::LoadBundle(assetBundleName);
    if (!bundleRequest || !bundleRequest->assetBundle()) {
      set_error("bundle == null");
      Finish();
      return;
    }
    for (auto& dep : Assets::GetAllDependencies(assetBundleName)) children.push_back(Assets::LoadBundle(dep));
  }
  if (engine::SceneManager::LoadScene(sceneName, loadSceneMode))
    sceneLoaded_ = true;
  else
    set_error(engine::SceneManager::NotFoundMessage(sceneName));
  Finish();
}

void SceneAssetRequest::ReleaseBundles() { ReleaseAll(bundleRequest, children); }

void SceneAssetRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  ReleaseBundles();
  if (loadSceneMode == engine::LoadSceneMode::Additive && sceneLoaded_)
    engine::SceneManager::UnloadSceneAsync(sceneName);
  sceneLoaded_ = false;
  asset = nullptr;
  _loadState = LoadState::Unload;
  completed = nullptr;
}

// ---- SceneAssetRequestAsync

void SceneAssetRequestAsync::StartScene() {
  _request = engine::SceneManager::LoadSceneAsync(sceneName, loadSceneMode);
  if (!_request) {
    std::string msg = engine::SceneManager::NotFoundMessage(sceneName);
    set_error(msg);
    Finish();
    return;
  }
  _loadState = LoadState::LoadAsset;
}

void SceneAssetRequestAsync::Load() {
  if (_loadState != LoadState::Init) return;
  if (assetBundleName.empty()) {
    StartScene();
    return;
  }
  bundleRequest = Assets::LoadBundleAsync(assetBundleName);
  for (auto& dep : Assets::GetAllDependencies(assetBundleName)) children.push_back(Assets::LoadBundleAsync(dep));
  _loadState = LoadState::LoadAssetBundle;
}

bool SceneAssetRequestAsync::Update() {
  if (CommonStep()) return false;
  if (_loadState == LoadState::Init) return true;
  if (_request) {
    if (_request->isDone()) {
      sceneLoaded_ = true;
      Finish();
    }
    return true;
  }
  std::string err;
  if (!BundlesSettled(bundleRequest, children, &err)) return true;
  if (!err.empty()) {
    set_error(err);
    Finish();
    return true;
  }
  StartScene();
  return true;
}

float SceneAssetRequestAsync::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init) return 0.0f;
  return TwoStageProgress(_request, bundleRequest, children);
}

void SceneAssetRequestAsync::Unload() {
  if (_loadState == LoadState::Unload) return;
  SceneAssetRequest::Unload();
  _request = nullptr;
}

// ---- WebAssetRequest

void WebAssetRequest::Load() {
  if (_www) return;
  _www = engine::WebRequest::Get(name);
  _www->SendWebRequest();
  _loadState = LoadState::LoadAsset;
}

bool WebAssetRequest::Update() {
  if (CommonStep()) return false;
  if (_loadState != LoadState::LoadAsset || !_www || !_www->isDone()) return true;
  if (_www->hasError()) {
    set_error(_www->error());
  } else if (assetType.kind == engine::AssetKind::Texture) {
    auto tex = engine::Texture2D::FromPNG(_www->data());
    if (tex) {
      tex->set_name(FileNameOf(name));
      asset = tex;
    } else {
      set_error("unable to decode texture:" + name);
    }
  } else if (assetType.kind == engine::AssetKind::Bytes) {
    text = _www->text();
  } else {
    bytes = _www->data();
  }
  Finish();
  return true;
}

float WebAssetRequest::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init || !_www) return 0.0f;
  return _www->downloadProgress();
}

void WebAssetRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  if (asset) asset->MarkDestroyed();
  asset = nullptr;
  if (_www) _www->Dispose();
  _www = nullptr;
  text.clear();
  bytes.clear();
  _loadState = LoadState::Unload;
  completed = nullptr;
}

// ---- ManifestRequest

void ManifestRequest::Load() {
  if (_loadState != LoadState::Init) return;
  assetName = FileNameOf(name);
  if (!Assets::runtimeMode) {
    Finish();
    return;
  }
  // Every ".asset" in the file name becomes the bundle extension.
  std::string bundle;
  const std::string from = ".asset";
  for (size_t pos = 0;;) {
    size_t at = assetName.find(from, pos);
    if (at == std::string::npos) {
      bundle += assetName.substr(pos);
      break;
    }
    bundle += assetName.substr(pos, at - pos) + Assets::Extension;
    pos = at + from.size();
  }
  request = Assets::LoadBundleAsync(ToLower(bundle));
  _loadState = LoadState::LoadAssetBundle;
}

bool ManifestRequest::Update() {
  if (CommonStep()) return false;
  if (_loadState == LoadState::Init) return true;
  if (!request) {
    set_error("request == null");
    Finish();
    return true;
  }
  if (!request->isDone()) return true;
  auto bundle = request->assetBundle();
  if (!bundle) {
    set_error("assetBundle == null");
  } else {
    auto obj = bundle->LoadAsset(assetName, engine::AssetType::Of(engine::AssetKind::Data, Manifest::kTypeName));
    std::string why;
    auto manifest = obj ? Manifest::FromAsset(obj, &why) : nullptr;
    if (!manifest) {
      set_error("manifest == null");
    } else if (std::string bad = manifest->CheckIndices(); !bad.empty()) {
      engine::Debug::LogError("manifest error: " + bad);
      set_error("manifest error: " + bad);
    } else {
      asset = obj;
      Assets::OnLoadManifest(manifest);
    }
  }
  Finish();
  return true;
}

float ManifestRequest::progress() const {
  if (isDone()) return 1.0f;
  if (_loadState == LoadState::Init || !request) return 0.0f;
  return request->progress();
}

void ManifestRequest::Unload() {
  if (_loadState == LoadState::Unload) return;
  auto r = std::move(request);
  request = nullptr;
  if (r) Assets::UnloadBundle(r);
  asset = nullptr;
  _loadState = LoadState::Unload;
  completed = nullptr;
}

}  // namespace vorn
