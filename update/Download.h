#pragma once
// One resumable file download: the streaming receiver of one engine web request. Bytes go straight
// to a temporary file beside the target, named by the expected hash (a partial file of another
// version is never resumed); only the missing tail is asked for ("Range: bytes=N-"); at the end the
// length and CRC-32 are checked and the file is moved into place.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/web/WebRequest.h"

namespace vorn {

class Download : public engine::DownloadReceiver, public std::enable_shared_from_this<Download> {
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
  ~Download() override;
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // Folder of savePath, "/", hash.
  std::string tempPath() const;
  // Length of the temporary file, 0 when there is none.
  int64_t TempLength() const;

  void Start();
  // Per-frame check of a running download (called by the downloader).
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

  // Receiver side (main thread).
  void ReceiveContentLength(std::uint64_t contentLength) override;
  bool ReceiveData(const std::uint8_t* data, std::size_t length) override;
  void CompleteContent() override;

 private:
  bool OpenTemp();
  void CloseTemp();
  void Fail(std::string why);

  std::shared_ptr<engine::WebRequest> _request;
  std::FILE* _stream = nullptr;
  bool _running = false;
  bool _finished = false;
  bool _writeFailed = false;
  int64_t _startPosition = 0;  // what the temporary file held when the request started
  uint32_t _crc = 0;           // CRC-32 of the temporary file's first _crcLength bytes
  int64_t _crcLength = -1;     // -1: _crc covers nothing (the file was not opened by this download)
  int64_t _received = 0;
};

using DownloadPtr = std::shared_ptr<Download>;

}  // namespace vorn
