#include "update/Downloader.h"

#include <algorithm>
#include <cstdio>

#include "app/LogUtils.h"
#include "engine/core/Invoke.h"
#include "engine/core/Time.h"

namespace vorn {
using emberlyn::LogUtils;

void Downloader::AddDownload(const std::string& url, const std::string& filename, const std::string& savePath,
                             const std::string& hash, int64_t len) {
  auto d = std::make_shared<Download>();
  d->id = static_cast<int32_t>(_downloads.size());
  d->url = url;
  d->name = filename;
  d->savePath = savePath;
  d->hash = hash;
  d->len = len;
  d->completed = [this](Download& x) { OnDownloadFinished(x); };
  d->failed = [this](Download& x) { OnDownloadFailed(x); };
  // Progress counts from what the temporary file already holds, so it never starts below zero.
  int64_t have = std::min(d->TempLength(), len);
  d->position = have;
  size_ += len - have;
  _downloads.push_back(d);
  _reported = false;
  _state.push_back(State::Idle);
  _attempts.push_back(0);
}

void Downloader::ReportFinished() {
  _started = false;
  if (_reported) return;  // exactly one onFinished per update
  _reported = true;
  engine::SafeInvoke(onFinished);
}

void Downloader::StartDownload() {
  // Queued but not started yet: back to idle, so Restart queues them again.
  for (auto& d : _tostart) _state[static_cast<size_t>(d->id)] = State::Idle;
  _tostart.clear();
  _lastSize = 0;
  Restart();
}

void Downloader::Restart() {
  _startTime = engine::Time::realtimeSinceStartup();
  _lastTime = 0;
  _started = true;
  _finishedIndex = 0;
  for (size_t i = 0; i < _downloads.size(); ++i) {
    if (_state[i] == State::Done) ++_finishedIndex;
    if (_state[i] == State::Failed) {
      Renew(i);
      _state[i] = State::Idle;
    }
  }
  int busy = static_cast<int>(_progressing.size() + _tostart.size());
  QueueNext(maxDownloads - busy);
  if (_finishedIndex == static_cast<int32_t>(_downloads.size())) ReportFinished();
}

void Downloader::RetryFailed() {
  for (size_t i = 0; i < _downloads.size(); ++i)
    if (_state[i] == State::Failed) _attempts[i] = 0;
  if (_started) {
    for (size_t i = 0; i < _downloads.size(); ++i)
      if (_state[i] == State::Failed) {
        Renew(i);
        _state[i] = State::Idle;
      }
    QueueNext(maxDownloads - static_cast<int>(_progressing.size() + _tostart.size()));
  } else {
    Restart();
  }
}

void Downloader::Queue(size_t i) {
  _state[i] = State::Queued;
  _tostart.push_back(_downloads[i]);
}

// Queues up to count idle downloads in list order.
void Downloader::QueueNext(int count) {
  for (size_t i = 0; i < _downloads.size() && count > 0; ++i)
    if (_state[i] == State::Idle) {
      Queue(i);
      --count;
    }
}

void Downloader::Renew(size_t i) {
  auto fresh = _downloads[i]->Clone();
  _downloads[i] = fresh;
}

void Downloader::Stop() {
  for (auto& d : _tostart) _state[static_cast<size_t>(d->id)] = State::Idle;
  _tostart.clear();
  for (auto& d : _progressing) {
    size_t i = static_cast<size_t>(d->id);
    auto done = d->completed;
    auto fail = d->failed;
    d->completed = nullptr;
    d->failed = nullptr;
    d->Dispose();  // the temporary file keeps what arrived
    if (i < _downloads.size() && _downloads[i] == d) {
      auto fresh = d->Clone();
      fresh->completed = done;
      fresh->failed = fail;
      _downloads[i] = fresh;
      _state[i] = State::Idle;
    }
  }
  _progressing.clear();
  _started = false;
}

void Downloader::Clear() {
  _started = false;
  size_ = 0;
  position_ = 0;
  _startTime = 0;
  _lastTime = 0;
  _lastSize = 0;
  _finishedIndex = 0;
  _reported = false;
  for (auto& d : _progressing) {
    d->completed = nullptr;
    d->failed = nullptr;
    d->Dispose();
  }
  _progressing.clear();
  _downloads.clear();
  _state.clear();
  _attempts.clear();
  _tostart.clear();
}

int32_t Downloader::failedCount() const {
  return static_cast<int32_t>(std::count(_state.begin(), _state.end(), State::Failed));
}

void Downloader::OnDownloadFinished(Download& d) {
  size_t i = static_cast<size_t>(d.id);
  if (i >= _downloads.size() || _downloads[i].get() != &d || _state[i] == State::Done) return;
  _state[i] = State::Done;
  if (_started) QueueNext(1);  // the window slides by one
  ++_finishedIndex;
  LogUtils::Log("OnFinished:{0}, {1},{2}", _finishedIndex, static_cast<int64_t>(_downloads.size()), d.savePath);
  if (_finishedIndex == static_cast<int32_t>(_downloads.size())) {
    UpdatePosition();
    ReportFinished();
  }
}

void Downloader::OnDownloadFailed(Download& d) {
  size_t i = static_cast<size_t>(d.id);
  if (i >= _downloads.size() || _downloads[i].get() != &d) return;
  if (_attempts[i] < retryLimit && _started) {
    ++_attempts[i];
    // Started again from the next frame on, resuming from what the temporary file kept.
    Renew(i);
    Queue(i);
    return;
  }
  _state[i] = State::Failed;
  if (_started) QueueNext(1);
  engine::SafeInvoke(onFailed, d);
}

void Downloader::UpdatePosition() {
  int64_t missing = 0;
  for (auto& d : _downloads) missing += d->len - std::min(d->position, d->len);
  position_ = std::max<int64_t>(0, size_ - missing);
  if (size_ < 0) position_ = 0;
}

void Downloader::Update() {
  if (!_started) return;
  // 1. Start the queued downloads, oldest first. Two downloads never write one temporary file at
  // once: a download whose temporary file is in use waits for the other one to end.
  for (size_t k = 0; k < _tostart.size();) {
    DownloadPtr d = _tostart[k];
    std::string temp = d->tempPath();
    bool busy = std::any_of(_progressing.begin(), _progressing.end(),
                            [&](const DownloadPtr& p) { return p->running() && p->tempPath() == temp; });
    if (busy) {
      ++k;
      continue;
    }
    _tostart.erase(_tostart.begin() + static_cast<std::ptrdiff_t>(k));
    size_t i = static_cast<size_t>(d->id);
    if (_downloads[i] != d || _state[i] != State::Queued) continue;
    _state[i] = State::Running;
    _progressing.push_back(d);
    d->Start();  // may finish at once (a whole temporary file) and queue the next
    if (!_started) return;
  }
  // 2. Advance the running ones.
  for (size_t k = 0; k < _progressing.size();) {
    DownloadPtr d = _progressing[k];
    d->Update();
    if (!_started && _progressing.empty()) return;  // cleared by a callback
    if (d->finished()) {
      auto it = std::find(_progressing.begin(), _progressing.end(), d);
      if (it != _progressing.end()) _progressing.erase(it);
      size_t i = static_cast<size_t>(d->id);
      if (i < _state.size() && _downloads[i] == d && _state[i] == State::Running) _state[i] = State::Failed;
    } else {
      ++k;
    }
  }
  // Finished downloads started from _tostart leave the running list too.
  _progressing.erase(
      std::remove_if(_progressing.begin(), _progressing.end(), [](const DownloadPtr& p) { return p->finished(); }),
      _progressing.end());
  // 3. Progress against the bytes of this update.
  UpdatePosition();
  // 4. Sample.
  float e = engine::Time::realtimeSinceStartup() - _startTime;
  if (e - _lastTime >= sampleTime) {
    speed_ = static_cast<float>(position_ - _lastSize) / (e - _lastTime);
    // The listener may stop the update and remove this component with it.
    if (!engine::InvokeOn(engine::Handle<Downloader>(this), onUpdate, position_, size_, speed_)) return;
    _lastTime = e;
    _lastSize = position_;
  }
}

std::string Downloader::GetDisplaySpeed(float speed) {
  char buf[64];
  if (speed >= 1048576)
    std::snprintf(buf, sizeof buf, "%.2fMB/s", static_cast<double>(speed * BYTES_2_MB));
  else if (speed >= 1024)
    std::snprintf(buf, sizeof buf, "%.2fKB/s", static_cast<double>(speed / 1024));
  else
    std::snprintf(buf, sizeof buf, "%.2fB/s", static_cast<double>(speed));
  return buf;
}

std::string Downloader::GetDisplaySize(int64_t size) {
  char buf[64];
  if (size >= 1048576)
    std::snprintf(buf, sizeof buf, "%.2fMB", static_cast<double>(static_cast<float>(size) * BYTES_2_MB));
  else if (size >= 1024)
    std::snprintf(buf, sizeof buf, "%.2fKB", static_cast<double>(size / 1024));
  else
    std::snprintf(buf, sizeof buf, "%.2fB", static_cast<double>(size));
  return buf;
}

}  // namespace vorn
