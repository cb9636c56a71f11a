#pragma once
// The object store behind the phone layer's cloud-storage transfer manager (CosManager of
// engine/phone/AndroidLayer.h): a local folder standing for the cloud.
//
// The store is a folder per bucket holding each object under its remote path:
//   <root>/<bucket>/<remote path>
// (root: ObjectStore::SetRoot, by default "<data folder>/ObjectStore"). Install() makes it the
// transfer manager's backend. Every upload and download runs on a worker thread of its own and
// reports its file once to the listener's OnSuccess or OnError from that thread, as the phone's
// transfer threads do. Tests make chosen files fail
// (FailRemotePath), slow transfers down so they overlap (SetDelayMs) and set the credentials the
// service accepts (ExpectCredentials): with wrong ones every transfer fails.
#include <string>

namespace engine::cloud {

class ObjectStore {
 public:
  // Makes the object store the backend of the phone layer's transfer manager (again after each
  // Engine::Reset, which puts the layer's default back).
  static void Install();
  static void SetRoot(std::string folder);
  static std::string Root();
  // The file of an object; empty for a bucket or remote path that could leave the store.
  static std::string ObjectPath(const std::string& bucket, const std::string& remotePath);

  // Accepted credentials; until set, any non-empty secret id and key are accepted. Expired ones
  // (expiredTime <= startTime) never are.
  static void ExpectCredentials(std::string secretId, std::string secretKey, std::string token);
  // Transfers of this remote path fail (the fault switch).
  static void FailRemotePath(std::string remotePath);
  static void SetDelayMs(int ms);
  // Transfers started so far, and how many are still running.
  static int startedCount();
  static int runningCount();
  // Waits for every running transfer (tests; Engine::Reset does it too and clears the settings).
  static void Drain();
};

}  // namespace engine::cloud
