/*
 * Names the 32-bit ids that tie an event's sender to its listeners. EventManager uses an id as the
 * key of its listener map, so the values have to stay distinct: two equal ones would share their
 * handlers.
 */
#pragma once
// Every event id of the framework's event bus.
#include <cstdint>

namespace emberlyn {

struct Events {
  static constexpr uint32_t ExtractStart = 1742316950u;
  static constexpr uint32_t ExtractProgress = 1740077981u;
  static constexpr uint32_t ExtractFinish = 1547876u;
  static constexpr uint32_t UpdateStart = 490310769u;
  static constexpr uint32_t UpdateProgress = 909696697u;
  static constexpr uint32_t DownloadProgress = 1366431485u;
  static constexpr uint32_t UpdateSuccess = 2529777702u;
  // Larger than a signed 32-bit integer can hold, like several others here, so ids have to be kept
  // unsigned.
  static constexpr uint32_t StartApp = 3275807452u;
  static constexpr uint32_t UpdateFail = 2612161610u;
  static constexpr uint32_t StartUpdateProcess = 3194897556u;
  static constexpr uint32_t ApplicationQuit = 775941540u;
  // Set by DoScriptEvent itself, which carries the script chunk.
  static constexpr uint32_t DoScript = 1703923838u;
  static constexpr uint32_t NetNotConnect = 2584111754u;
  static constexpr uint32_t NotInWifi = 2079884935u;
  static constexpr uint32_t UpdateWithoutWifi = 2429833225u;
  static constexpr uint32_t RetryUpdate = 546929755u;
  static constexpr uint32_t DownLoadFail = 2317352905u;
  static constexpr uint32_t RetryNotInWifi = 2163866574u;
  static constexpr uint32_t RetryWithoutWifi = 393271969u;
  static constexpr uint32_t RetryDownload = 2589524813u;
  static constexpr uint32_t DickFull = 3099689053u;
  // Triggered once the manifest has loaded, before the script process starts.
  static constexpr uint32_t ResourceMgrInited = 384699030u;
  static constexpr uint32_t GameInited = 764708121u;
  // Sent as an ErrorEvent, whose Msg holds a text key.
  static constexpr uint32_t AssetManifestError = 3702262460u;
  static constexpr uint32_t ResumeUpdate = 3518600165u;
  static constexpr uint32_t NeedUpdateApp = 2253971488u;
};

}  // namespace emberlyn
