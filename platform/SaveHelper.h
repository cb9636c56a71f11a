#pragma once
// The scripts' key-value save store (texts and numbers under keys, one file per save path) and the
// cloud copies of whole save files through the phone layer's transfer manager.
//
// A save path is relative to the persistent data folder unless absolute. Transfers take the object
// store's credentials from the caller every time; they are handed to the transfer service and
// neither kept nor logged. Transfer results are counted and reported on the main thread.
//
// A download first writes each file next to its save as "<save>_temp" and renames them over the
// saves only when every file arrived, all of them or (when one cannot be replaced) none, so a failed
// download leaves every save as it was. Each file's first answer counts; a repeated one is ignored.
//
// These C++ entry points take any path; scripts reach them through checked bindings
// (SaveHelper_lua.cpp) that confine every name to the data folder.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/phone/Java.h"
#include "engine/save/SaveFile.h"

namespace emberlyn {

class SaveHelper {
 public:
  using FinishCallback = std::function<void(bool success)>;

  // Prepares the save folder and fetches the current activity (the transfer manager's context).
  static void Init();

  static void SaveString(const std::string& dataKey, const std::string& val, const std::string& filePath);
  static std::string GetString(const std::string& dataKey, const std::string& filePath,
                               const std::string& defaultValue);
  static void SaveNumber(const std::string& dataKey, double number, const std::string& filePath);
  static double GetNumber(const std::string& dataKey, const std::string& filePath, double defaultValue);
  static bool HaveData(const std::string& dataKey, const std::string& filePath);
  static void DeleteData(const std::string& dataKey, const std::string& filePath);
  static std::vector<std::string> GetKeys(const std::string& filePath);
  static bool FileExists(const std::string& filePath);
  static void DeleteFile(const std::string& filePath);

  static void StartUploadFile(const std::vector<std::string>& localFileList,
                              const std::vector<std::string>& remoteFileList, int64_t startTime, int64_t expiredTime,
                              const std::string& secretId, const std::string& secretKey, const std::string& token,
                              const std::string& endPoint, const std::string& bucketName,
                              FinishCallback onUploadFinish);
  static void StartDownloadFile(const std::vector<std::string>& localFileList,
                                const std::vector<std::string>& remoteFileList, int64_t startTime, int64_t expiredTime,
                                const std::string& secretId, const std::string& secretKey, const std::string& token,
                                const std::string& endPoint, const std::string& bucketName,
                                FinishCallback onDownloadFinish);

  // The settings object of a save path (created on first use, kept for the run).
  static engine::SaveFileSettings& GetSettings(const std::string& filePath);
  // "<path>_temp".
  static std::string GetTempName(const std::string& path);

  // The listener handed to the transfer manager (the layer's ITransferListener); called on the
  // transfer threads.
  class TransferAdapter : public engine::phone::JProxy {
   public:
    TransferAdapter();
    std::function<void(const std::string& fileName)> _onSuccess;
    std::function<void(const std::string& fileName, const std::string& msg)> _onFail;
    void OnSuccess(const std::string& fileName);
    void OnError(const std::string& fileName, const std::string& msg);
    engine::phone::JValue Invoke(const std::string& method, const engine::phone::JArgs& args) override;
  };

  // One running transfer: its own callback and counters, so results of a transfer that a newer one
  // replaced never count towards the newer one.
  struct Transfer {
    FinishCallback callback;
    int total = 0;
    int finished = 0;
    bool superseded = false;
    std::vector<bool> reported;  // per file: its answer came (later answers for it are ignored)
    std::vector<std::pair<std::string, std::string>> downloadMap;  // local save path -> remote path
  };

  // Inspection (tests): the running transfer of each kind, or null.
  static std::shared_ptr<Transfer> currentUpload() { return _upload; }
  static std::shared_ptr<Transfer> currentDownload() { return _download; }

 private:
  static std::shared_ptr<TransferAdapter> MakeAdapter(std::function<void()> onSuccess, std::function<void()> onFail);
  // The layer's transfer manager with its service created; throws JavaException.
  static engine::phone::JObject MakeService(int64_t startTime, int64_t expiredTime, const std::string& secretId,
                                            const std::string& secretKey, const std::string& token,
                                            const std::string& endPoint);
  // Both kinds of transfer; one that could not start is reported as failed, on the main thread
  // like the others.
  static void Start(bool upload, const std::vector<std::string>& localFileList,
                    const std::vector<std::string>& remoteFileList, int64_t startTime, int64_t expiredTime,
                    const std::string& secretId, const std::string& secretKey, const std::string& token,
                    const std::string& endPoint, const std::string& bucketName, FinishCallback onFinish);
  static bool FirstReport(const std::shared_ptr<Transfer>& t, size_t file);
  static void OnUploadResult(const std::shared_ptr<Transfer>& t, size_t file, bool ok);
  static void OnDownloadResult(const std::shared_ptr<Transfer>& t, size_t file, bool ok);
  // Renames every temporary of a finished download over its save, all or none.
  static bool ReplaceSaves(const Transfer& t);
  static void Finish(std::shared_ptr<Transfer>& slot, const std::shared_ptr<Transfer>& t, bool ok);
  static void ResetState();
  static void HookReset();

  // Settings objects by the save's full path.
  static inline std::map<std::string, std::unique_ptr<engine::SaveFileSettings>> _FileSettingPath;
  static inline std::shared_ptr<Transfer> _upload;
  static inline std::shared_ptr<Transfer> _download;
  static inline engine::phone::JObject _hostActivity;
};

}  // namespace emberlyn
