// Scripts see SaveHelper's store and transfers; numbers are Lua numbers, key lists Lua arrays and
// the transfer lists Lua arrays of texts. Every save name a script gives is confined to the data
// folder first (engine/files/ScriptFiles.h) and keys and texts must be UTF-8: a refused call raises
// a script error and changes nothing.
#include <stdexcept>

#include "engine/files/ScriptFiles.h"
#include "engine/text/TextUtils.h"
#include "binder/Binder.h"
#include "platform/SaveAdBindings.h"
#include "platform/SaveHelper.h"

namespace emberlyn {

namespace {

using engine::ScriptFileUse;

// Callers must pass on the returned path and not the name the script gave. `what` is the call's
// name as scripts know it.
std::string Save(const char* what, const std::string& name, ScriptFileUse use = ScriptFileUse::kRead) {
  return engine::CheckedScriptFile(what, name, use);
}

// Throws with the call and the offending part named, for example "SaveHelper.SaveString: the key
// is not valid UTF-8; saves hold UTF-8 text only".
void Utf8(const char* what, const char* part, const std::string& text) {
  if (!engine::IsValidUtf8(text))
    throw std::runtime_error(std::string(what) + ": the " + part + " is not valid UTF-8; saves hold UTF-8 text only");
}

// Uploads read the saves; downloads write them and their "_temp" files.
std::vector<std::string> Saves(const char* what, const std::vector<std::string>& names, bool upload) {
  // The result keeps the order and length of `names`, since Start pairs local and remote files by
  // index. The first refused name throws, so a list is accepted whole or not at all.
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) {
    out.push_back(Save(what, n, upload ? ScriptFileUse::kRead : ScriptFileUse::kWrite));
    // The temporary is a second file that the download writes, so its name is checked in its own
    // right: "user.sav" also needs "user.sav_temp" to pass. The result is dropped because Start
    // derives the temporary from the save's full path itself.
    if (!upload) Save(what, SaveHelper::GetTempName(n), ScriptFileUse::kWrite);
  }
  return out;
}

// StartUploadFile / StartDownloadFile with the local names checked first.
auto TransferBinding(const char* what, bool upload, decltype(&SaveHelper::StartUploadFile) start) {
  // Upload and download share one signature, so one wrapper serves both and `start` selects the
  // function. The lambda keeps `what` as a bare pointer, so it must outlive the binding, as the
  // string literals passed below do.
  return [what, upload, start](const std::vector<std::string>& local, const std::vector<std::string>& remote,
                               int64_t startTime, int64_t expiredTime, const std::string& secretId,
                               const std::string& secretKey, const std::string& token, const std::string& endPoint,
                               const std::string& bucketName, SaveHelper::FinishCallback onFinish) {
    // Saves runs while the arguments are evaluated, before `start` is entered. A refused name
    // therefore throws before a running transfer of the same kind is superseded. The remote names
    // pass through unchanged, and differing list lengths are left for Start to refuse.
    start(Saves(what, local, upload), remote, startTime, expiredTime, secretId, secretKey, token, endPoint, bucketName,
          std::move(onFinish));
  };
}

}  // namespace

// Each file call wraps its file argument in Save, and a new binding that takes a file name must do
// the same, because SaveHelper itself accepts any path. The text given as `what` should match the
// registered name, or a script error would point to the wrong call.
void RegisterSaveHelperBindings(lua::Binder& b) {
  using S = SaveHelper;
  b.Module("SaveHelper")
      .About(
          "The key-value save store: values by key in save files below the data folder, and cloud copies of save "
          "files. File names are relative to the persistent data folder; absolute paths and \"..\" are refused.")
      .StaticFunction("Init", &S::Init)
      .Doc("Prepares the cloud transfers; call it once before `StartUploadFile` or `StartDownloadFile`.")
      .StaticFunction("SaveString",
                      [](const std::string& key, const std::string& val, const std::string& file) {
                        // Key, text and file name are all checked before the store is called, so a
                        // valid key with an invalid text leaves the earlier value in place.
                        Utf8("SaveHelper.SaveString", "key", key);
                        Utf8("SaveHelper.SaveString", "text", val);
                        S::SaveString(key, val, Save("SaveHelper.SaveString", file));
                      })
      .Doc("Stores a text under `key` in the save file `filePath` (written at once).", {"key", "value", "filePath"})
      .StaticFunction("GetString",
                      [](const std::string& key, const std::string& file, const std::string& def) {
                        // The default is only handed back, not stored, so HaveData still answers
                        // false for the key afterwards.
                        return S::GetString(key, Save("SaveHelper.GetString", file), def);
                      })
      .Doc("The text stored under `key`, or `default`.", {"key", "filePath", "default"})
      .StaticFunction("SaveNumber",
                      [](const std::string& key, double number, const std::string& file) {
                        // A number needs no check of its own; only the key is text here.
                        Utf8("SaveHelper.SaveNumber", "key", key);
                        S::SaveNumber(key, number, Save("SaveHelper.SaveNumber", file));
                      })
      .Doc("Stores a number under `key` in the save file `filePath`.", {"key", "value", "filePath"})
      .StaticFunction("GetNumber",
                      [](const std::string& key, const std::string& file, double def) {
                        return S::GetNumber(key, Save("SaveHelper.GetNumber", file), def);
                      })
      .Doc("The number stored under `key`, or `default`.", {"key", "filePath", "default"})
      .StaticFunction("HaveData",
                      [](const std::string& key, const std::string& file) {
                        return S::HaveData(key, Save("SaveHelper.HaveData", file));
                      })
      .Doc("True when the file holds `key`.", {"key", "filePath"})
      .StaticFunction("DeleteData",
                      [](const std::string& key, const std::string& file) {
                        S::DeleteData(key, Save("SaveHelper.DeleteData", file));
                      })
      .Doc("Removes `key` from the file.", {"key", "filePath"})
      .StaticFunction("GetKeys", [](const std::string& file) { return S::GetKeys(Save("SaveHelper.GetKeys", file)); })
      .Doc("The keys the file holds.", {"filePath"})
      .StaticFunction("FileExists",
                      [](const std::string& file) {
                        return S::FileExists(Save("SaveHelper.FileExists", file, ScriptFileUse::kWrite));
                      })
      .Doc("True when the save file exists.", {"filePath"})
      .StaticFunction(
          "DeleteFile",
          [](const std::string& file) { S::DeleteFile(Save("SaveHelper.DeleteFile", file, ScriptFileUse::kWrite)); })
      .Doc("Deletes the save file.", {"filePath"})
      .StaticFunction("StartUploadFile", TransferBinding("SaveHelper.StartUploadFile", true, &S::StartUploadFile))
      .Doc(
          "Uploads save files to the cloud store with the credentials given for this transfer (never stored or "
          "logged); `onFinish(success)` once every file is done.",
          {"localFiles", "remoteFiles", "startTime", "expiredTime", "secretId", "secretKey", "token", "endPoint",
           "bucketName", "onFinish"})
      .StaticFunction("StartDownloadFile",
                      TransferBinding("SaveHelper.StartDownloadFile", false, &S::StartDownloadFile))
      .Doc(
          "Downloads cloud copies over the local save files: all of them are replaced when every file arrived, none "
          "otherwise; then `onFinish(success)`.",
          {"localFiles", "remoteFiles", "startTime", "expiredTime", "secretId", "secretKey", "token", "endPoint",
           "bucketName", "onFinish"});
}

// Runs both registrations on the same binder. A caller that uses this should not also call either
// of them, or that one would run twice.
void RegisterSaveAdBindings(lua::Binder& b) {
  RegisterSaveHelperBindings(b);
  RegisterAdHelperBindings(b);
}

}  // namespace emberlyn
