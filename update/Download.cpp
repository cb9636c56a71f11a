#include "update/Download.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/LogUtils.h"
#include "resources/ResourceNames.h"
#include "engine/files/ReplaceFile.h"
#include "engine/core/Invoke.h"
#include "update/UpdateLimits.h"
#include "resources/Utility.h"
#include "resources/Versions.h"

namespace vorn {
namespace fs = std::filesystem;
using emberlyn::LogUtils;

namespace {
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string HexCrc(uint32_t crc) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08" PRIx32, crc);
  return buf;
}

// Moves a checked file over its target: the target is either the old file or the whole new one.
// Not synced: a download lost to a power cut fails its check and is fetched again.
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  return engine::MoveFileIntoPlace(from, to, engine::Durability::kUnsynced);
}
}  // namespace

Download::~Download() {
  if (_request) _request->Dispose();
}

std::string Download::tempPath() const { return FolderOf(savePath) + "/" + hash; }

int64_t Download::TempLength() const {
  std::error_code ec;
  auto size = fs::file_size(tempPath(), ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

void Download::Start() {
  if (_request) return;
  error.clear();
  _running = true;
  _finished = false;
  _crcLength = -1;
  std::string temp = tempPath();
  std::error_code ec;
  fs::create_directories(FolderOf(savePath), ec);
  position = TempLength();
  if (position >= len) {
    // Already whole (or a record of no bytes, whose empty temporary is made here): only the checks.
    if (!fs::exists(temp, ec)) std::ofstream(temp, std::ios::binary);
    Dispose();
    CheckError();
    return;
  }
  _receivedBefore = _received;
  _request = engine::WebRequest::Get(url);
  _request->SetRequestHeader("Range", "bytes=" + std::to_string(position) + "-");
  engine::WebFileTarget target;
  target.path = temp;
  target.resumeFrom = static_cast<std::uint64_t>(position);
  // No request writes more than the record declares.
  target.maxFileBytes = static_cast<std::uint64_t>(len);
  target.removeOnError = false;  // what arrived stays for the resume
  _request->SetDownloadFile(std::move(target));
  // A stalled host fails the download like a network error (retries, then the failure prompt).
  _request->SetLimits(UpdateLimits::Current().Web(static_cast<std::uint64_t>(len)));
  _request->SendWebRequest();
  LogUtils::Log("Start Download：{0}", url);
}

void Download::TakeProgress() {
  if (!_request) return;
  // The worker reports what the file holds: from the kept part on, or from 0 once a server that
  // ignores the range made it start over.
  position = static_cast<int64_t>(_request->fileLength());
  _received = _receivedBefore + static_cast<int64_t>(_request->fileLength() - _request->fileStart());
}

void Download::Update() {
  if (!_request || _finished) return;
  TakeProgress();
  if (_request->IsDone()) OnRequestDone();
}

void Download::OnRequestDone() {
  const engine::WebRequest& r = *_request;
  switch (r.errorKind()) {
    case engine::WebErrorKind::None:
      if (r.hasFileCrc32()) {
        _crc = r.fileCrc32();
        _crcLength = static_cast<int64_t>(r.fileLength());
      }
      break;  // a body shorter than the record fails the length and hash checks below
    case engine::WebErrorKind::TooLarge: {
      // The server sent more than the record declares: the file was capped at its length.
      int64_t offered = static_cast<int64_t>(r.fileStart() + r.downloadedBytes());
      error = offered > len ? "下载文件长度异常:" + std::to_string(offered) : r.error();
      break;
    }
    case engine::WebErrorKind::File:
      if (!r.fileOpened()) {
        // Nothing was written: reported like a temporary file that cannot be opened at the start.
        error = "cannot open " + tempPath();
        Dispose();
        position = std::min(TempLength(), len);
        Fail(error);
        return;
      }
      error = "write failed: " + tempPath();
      break;
    default:
      // An error status (its body never reached the file), a network error, a time-out.
      error = r.error().empty() ? "unknown error: downloadedBytes < len" : r.error();
      break;
  }
  Dispose();
  CheckError();
}

void Download::Dispose() {
  if (_request) {
    _request->Dispose();  // the worker writes nothing more to the temporary file after this
    TakeProgress();
    _request.reset();
  }
  _running = false;
  _finished = true;
}

void Download::CheckError() {
  std::string temp = tempPath();
  std::error_code ec;
  if (!fs::is_regular_file(temp, ec)) {
    error = "文件不存在";
    position = 0;
    Fail(error);
    return;
  }
  int64_t actual = TempLength();
  bool badBytes = false;  // the bytes themselves are wrong: the temporary file cannot be resumed
  if (error.empty()) {
    if (actual != len) {
      error = "下载文件长度异常:" + std::to_string(actual);
      badBytes = actual > len;
    }
    // The hash text replaces the length text when both checks fail.
    if (Versions::verifyBy == VerifyBy::Hash) {
      std::string got = actual == _crcLength ? HexCrc(_crc) : Utility::GetCRC32HashOfFile(temp).value_or("");
      if (!EqualsIgnoreCase(got, hash)) {
        error = "下载文件哈希异常:" + hash;
        // A shorter file is still a prefix of the right one.
        badBytes = badBytes || actual == len;
      }
    }
  } else if (actual > len) {
    badBytes = true;
  }
  if (error.empty()) {
    if (!MoveIntoPlace(temp, savePath)) {
      error = "cannot move " + temp + " to " + savePath;
      position = TempLength();
      Fail(error);
      return;
    }
    position = len;
    LogUtils::Log("Complete Download：{0}", url);
    if (completed) {
      auto fn = std::move(completed);
      completed = nullptr;
      fn(*this);
    }
    return;
  }
  // A shorter file is a prefix of the right one and resumes later; wrong bytes are dropped.
  if (badBytes) fs::remove(temp, ec);
  position = TempLength();
  Fail(error);
}

void Download::Fail(std::string why) {
  LogUtils::LogError("Download failed: {0}, {1}", ToString(), why);
  engine::SafeInvoke(failed, *this);
}

std::shared_ptr<Download> Download::Clone() const {
  auto d = std::make_shared<Download>();
  d->id = id;
  d->hash = hash;
  d->url = url;
  d->len = len;
  d->savePath = savePath;
  d->completed = completed;
  d->failed = failed;
  d->name = name;
  d->position = std::min(d->TempLength(), len);
  d->_received = _received;
  return d;
}

std::string Download::ToString() const {
  return LogUtils::Format("{0}, size:{1}, hash:{2}", {url, len, hash}).value_or(url);
}

void Download::Retry() {
  Dispose();
  _finished = false;
  Start();
}

void Download::Complete(bool stop) {
  Dispose();
  if (!stop) CheckError();
}

}  // namespace vorn
