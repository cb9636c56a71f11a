#pragma once
// Brings the local resources up to date at every start, before the asset registry and the scripts:
// optional app-version check, copy of the packaged files when the package is newer, the server's
// version list, the downloads, the repack of the container. Reports text and progress to its
// listener, prompts and results as queued events; ends with UpdateSuccess then StartApp and destroys
// its own scene object.
//
// The boot scene places one object carrying Downloader, NetworkMonitor and Updater (CreateBootObject
// does the same in code); its fields baseURL, enableVFS, development and openAppCheck are the
// scene's settings.
//
// Files are replaced only whole: the packaged copies and the server list are fetched to a
// ".download" name and renamed into place once read back; a damaged installed container counts as
// absent, so the whole container is fetched again.
#include <cstdint>
#include <string>
#include <vector>

#include "app/EventData.h"
#include "engine/app/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "update/INetworkMonitorListener.h"
#include "update/IUpdater.h"
#include "resources/ContainerStamp.h"
#include "resources/VFile.h"

namespace vorn {

class Downloader;
class NetworkMonitor;
class Download;

struct VersionData {
  std::string Name;
  bool ForceUpdate = false;
  std::string DownloadUrl;
};

class Updater : public engine::Component, public IUpdater, public INetworkMonitorListener {
 public:
  enum class Step { Wait = 0, Copy = 1, Coping = 2, Versions = 3, Prepared = 4, Download = 5 };

  // Deployment setting: the content host's base address, ending with "/".
  static inline std::string DefaultBaseURL = "https://content.emberlyn.invalid/";

  std::string baseURL = DefaultBaseURL;
  bool enableVFS = true;
  bool development = false;
  std::string ForceUpdateVersionFileName = "gameversion.txt";
  bool openAppCheck = false;
  IUpdater* listener = nullptr;

  static Updater* Instance();
  // A scene object "Updater" carrying Downloader, NetworkMonitor and Updater, as the boot scene has.
  static Updater* CreateBootObject(const std::string& name = "Updater");

  void Init();
  void StartUpdate();
  void RestartUpdate();
  static std::string GetPlatformForAssetBundles(engine::RuntimePlatform platform);
  static std::string GetStreamingAssetsPath();
  // The container check's mark and stamp (resources/ContainerStamp.h).
  static constexpr const char* kVerifyMark = ContainerStamp::kVerifyMark;
  static constexpr const char* kVerifiedStamp = ContainerStamp::kVerifiedStamp;
  // baseURL, the platform folder, "/", the name with every path segment percent-encoded.
  std::string GetDownloadURL(const std::string& filename) const;
  engine::Routine DevelopmentFinish();

  // IUpdater: forwarded to the listener.
  void OnStart() override;
  void OnMessage(const std::string& msg) override;
  void OnProgress(float progress) override;
  void OnVersion(const std::string& ver) override;
  // Clears everything downloaded.
  void OnClear() override;
  void OnReachablityChanged(engine::NetworkReachability reachability) override;

  Step step() const { return _step; }
  const std::string& savePath() const { return _savePath; }
  const std::string& platform() const { return _platform; }
  Downloader* downloader() const { return _downloader; }
  const std::vector<VFilePtr>& versions() const { return _versions; }

  void Awake() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  engine::Routine Checking();
  engine::Routine RequestCopy();
  engine::Routine UpdateCopy(std::vector<VFilePtr> versions, std::string basePath);
  engine::Routine RequestVersions();
  bool PrepareDownloads();
  void AddDownload(const VFile& file);
  bool ContainerRotten(const std::string& container) const;
  bool HasRoomForDownloads() const;
  void OnComplete();
  void Finish();
  void OnDownloadFailed(const Download& d);
  void OnRetryUpdate(const emberlyn::EventPtr& e);
  void OnRetryWithoutWifi(const emberlyn::EventPtr& e);
  void OnRetryDownload(const emberlyn::EventPtr& e);
  void Queue(uint32_t eventId);
  // UpdateFail as an ErrorEvent whose Msg says why, in English (logs and tools show it).
  void QueueFailure(const std::string& why);
  void StartDownloads();

  Step _step = Step::Wait;
  Downloader* _downloader = nullptr;
  NetworkMonitor* _monitor = nullptr;
  std::string _platform;
  std::string _savePath;
  std::vector<VFilePtr> _versions;
  std::vector<VFilePtr> _looseFiles;  // valid loose files the container does not hold yet
  bool _inited = false;
  bool _reachabilityChanged = false;
  engine::RoutineHandle _checking;
  bool _finished = false;
  std::string _lastMessage;  // logged once per change
};

}  // namespace vorn
