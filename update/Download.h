#pragma once
// One resumable file download: one engine web request into a file. The web worker writes the bytes
// straight to a temporary file beside the target, named by the expected hash (a partial file of
// another version is never resumed), capped at the declared length, and keeps their CRC-32; only the
// missing tail is asked for ("Range: bytes=N-"). This side sees progress figures and the outcome:
// at the end the length and CRC-32 are checked against the record and the file is moved into place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/web/WebRequest.h"

namespace vorn {

class Download : public std::enable_shared_from_this<Download> {
 public:
  using Completed = std::function<void(Download&)>;

  int32_t id = 0;
  std::string error;
  int64_t len = 0;
  std::string hash;
  std::string url;
  int64_t position = 0;  // bytes held in the temporary file
  std::string name;
  std::string savePath;
  Completed completed;  // once the file is in place; cleared after the call
  Completed failed;     // once when the download ends with an error

  Download() = default;
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // Folder of savePath, "/", hash.
  std::string tempPath() const;
  // Length of the temporary file, 0 when there is none.
  int64_t TempLength() const;

  void Start();
  // Per-frame check of a running download (called by the downloader): takes the progress and,
  // once the request is done, checks and places the file.
  void Update();
  void Dispose();
  // A fresh, idle download with the same id, hash, url, len, savePath, callbacks and name.
  std::shared_ptr<Download> Clone() const;
  void CheckError();
  std::string ToString() const;
  void Retry();
  void Complete(bool stop);
  float GetProgress() const { return len > 0 ? static_cast<float>(position) / static_cast<float>(len) : 0; }

  bool running() const { return _running; }
  bool finished() const { return _finished; }
  bool succeeded() const { return _finished && error.empty(); }
  // Body bytes this download took from the network (a resumed one fewer than len), over its tries.
  int64_t receivedBytes() const { return _received; }

 private:
  void TakeProgress();
  void OnRequestDone();
  void Fail(std::string why);

  std::shared_ptr<engine::WebRequest> _request;
  bool _running = false;
  bool _finished = false;
  uint32_t _crc = 0;        // CRC-32 of the temporary file's first _crcLength bytes
  int64_t _crcLength = -1;  // -1: _crc covers nothing (no request of this download wrote the file)
  int64_t _received = 0;
  int64_t _receivedBefore = 0;  // _received when the running request started
};

using DownloadPtr = std::shared_ptr<Download>;

}  // namespace vorn
