#pragma once
// The download queue of one update: at most maxDownloads transfers at once, the window sliding by
// one per finished download, progress sampled every sampleTime seconds, one onFinished when every
// download is in place. A failed download is retried up to retryLimit times, then reported through
// onFailed; RetryFailed starts the failed ones again.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "update/Download.h"

namespace vorn {

class Downloader : public engine::Component {
 public:
  static constexpr float BYTES_2_MB = 9.5367431640625e-07f;

  int32_t maxDownloads = 3;
  int32_t retryLimit = 2;  // automatic restarts of one failed download before it is reported
  float sampleTime = 0.5f;
  std::function<void(int64_t position, int64_t size, float speed)> onUpdate;
  std::function<void()> onFinished;
  std::function<void(const Download&)> onFailed;

  void AddDownload(const std::string& url, const std::string& filename, const std::string& savePath,
                   const std::string& hash, int64_t len);
  void StartDownload();
  // Resumes after Stop (and starts failed downloads again): every download not yet in place.
  void Restart();
  void Stop();
  void Clear();
  // Starts the downloads that failed and were reported, with fresh retry counts.
  void RetryFailed();

  static std::string GetDisplaySize(int64_t size);
  static std::string GetDisplaySpeed(float speed);

  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  float speed() const { return speed_; }
  const std::vector<DownloadPtr>& downloads() const { return _downloads; }
  bool started() const { return _started; }
  int32_t finishedCount() const { return _finishedIndex; }
  int32_t failedCount() const;
  int32_t runningCount() const { return static_cast<int32_t>(_progressing.size()); }

  void Update() override;
  void OnDestroy() override { Clear(); }
  // The app quits: the transfers end and their temporary files keep what arrived.
  void OnApplicationQuit() override { Stop(); }

 private:
  enum class State { Idle, Queued, Running, Done, Failed };
  void OnDownloadFinished(Download& d);
  void OnDownloadFailed(Download& d);
  void QueueNext(int count);
  void Queue(size_t index);
  void Renew(size_t index);  // puts a fresh clone into the slot (keeps its temporary file)
  void UpdatePosition();
  void ReportFinished();

  std::vector<DownloadPtr> _downloads;
  std::vector<State> _state;
  std::vector<int32_t> _attempts;
  std::vector<DownloadPtr> _tostart;
  std::vector<DownloadPtr> _progressing;
  int32_t _finishedIndex = 0;
  float _startTime = 0;
  float _lastTime = 0;
  int64_t _lastSize = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
  float speed_ = 0;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vorn
