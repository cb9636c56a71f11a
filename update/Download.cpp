#include "update/Download.h"

#include <zlib.h>

#include <cinttypes>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/LogUtils.h"
#include "update/ResourceNames.h"
#include "update/UpdateLimits.h"
#include "update/Utility.h"
#include "update/Versions.h"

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

// Moves a checked file over its target: a rename within the folder, so the target is either the
// old file or the whole new one.
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  fs::rename(from, to, ec);
  if (!ec) return true;
  std::string part = to + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::rename(part, to, ec);
  if (ec) {
    fs::remove(part, ec);
    return false;
  }
  fs::remove(from, ec);
  return true;
}
}  // namespace

Download::~Download() {
  if (_request) _request->Dispose();
  CloseTemp();
}

std::string Download::tempPath() const { return FolderOf(savePath) + "/" + hash; }

int64_t Download::TempLength() const {
  std::error_code ec;
  auto size = fs::file_size(tempPath(), ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

bool Download::OpenTemp() {
  CloseTemp();
  std::error_code ec;
  fs::create_directories(FolderOf(savePath), ec);
  _stream = std::fopen(tempPath().c_str(), "a+b");
  if (!_stream) return false;
  // The CRC of what is already there, so the check at the end needs no second read.
  _crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  std::vector<unsigned char> buf(64 * 1024);
  int64_t total = 0;
  std::fseek(_stream, 0, SEEK_SET);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), _stream)) > 0) {
    _crc = static_cast<uint32_t>(crc32(_crc, buf.data(), static_cast<uInt>(n)));
    total += static_cast<int64_t>(n);
  }
  std::fseek(_stream, 0, SEEK_END);
  position = total;
  _crcLength = total;
  _writeFailed = false;
  return true;
}

void Download::CloseTemp() {
  if (_stream) {
    if (std::fclose(_stream) != 0) _writeFailed = true;
    _stream = nullptr;
  }
}

void Download::Start() {
  if (_request) return;
  error.clear();
  _running = true;
  _finished = false;
  if (!OpenTemp()) {
    _running = false;
    _finished = true;
    error = "cannot open " + tempPath();
    Fail(error);
    return;
  }
  _startPosition = position;
  if (position >= len) {
    Dispose();
    CheckError();
    return;
  }
  _request = engine::WebRequest::Get(url);
  _request->SetRequestHeader("Range", "bytes=" + std::to_string(position) + "-");
  _request->SetReceiver(this);
  // A stalled host fails the download like a network error (retries, then the failure prompt).
  _request->SetLimits(UpdateLimits::Current().Web(static_cast<std::uint64_t>(len)));
  _request->SendWebRequest();
  LogUtils::Log("Start Download：{0}", url);
}

void Download::ReceiveContentLength(std::uint64_t) {
  // A server that ignores the range sends the whole file: start the temporary file again.
  if (_request && _request->responseCode() == 200 && _startPosition > 0 && _stream) {
    std::fclose(_stream);
    _stream = std::fopen(tempPath().c_str(), "w+b");
    _crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    _crcLength = 0;
    position = 0;
    _startPosition = 0;
    if (!_stream) _writeFailed = true;
  }
}

bool Download::ReceiveData(const std::uint8_t* data, std::size_t length) {
  if (!_request || _finished) return false;
  if (_request->hasError()) {
    // An error status: its body (an error page) never reaches the file.
    error = _request->error();
    Dispose();
    CheckError();
    return true;
  }
  if (_startPosition > 0 && _request->responseCode() == 200) ReceiveContentLength(0);
  if (position + static_cast<int64_t>(length) > len) {
    error = "下载文件长度异常:" + std::to_string(position + static_cast<int64_t>(length));
    Dispose();
    CheckError();
    return false;
  }
  if (!_stream || _writeFailed || std::fwrite(data, 1, length, _stream) != length) {
    _writeFailed = true;
    error = "write failed: " + tempPath();
    Dispose();
    CheckError();
    return false;
  }
  _crc = static_cast<uint32_t>(crc32(_crc, data, static_cast<uInt>(length)));
  _crcLength += static_cast<int64_t>(length);
  position += static_cast<int64_t>(length);
  _received += static_cast<int64_t>(length);
  return _running;
}

void Download::CompleteContent() {
  if (_finished) return;
  Dispose();
  CheckError();
}

void Download::Update() {
  if (!_request || _finished || !_request->IsDone()) return;
  // Done without a completion call (a transport error, an abort): still finished and reported.
  if (position < len) error = "unknown error: downloadedBytes < len";
  if (_request->hasError()) error = _request->error();
  Dispose();
  CheckError();
}

void Download::Dispose() {
  CloseTemp();
  if (_request) {
    _request->Dispose();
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
      std::string got = (actual == _crcLength && !_writeFailed) ? HexCrc(_crc)
                                                               : Utility::GetCRC32HashOfFile(temp).value_or("");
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
  if (failed) {
    auto fn = failed;
    fn(*this);
  }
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
