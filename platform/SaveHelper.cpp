/*
 * Keeps the scripts' values in save files and copies whole files to and from an object store
 * through a Java transfer service. Value calls go through GetSettings, which caches one settings
 * object per full path. A transfer runs from Start to one Java listener per file; each answer is
 * handed to the main thread, counted in a shared Transfer record and may end it through Finish,
 * for downloads after ReplaceSaves. Uploads and downloads have one slot each, which a newer
 * transfer takes over. The static state has no lock, so transfers must be started on the main
 * thread too.
 */
#include "platform/SaveHelper.h"

#include <filesystem>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/files/ReplaceFile.h"
#include "engine/phone/AndroidLayer.h"
#include "platform/MainThread.h"

namespace emberlyn {

namespace fs = std::filesystem;

// Destroys the cached settings objects, so a reference obtained from GetSettings must not be used
// after a reset.
void SaveHelper::ResetState() {
  _FileSettingPath.clear();
  _upload.reset();
  _download.reset();
  _hostActivity.Dispose();
}

// Init, GetSettings and Start come through here before they fill any static state, so whichever
// runs first registers the reset, once. Code that fills the statics by another route must call
// this too.
void SaveHelper::HookReset() {
  // A reset engine is a restarted app: the cache and the running transfers go.
  static std::once_flag hook;
  std::call_once(hook, [] {
    engine::Engine::OnReset(engine::Engine::ResetOrder::Platform, "SaveHelper", &SaveHelper::ResetState);
  });
}

void SaveHelper::Init() {
  HookReset();
  engine::SaveFileHelper::Init();
  // A missing activity is only logged, since the value store does not use it. MakeService calls
  // Init again while _hostActivity is empty.
  try {
    _hostActivity = engine::phone::CurrentActivity();
  } catch (const engine::phone::JavaException& e) {
    engine::Debug::LogError("SaveHelper.Init: no current activity: " + e.message());
  }
}

engine::SaveFileSettings& SaveHelper::GetSettings(const std::string& filePath) {
  HookReset();
  // By full path: two spellings of one file share one cache.
  auto& slot = _FileSettingPath[engine::SaveFileHelper::FullPath(filePath)];
  // A new path has an empty pointer in the map, so its first use builds the object. Adding other
  // paths later does not move it, which keeps the returned reference valid until a reset.
  if (!slot) slot = std::make_unique<engine::SaveFileSettings>(filePath);
  return *slot;
}

// Used on full paths and on bare file names alike. Start and ReplaceSaves each work out the
// temporary's name with it, so both must get the same suffix for the download to be found.
std::string SaveHelper::GetTempName(const std::string& path) { return path + "_temp"; }

void SaveHelper::SaveString(const std::string& dataKey, const std::string& val, const std::string& filePath) {
  GetSettings(filePath).SetString(dataKey, val);
}

std::string SaveHelper::GetString(const std::string& dataKey, const std::string& filePath,
                                  const std::string& defaultValue) {
  return GetSettings(filePath).GetString(dataKey).value_or(defaultValue);
}

// A double holds whole numbers exactly up to 2^53 (9007199254740992); a longer id belongs in
// SaveString.
void SaveHelper::SaveNumber(const std::string& dataKey, double number, const std::string& filePath) {
  GetSettings(filePath).SetNumber(dataKey, number);
}

double SaveHelper::GetNumber(const std::string& dataKey, const std::string& filePath, double defaultValue) {
  return GetSettings(filePath).GetNumber(dataKey).value_or(defaultValue);
}

bool SaveHelper::HaveData(const std::string& dataKey, const std::string& filePath) {
  return GetSettings(filePath).Has(dataKey);
}

void SaveHelper::DeleteData(const std::string& dataKey, const std::string& filePath) {
  GetSettings(filePath).Delete(dataKey);
}

std::vector<std::string> SaveHelper::GetKeys(const std::string& filePath) { return GetSettings(filePath).Keys(); }

bool SaveHelper::FileExists(const std::string& filePath) { return engine::SaveFileHelper::FileExists(filePath); }

// Looks the path up with find, not GetSettings, so deleting a file that was never used creates no
// settings object. A cached object is reloaded and not erased, so references to it stay valid.
void SaveHelper::DeleteFile(const std::string& filePath) {
  engine::SaveFileHelper::DeleteFile(filePath);
  // The cached values went with the file; the next save must not write them back.
  if (auto it = _FileSettingPath.find(engine::SaveFileHelper::FullPath(filePath)); it != _FileSettingPath.end()) {
    it->second->Reload();
  }
}

// ---- transfers

SaveHelper::TransferAdapter::TransferAdapter() : JProxy(engine::phone::kTransferListenerInterface) {}

// Dispatches Java calls by method name. A missing or null argument arrives as an empty text, and a
// name other than the two results goes to the base class.
engine::phone::JValue SaveHelper::TransferAdapter::Invoke(const std::string& method, const engine::phone::JArgs& args) {
  auto text = [&](size_t i) { return i < args.size() ? args[i].asOptString().value_or("") : std::string(); };
  if (method == "OnSuccess") {
    OnSuccess(text(0));
  } else if (method == "OnError") {
    OnError(text(0), text(1));
  } else {
    return JProxy::Invoke(method, args);
  }
  return {};
}

void SaveHelper::TransferAdapter::OnSuccess(const std::string& fileName) { engine::SafeInvoke(_onSuccess, fileName); }

void SaveHelper::TransferAdapter::OnError(const std::string& fileName, const std::string& msg) {
  engine::SafeInvoke(_onFail, fileName, msg);
}

// Drops the file name and message the listener receives: the callbacks passed in already carry the
// file's index.
std::shared_ptr<SaveHelper::TransferAdapter> SaveHelper::MakeAdapter(std::function<void()> onSuccess,
                                                                     std::function<void()> onFail) {
  auto a = std::make_shared<TransferAdapter>();
  // Called on the transfer threads: only hand the result over.
  a->_onSuccess = [onSuccess](const std::string&) { RunOnMainThread(onSuccess); };
  a->_onFail = [onFail](const std::string&, const std::string&) { RunOnMainThread(onFail); };
  return a;
}

engine::phone::JObject SaveHelper::MakeService(int64_t startTime, int64_t expiredTime, const std::string& secretId,
                                               const std::string& secretKey, const std::string& token,
                                               const std::string& endPoint) {
  // Lets a transfer start without an earlier Init, and again after a reset has disposed of the
  // activity.
  if (!_hostActivity) Init();
  engine::phone::JObject cos(engine::phone::kCosManagerClass, engine::phone::JValue(_hostActivity), endPoint);
  using engine::phone::JValue;  // the bridge's call record keeps the keys masked
  // The service takes the expiry before the start time, the reverse of this method's parameters.
  // Both are int64_t, so the compiler would not notice a swap.
  cos.Call<void>("CreateCosService", JValue::Secret(secretId), JValue::Secret(secretKey), JValue::Secret(token),
                 expiredTime, startTime);
  return cos;
}

// Empties the callback and the slot before calling out, so the callback runs at most once and may
// itself start a new transfer without having its slot cleared afterwards. The slot is left alone
// when it holds another transfer.
void SaveHelper::Finish(std::shared_ptr<Transfer>& slot, const std::shared_ptr<Transfer>& t, bool ok) {
  FinishCallback cb = std::move(t->callback);
  t->callback = nullptr;
  if (slot == t) slot.reset();
  engine::SafeInvoke(cb, ok);
}

// True only for the first answer of a file in a transfer that still counts. Both result handlers
// ask this before they touch any counter.
bool SaveHelper::FirstReport(const std::shared_ptr<Transfer>& t, size_t file) {
  if (t->superseded || file >= t->reported.size() || t->reported[file]) return false;
  t->reported[file] = true;
  return true;
}

// Reports failure at the first failed file and success at the last good one. With three files
// answering good, failed, good, the callback gets false at the second answer; the third only
// raises finished to 2.
void SaveHelper::OnUploadResult(const std::shared_ptr<Transfer>& t, size_t file, bool ok) {
  if (!FirstReport(t, file)) return;  // a file answers once; a repeated answer is not another file
  if (ok) ++t->finished;              // files uploaded, also after a failure was reported
  if (!t->callback) return;
  if (!ok) return Finish(_upload, t, false);
  if (t->finished == t->total) Finish(_upload, t, true);
}

void SaveHelper::OnDownloadResult(const std::shared_ptr<Transfer>& t, size_t file, bool ok) {
  if (!FirstReport(t, file) || !t->callback) return;
  if (!ok) return Finish(_download, t, false);
  // With two files, the first good answer makes finished 1 and returns; the second makes it 2 and
  // goes on to replace the saves. The callback therefore runs when the new files are already in
  // place, or none is.
  if (++t->finished < t->total) return;
  Finish(_download, t, ReplaceSaves(*t));
}

// Works in three passes over all files: check, keep the old saves under ".old", move the new ones
// in. A failure in the first two passes leaves the saves untouched; one in the third is rolled
// back.
bool SaveHelper::ReplaceSaves(const Transfer& t) {
  struct Step {
    std::string full, temp, kept;
    bool hadOld = false;
  };
  std::vector<Step> steps;
  // Only paths with a cached settings object need this; without it the cache would go on serving
  // values from before the files changed.
  auto reloadAll = [&] {
    for (const Step& s : steps)
      if (auto it = _FileSettingPath.find(s.full); it != _FileSettingPath.end()) it->second->Reload();
  };
  std::error_code ec;
  for (const auto& [local, remote] : t.downloadMap) {
    Step s;
    s.full = engine::SaveFileHelper::FullPath(local);
    s.temp = GetTempName(s.full);
    // symlink_status does not follow links, so a save or temporary that is a symbolic link counts
    // as not regular and is refused.
    auto old = fs::symlink_status(s.full, ec);
    s.hadOld = fs::exists(old);
    // Checked for every file before the first is replaced: the usual failures replace none.
    if (!fs::is_regular_file(fs::symlink_status(s.temp, ec)) || (s.hadOld && !fs::is_regular_file(old))) {
      engine::Debug::LogError(
          "SaveHelper: cannot replace " + s.full + ": " +
          (s.hadOld && !fs::is_regular_file(old) ? "the save is not a regular file" : "its download is missing"));
      return false;
    }
    s.kept = s.full + ".old";
    steps.push_back(std::move(s));
  }
  // The old saves stay reachable under a second name until every new one is in place, so a rename
  // that fails part-way puts the earlier ones back.
  auto dropKept = [&](size_t upTo) {
    for (size_t i = 0; i < upTo; ++i)
      if (steps[i].hadOld) fs::remove(steps[i].kept, ec);
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!steps[i].hadOld) continue;
    // A leftover ".old" has to go first, because both the hard link and the copy fail when their
    // target exists. The copy serves file systems without hard links.
    fs::remove(steps[i].kept, ec);
    fs::create_hard_link(steps[i].full, steps[i].kept, ec);
    if (ec) fs::copy_file(steps[i].full, steps[i].kept, ec);
    if (ec) {
      engine::Debug::LogError("SaveHelper: cannot keep " + steps[i].full + " while replacing: " + ec.message());
      dropKept(i);
      return false;
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    engine::Debug::Log("移动临时文件:" + s.temp + ",到正式存档:" + s.full);
    std::string error;
    if (engine::MoveFileIntoPlace(s.temp, s.full, engine::Durability::kSynced, &error)) continue;
    engine::Debug::LogError("SaveHelper: cannot replace " + s.full + ": " + error +
                            "; every save of the download is kept");
    // Undoes the moves in reverse: a failure at i = 2 restores 1, then 0, and one at i = 0
    // restores nothing. A save that did not exist before is gone again after the first rename.
    for (size_t j = i; j-- > 0;) {
      // The new file goes back to its temporary, the old one back in place.
      fs::rename(steps[j].full, steps[j].temp, ec);
      if (steps[j].hadOld) fs::rename(steps[j].kept, steps[j].full, ec);
    }
    // Restored files have no ".old" name left, so this removes only those of the saves that were
    // not moved.
    dropKept(steps.size());
    reloadAll();
    return false;
  }
  dropKept(steps.size());
  reloadAll();
  return true;
}

void SaveHelper::Start(bool upload, const std::vector<std::string>& localFileList,
                       const std::vector<std::string>& remoteFileList, int64_t startTime, int64_t expiredTime,
                       const std::string& secretId, const std::string& secretKey, const std::string& token,
                       const std::string& endPoint, const std::string& bucketName, FinishCallback onFinish) {
  // Both refusals return without calling onFinish, and before the slot is touched, so a running
  // transfer carries on.
  if (localFileList.empty() || remoteFileList.empty()) return;
  if (localFileList.size() != remoteFileList.size()) {
    engine::Debug::LogError(std::string("SaveHelper.") + (upload ? "StartUploadFile" : "StartDownloadFile") +
                            ": the local and remote lists differ in length");
    return;
  }
  HookReset();
  std::shared_ptr<Transfer>& slot = upload ? _upload : _download;
  // The older transfer's listeners still hold its record, but FirstReport now refuses their
  // answers: its callback is not called and its downloads replace nothing.
  if (slot) slot->superseded = true;
  auto t = std::make_shared<Transfer>();
  t->callback = std::move(onFinish);
  t->total = static_cast<int>(localFileList.size());
  t->reported.assign(localFileList.size(), false);
  slot = t;
  auto result = upload ? &SaveHelper::OnUploadResult : &SaveHelper::OnDownloadResult;
  try {
    auto service = MakeService(startTime, expiredTime, secretId, secretKey, token, endPoint);
    for (size_t i = 0; i < localFileList.size(); ++i) {
      // One listener per file, so each file's answer is told apart from the others'.
      auto adapter = MakeAdapter([t, result, i] { result(t, i, true); }, [t, result, i] { result(t, i, false); });
      fs::path full(engine::SaveFileHelper::FullPath(localFileList[i]));
      if (upload) {
        engine::Debug::Log("开始上传:\n本地路径:" + full.string() + "\n远端路径:" + remoteFileList[i]);
        service.Call<void>("StartUpload", bucketName, remoteFileList[i], full.string(), engine::phone::JValue(adapter));
        continue;
      }
      // For a save at "/data/a.txt" the service gets the folder "/data" and the name "a.txt_temp",
      // which together are the "/data/a.txt_temp" that ReplaceSaves expects.
      t->downloadMap.emplace_back(localFileList[i], remoteFileList[i]);
      // The temporary goes next to the save under the save's own file name; one left by an earlier
      // download that failed must not pass for this one's.
      std::string tempName = GetTempName(full.filename().string());
      std::error_code ec;
      fs::remove(GetTempName(full.string()), ec);
      engine::Debug::Log("开始下载:\n远端路径:" + remoteFileList[i] + "\n临时文件:" + GetTempName(full.string()));
      service.Call<void>("StartDownload", bucketName, remoteFileList[i], full.parent_path().string(), tempName,
                         engine::phone::JValue(adapter));
    }
  } catch (const engine::phone::JavaException& e) {
    // The layer's text names the failing call, never the credentials passed to it.
    engine::Debug::LogError(std::string("SaveHelper: the transfer could not start: ") + e.javaClass() + ": " +
                            e.message());
    // Fails every file, including those already handed to the service. The first failure ends the
    // transfer, and the marks set for the others make their late answers count for nothing.
    RunOnMainThread([t, result] {
      for (size_t i = 0; i < t->reported.size(); ++i) result(t, i, false);
    });
  }
}

void SaveHelper::StartUploadFile(const std::vector<std::string>& localFileList,
                                 const std::vector<std::string>& remoteFileList, int64_t startTime, int64_t expiredTime,
                                 const std::string& secretId, const std::string& secretKey, const std::string& token,
                                 const std::string& endPoint, const std::string& bucketName,
                                 FinishCallback onUploadFinish) {
  Start(true, localFileList, remoteFileList, startTime, expiredTime, secretId, secretKey, token, endPoint, bucketName,
        std::move(onUploadFinish));
}

void SaveHelper::StartDownloadFile(const std::vector<std::string>& localFileList,
                                   const std::vector<std::string>& remoteFileList, int64_t startTime,
                                   int64_t expiredTime, const std::string& secretId, const std::string& secretKey,
                                   const std::string& token, const std::string& endPoint, const std::string& bucketName,
                                   FinishCallback onDownloadFinish) {
  Start(false, localFileList, remoteFileList, startTime, expiredTime, secretId, secretKey, token, endPoint, bucketName,
        std::move(onDownloadFinish));
}

}  // namespace emberlyn
