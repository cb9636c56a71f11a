/*
 * Opens asset bundles from memory or from a range of a file, finds entries by name and decodes
 * them on demand, caching each object so that later requests share it. Asynchronous requests are
 * frame counters around this synchronous work: a create request already holds its bundle, while an
 * asset request decodes when it finishes. A frame hook pumps the running operations, and polling
 * isDone can finish one earlier in the frame. The shared state has no lock, so calls must not
 * overlap between threads.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/assets/Template.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/font/FontAsset.h"
#include "engine/render/MaterialAsset.h"
#include "engine/text/TextUtils.h"

namespace engine {
namespace {

// `running` owns its operations until they are done, while `bundles` is weak so that listing a
// bundle does not keep it loaded. A `hook` of 0 means no frame hook is installed, and `frames` is
// the wait given to new operations.
struct AsyncState {
  std::vector<std::shared_ptr<AsyncOperation>> running;
  std::vector<std::weak_ptr<AssetBundle>> bundles;
  Engine::HookId hook = 0;
  int frames = 1;
  bool resetHooked = false;
};

AsyncState& A() {
  static AsyncState* s = new AsyncState();
  return *s;
}

void EnsureResetHook() {
  if (A().resetHooked) return;
  // Not cleared by the reset itself, so the hook is registered once however many resets follow.
  A().resetHooked = true;
  Engine::OnReset(Engine::ResetOrder::Engine, "AssetBundle", [] {
    A().running.clear();
    A().bundles.clear();
    A().hook = 0;
    A().frames = 1;
  });
}

// Cuts the last extension only: "Main.lua.bytes" gives "Main.lua". A name whose only dot comes
// first, such as ".cfg", stays whole. The result views the caller's text and must not outlive it.
std::string_view Stem(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// Lets a unique_ptr close the file on each early return of LoadFromFile.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

// ---- AsyncOperation

AsyncOperation::AsyncOperation() {
  EnsureResetHook();
  startFrame_ = Time::frameCount();
  // Copied per operation, so SetFramesToComplete affects only operations created afterwards.
  frames_ = A().frames;
}

// Negative counts become 0, which makes a new operation due in the frame it starts.
void AsyncOperation::SetFramesToComplete(int frames) { A().frames = std::max(0, frames); }
int AsyncOperation::framesToComplete() { return A().frames; }

// With a wait of 1, an operation started in frame 10 is due from frame 11.
bool AsyncOperation::Due() const { return Time::frameCount() - startFrame_ >= frames_; }

bool AsyncOperation::isDone() const {
  // Asking can do the work: a due operation is finished here, inside a const method, and its
  // `completed` callback runs before the answer returns. `finishing_` stops a second start when
  // OnFinish leads back here; such an inner call gets false.
  if (!done_ && !finishing_ && Due()) const_cast<AsyncOperation*>(this)->Finish();
  return done_;
}

float AsyncOperation::progress() const {
  if (isDone()) return 1.0f;
  // Guards the division below; a zero wait gets here while OnFinish is still running.
  if (frames_ <= 0) return 0.0f;
  float p = static_cast<float>(Time::frameCount() - startFrame_) / static_cast<float>(frames_);
  // Held at 0.9 so that 1.0 means done: 3 of 4 frames gives 0.75, 19 of 20 gives 0.9.
  return std::clamp(p, 0.0f, 0.9f);
}

// Skips the remaining frames; does nothing when the operation is done or already finishing.
void AsyncOperation::FinishNow() {
  if (!done_ && !finishing_) Finish();
}

void AsyncOperation::Finish() {
  finishing_ = true;
  OnFinish();
  // Set before the callback, so that the callback sees isDone() true and can read the result.
  done_ = true;
  finishing_ = false;
  if (completed) {
    // Moved out before the call, so it runs once and the callback may assign `completed` anew.
    auto cb = std::move(completed);
    completed = nullptr;
    cb(*this);
  }
}

void AsyncOperation::Pump() {
  // Swap the list out: finishing may start new operations.
  std::vector<std::shared_ptr<AsyncOperation>> list;
  list.swap(A().running);
  std::vector<std::shared_ptr<AsyncOperation>> keep;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& op = list[i];
    // Operations already finished through isDone or FinishNow are dropped here.
    if (op->done_) continue;
    if (op->Due()) {
      op->Finish();
    } else {
      keep.push_back(op);
    }
  }
  // Operations started by callbacks during this pass landed in the emptied list; they join behind
  // those still waiting and are looked at in the next pump.
  for (auto& op : A().running) keep.push_back(op);
  A().running.swap(keep);
  // The hook exists only while something is waiting; TrackOperation installs it again.
  if (A().running.empty() && A().hook) {
    Engine::Get().RemoveFrameHook(A().hook);
    A().hook = 0;
  }
}

// The list shares ownership, so an operation completes even if its caller lets go of it.
void TrackOperation(const std::shared_ptr<AsyncOperation>& op) {
  A().running.push_back(op);
  if (!A().hook) A().hook = Engine::Get().AddFrameHook(FramePhase::EarlyUpdate, [] { AsyncOperation::Pump(); });
}

// `result` may be null after a failed load; the request still completes, with no bundle.
std::shared_ptr<AssetBundleCreateRequest> AssetBundleCreateRequest::Make(std::shared_ptr<AssetBundle> result) {
  auto op = std::shared_ptr<AssetBundleCreateRequest>(new AssetBundleCreateRequest());
  op->bundle_ = std::move(result);
  TrackOperation(op);
  return op;
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Make(std::shared_ptr<AssetBundle> bundle, std::string name,
                                                             AssetType type, bool all) {
  auto op = std::shared_ptr<AssetBundleRequest>(new AssetBundleRequest());
  // Held weakly, as the lock() in OnFinish shows: a waiting request does not keep its bundle
  // alive.
  op->bundle_ = bundle;
  op->name_ = std::move(name);
  op->type_ = std::move(type);
  op->all_flag_ = all;
  TrackOperation(op);
  return op;
}

void AssetBundleRequest::OnFinish() {
  auto b = bundle_.lock();
  // A bundle released or unloaded during the wait gives an empty result, and the operation still
  // counts as done.
  if (!b || b->unloaded()) return;
  if (all_flag_) {
    all_ = b->LoadAllAssets(type_);
    asset_ = all_.empty() ? nullptr : all_.front();
  } else {
    asset_ = b->LoadAsset(name_, type_);
    if (asset_) all_.push_back(asset_);
  }
}

// ---- AssetBundle

AssetBundle::AssetBundle(std::vector<uint8_t> bytes, bundle::Index index, std::string name)
    : bytes_(std::move(bytes)), index_(std::move(index)) {
  // One slot per entry, so the same index serves `entries` and `loaded_`.
  loaded_.resize(index_.entries.size());
  set_name(std::move(name));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string name) {
  EnsureResetHook();
  bundle::Index idx;
  std::string why;
  if (!bundle::Parse(bytes.data(), bytes.size(), idx, &why)) {
    Debug::LogError("AssetBundle: " + name + ": " + why);
    return nullptr;
  }
  // Cuts off whatever follows the bundle in the buffer. `idx` must be read here, before it is
  // moved into the new object.
  bytes.resize(idx.totalLength);
  auto b = std::make_shared<AssetBundle>(std::move(bytes), std::move(idx), std::move(name));
  auto& list = A().bundles;
  // Entries of dead bundles are removed on each load, which keeps the list from growing.
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
  list.push_back(b);
  return b;
}

// The bundle may sit inside a larger file: the header at `offset` is read first to learn the total
// length, then the rest.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint64_t offset, std::string name,
                                                       uint64_t maxLength) {
  if (name.empty()) name = std::filesystem::path(path).filename().string();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  std::error_code ec;
  if (!f || !std::filesystem::is_regular_file(path, ec)) {
    Debug::LogError("AssetBundle: cannot open " + path);
    return nullptr;
  }
  uint64_t size = std::filesystem::file_size(path, ec);
  // `offset > size` is tested first because the subtraction is unsigned: size 100 with offset 120
  // would wrap to a huge number and pass as enough room.
  if (ec || offset > size || size - offset < bundle::kHeaderSize ||
      std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    Debug::LogError("AssetBundle: no bundle in " + path + " at " + std::to_string(offset));
    return nullptr;
  }
  uint8_t head[bundle::kHeaderSize];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) {
    Debug::LogError("AssetBundle: no bundle in " + path + " at " + std::to_string(offset));
    return nullptr;
  }
  uint64_t total = bundle::PeekTotalLength(head, sizeof head);
  // Checked before the buffer is allocated. In a 1000-byte file with offset 200, a total above 800
  // is refused, as is one above the caller's limit.
  if (total == 0 || total > size - offset || total > maxLength) {
    Debug::LogError("AssetBundle: no bundle in " + path + " at " + std::to_string(offset));
    return nullptr;
  }
  std::vector<uint8_t> bytes(total);
  std::copy(head, head + sizeof head, bytes.begin());
  size_t rest = static_cast<size_t>(total - sizeof head);
  if (rest && std::fread(bytes.data() + sizeof head, 1, rest, f.get()) != rest) {
    Debug::LogError("AssetBundle: cannot read " + path);
    return nullptr;
  }
  return LoadFromMemory(std::move(bytes), std::move(name));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint64_t offset,
                                                                         std::string name, uint64_t maxLength) {
  // The file is read before this returns; only the completion is delayed.
  return AssetBundleCreateRequest::Make(LoadFromFile(path, offset, std::move(name), maxLength));
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> out;
  for (auto& w : A().bundles)
    if (auto b = w.lock())
      if (!b->unloaded()) out.push_back(b);
  return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (unloaded_) return out;
  for (auto& e : index_.entries)
    if (e.kind != AssetKind::Scene) out.push_back(e.path);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  if (unloaded_) return out;
  for (auto& e : index_.entries)
    if (e.kind == AssetKind::Scene) out.push_back(e.path);
  return out;
}

// Counts scenes too, so it can be true for a name that LoadAsset, which skips scenes, answers with
// null.
bool AssetBundle::Contains(std::string_view name) const { return Find(name, AssetType::Any(), true) >= 0; }

bool AssetBundle::isStreamedSceneAssetBundle() const {
  // all_of is true for an empty list, hence the separate test.
  return !index_.entries.empty() &&
         std::all_of(index_.entries.begin(), index_.entries.end(), [](auto& e) { return e.kind == AssetKind::Scene; });
}

// Runs three full passes, from strict to loose, so an exact match late in the index beats a loose
// one near its start. For an entry named "Main.lua.bytes", that name matches in the first pass,
// "main.lua.bytes" in the second and "main.lua" in the third. The type filters within each pass,
// so a same-named entry of another kind does not hide the wanted one. Returns -1 for no match, an
// empty name or an unloaded bundle.
int AssetBundle::Find(std::string_view name, const AssetType& type, bool scenes) const {
  if (unloaded_ || name.empty()) return -1;
  const auto& es = index_.entries;
  auto fits = [&](const bundle::Entry& e) {
    if (e.kind == AssetKind::Scene && !scenes) return false;
    return type.Accepts(e.kind, e.typeName);
  };
  for (size_t i = 0; i < es.size(); ++i)
    if (fits(es[i]) && (es[i].path == name || es[i].name == name)) return static_cast<int>(i);
  for (size_t i = 0; i < es.size(); ++i)
    if (fits(es[i]) && (AsciiEqualsIgnoreCase(es[i].path, name) || AsciiEqualsIgnoreCase(es[i].name, name)))
      return static_cast<int>(i);
  for (size_t i = 0; i < es.size(); ++i)
    if (fits(es[i]) && AsciiEqualsIgnoreCase(Stem(es[i].name), name)) return static_cast<int>(i);
  return -1;
}

AssetPtr AssetBundle::Decode(int i) {
  if (i < 0 || unloaded_) return nullptr;
  // A cached object that was marked destroyed is not handed out again; the entry is decoded
  // afresh.
  if (loaded_[i] && loaded_[i]->alive()) return loaded_[i];
  const bundle::Entry& e = index_.entries[i];
  const uint8_t* p = bytes_.data() + e.offset;
  // A copy, so the asset does not depend on `bytes_`, which Unload empties.
  std::vector<uint8_t> payload(p, p + e.length);
  AssetPtr out;
  std::string why;
  switch (e.kind) {
    case AssetKind::Bytes:
      out = std::make_shared<TextAsset>(std::move(payload));
      break;
    case AssetKind::Texture:
      out = Texture2D::FromPNG(payload);
      if (!out) why = "not a PNG image";
      break;
    case AssetKind::Data: {
      auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
      if (j.is_discarded())
        why = "data is not JSON";
      else
        out = std::make_shared<DataObject>(e.typeName, std::move(j));
      break;
    }
    case AssetKind::Template: {
      auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
      TemplateNode root;
      if (j.is_discarded())
        why = "template is not JSON";
      else if (FromJson(j, root, &why))
        out = std::make_shared<Template>(e.typeName, std::move(root));
      break;
    }
    case AssetKind::Scene: {
      auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
      if (j.is_discarded())
        why = "scene is not JSON";
      else
        out = SceneAsset::FromJson(j, &why);
      break;
    }
    case AssetKind::Font:
      out = FontAsset::Decode(payload, &why);
      break;
    case AssetKind::Material:
      // Textures named by the material come from this same bundle through Decode, so they are
      // shared with direct loads. The nested call asks for textures only, so it goes no deeper.
      out = MaterialAsset::Decode(
          payload,
          [this](const std::string& path) {
            return AssetCast<Texture2D>(Decode(Find(path, AssetType::Of<Texture2D>(), false)));
          },
          &why);
      break;
    default:
      why = "unknown kind";
  }
  // Failures are not cached: the slot stays as it was, and the next request decodes and logs
  // again.
  if (!out) {
    Debug::LogError("AssetBundle " + name() + ": cannot load " + e.path + ": " + why);
    return nullptr;
  }
  out->set_name(e.name);
  out->set_path(e.path);
  loaded_[i] = out;
  return out;
}

AssetPtr AssetBundle::LoadAsset(std::string_view name, const AssetType& type) {
  return Decode(Find(name, type, false));
}

std::vector<AssetPtr> AssetBundle::LoadAllAssets(const AssetType& type) {
  std::vector<AssetPtr> out;
  if (unloaded_) return out;
  for (size_t i = 0; i < index_.entries.size(); ++i) {
    auto& e = index_.entries[i];
    if (e.kind == AssetKind::Scene || !type.Accepts(e.kind, e.typeName)) continue;
    // Entries that cannot be decoded are left out, so the list, in index order, may be shorter
    // than the number of matches.
    if (auto a = Decode(static_cast<int>(i))) out.push_back(a);
  }
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const AssetType& type) {
  // The name is copied because the caller's view may be gone when the request finishes.
  // shared_from_this needs the bundle to be owned by a shared_ptr.
  return AssetBundleRequest::Make(shared_from_this(), std::string(name), type, false);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const AssetType& type) {
  return AssetBundleRequest::Make(shared_from_this(), {}, type, true);
}

AssetPtr AssetBundle::mainAsset() {
  // A negative index means the bundle names no main asset.
  if (unloaded_ || index_.mainAsset < 0) return nullptr;
  if (index_.entries[index_.mainAsset].kind == AssetKind::Scene) return nullptr;
  return Decode(index_.mainAsset);
}

std::shared_ptr<SceneAsset> AssetBundle::LoadSceneAsset(std::string_view sceneName) {
  if (unloaded_) return nullptr;
  const auto& es = index_.entries;
  for (size_t i = 0; i < es.size(); ++i) {
    if (es[i].kind != AssetKind::Scene) continue;
    // One pass with all rules together, unlike Find: the first scene that matches in any way is
    // taken.
    if (es[i].path == sceneName || es[i].name == sceneName || Stem(es[i].name) == sceneName ||
        AsciiEqualsIgnoreCase(Stem(es[i].name), sceneName) || AsciiEqualsIgnoreCase(es[i].path, sceneName))
      return AssetCast<SceneAsset>(Decode(static_cast<int>(i)));
  }
  return nullptr;
}

// Drops only the cache's reference. The object stays alive for its holders, and the next load of
// that entry makes a new one.
void AssetBundle::ReleaseLoaded(const AssetPtr& asset) {
  if (!asset) return;
  for (auto& a : loaded_)
    if (a == asset) a = nullptr;
}

// With false, assets already handed out stay alive for their holders. A second call does nothing,
// so a later Unload(true) does not destroy what an earlier Unload(false) spared.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloaded_) return;
  unloaded_ = true;
  if (unloadAllLoadedObjects)
    for (auto& a : loaded_)
      if (a) a->MarkDestroyed();
  // The slots are gone from here on, so code that indexes `loaded_` must test `unloaded_` first,
  // as Decode does.
  loaded_.clear();
  bytes_.clear();
  bytes_.shrink_to_fit();
  // Marks the bundle itself, so that alive() turns false for those still holding it.
  MarkDestroyed();
}

}  // namespace engine
