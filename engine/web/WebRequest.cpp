#include "engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/IoWait.h"
#include "engine/web/WebCurl.h"

namespace engine {

namespace {
std::mutex g_configMutex;
std::string g_caFile;
std::atomic<std::size_t> g_receiverWindow{4u << 20};

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
}  // namespace

void WebConfig::SetCaFile(std::string path) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  g_caFile = std::move(path);
}
std::string WebConfig::CaFile() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  return g_caFile;
}
void WebConfig::SetReceiverWindow(std::size_t bytes) { g_receiverWindow = std::max<std::size_t>(bytes, 1); }
std::size_t WebConfig::ReceiverWindow() { return g_receiverWindow; }

namespace webcurl {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyCommonOptions(CURL* easy, const std::string& caFile, bool allowFile) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca = caFile.empty() ? WebConfig::CaFile() : caFile;
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowFile ? "http,https,file" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

void ParseHeaderLine(std::string_view line, long* statusOut, std::string* statusLine,
                     std::vector<std::pair<std::string, std::string>>* headers) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return;
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    // A new response (redirect, 100-continue or the final one): start over.
    headers->clear();
    *statusLine = std::string(line);
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers->emplace_back(std::string(name), std::string(value));
  (void)statusOut;
}

std::string StatusError(long code, const std::string& statusLine) {
  if (!statusLine.empty()) return statusLine;
  return "HTTP/1.1 " + std::to_string(code);
}

WebErrorKind CurlErrorKind(int code) {
  switch (code) {
    case CURLE_OK: return WebErrorKind::None;
    case CURLE_OPERATION_TIMEDOUT: return WebErrorKind::Timeout;
    case CURLE_FILESIZE_EXCEEDED: return WebErrorKind::TooLarge;
    case CURLE_WRITE_ERROR: return WebErrorKind::File;
    case CURLE_ABORTED_BY_CALLBACK: return WebErrorKind::Aborted;
    default: return WebErrorKind::Connection;
  }
}

void ApplyLimits(CURL* easy, const WebLimits& l) {
  if (l.connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, l.connectTimeoutMs);
  if (l.lowSpeedBytesPerSec > 0 && l.lowSpeedSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, l.lowSpeedBytesPerSec);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, l.lowSpeedSeconds);
  }
  // A declared length over the limit fails before the first byte; the write callbacks cap the rest.
  if (l.maxBodyBytes > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(l.maxBodyBytes));
}

std::string CurlErrorText(int code, const char* errbuf) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "Request timeout";
  if (code == CURLE_FILESIZE_EXCEEDED) return "Response too large";
  if (errbuf && errbuf[0]) return errbuf;
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

}  // namespace webcurl

// ---------------------------------------------------------------------------------------------
// Shared state between a request (main thread) and the worker.

struct WebRequest::Shared {
  // Fixed when the request is sent.
  std::string method;
  std::string url;
  std::vector<std::uint8_t> upload;
  std::size_t uploadPos = 0;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  long timeoutMs = 0;
  WebLimits limits;
  std::string filePath;
  bool removeFileOnError = true;
  std::string caFile;
  bool streaming = false;
  std::weak_ptr<WebRequest> owner;
  std::weak_ptr<Shared> self;
  std::uint64_t epoch = 0;

  // Crossing threads.
  std::atomic<bool> abort{false};
  std::atomic<std::size_t> pending{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> inFlight{false};  // counted by IoWait until its result is posted

  // Worker only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::FILE* file = nullptr;
  bool fileFailed = false;
  bool tooLarge = false;
  bool headersPosted = false;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  std::uint64_t downloaded = 0;
  char errbuf[CURL_ERROR_SIZE] = {0};
};

// Main-thread side of deliveries.
struct WebDelivery {
  static void Headers(const std::shared_ptr<WebRequest::Shared>& s, long code, std::string statusLine,
                      std::vector<std::pair<std::string, std::string>> headers, std::int64_t contentLength) {
    auto self = s->owner.lock();
    if (!self || self->disposed_ || self->done_) return;
    self->responseCode_ = code;
    self->headers_ = std::move(headers);
    self->contentLength_ = contentLength;
    if (code >= 400) {
      self->error_ = webcurl::StatusError(code, statusLine);
      self->errorKind_ = WebErrorKind::HttpStatus;
    }
    if (self->receiver_ && contentLength >= 0) self->receiver_->ReceiveContentLength(static_cast<std::uint64_t>(contentLength));
  }

  static void Chunk(const std::shared_ptr<WebRequest::Shared>& s, const std::vector<std::uint8_t>& chunk);

  static void Done(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error,
                   WebErrorKind kind, long code,
                   std::vector<std::pair<std::string, std::string>> headers, std::vector<std::uint8_t> body,
                   std::uint64_t downloaded, std::int64_t contentLength) {
    auto self = s->owner.lock();
    if (!self || self->disposed_ || self->done_) return;
    self->responseCode_ = code;
    self->headers_ = std::move(headers);
    self->body_ = std::move(body);
    if (!self->receiver_) self->downloaded_ = downloaded;
    if (contentLength >= 0) self->contentLength_ = contentLength;
    self->result_ = result;
    self->error_ = std::move(error);
    self->errorKind_ = kind;
    if (result == WebRequest::Result::Success && self->receiver_) self->receiver_->CompleteContent();
    if (self->disposed_) return;
    self->done_ = true;
    if (self->completed_) {
      auto fn = self->completed_;
      fn(*self);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// The worker: one thread, one curl multi handle.

namespace {

class Worker {
 public:
  static Worker& Get() {
    // TLS is set up before the worker's static exists, so the worker is torn down before TLS is at exit.
    webcurl::GlobalInit();
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& slot = instance();
    if (!slot) slot.reset(new Worker());
    return *slot;
  }
  static void Shutdown() {
    std::unique_ptr<Worker> w;
    {
      std::lock_guard<std::mutex> lock(instanceMutex());
      w = std::move(instance());
    }
    w.reset();
    IoWait::Reset();  // what was in flight never reports
  }

  void Submit(std::shared_ptr<WebRequest::Shared> s) {
    s->inFlight = true;
    IoWait::Begin();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s->epoch = resetEpoch_;
      incoming_.push_back(std::move(s));
    }
    Wake();
  }
  void Wake() { curl_multi_wakeup(multi_); }

  static void AbortAllRunning() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& w = instance();
    if (!w) return;
    {
      std::lock_guard<std::mutex> l(w->mutex_);
      ++w->resetEpoch_;
    }
    w->Wake();
  }

  ~Worker() {
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& s : active_) Cleanup(*s, false);
    active_.clear();
    curl_multi_cleanup(multi_);
  }

 private:
  static std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
  }
  static std::unique_ptr<Worker>& instance() {
    static std::unique_ptr<Worker> w;
    return w;
  }

  Worker() {
    webcurl::GlobalInit();
    Engine::Get();  // the engine must outlive the worker, which posts to it
    static std::once_flag resetHook;
    // A fresh world drops posted deliveries; transfers still running would wait for them forever.
    std::call_once(resetHook, [] { Engine::OnReset([] { Worker::AbortAllRunning(); }); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
  }

  static std::size_t OnWrite(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    std::size_t n = size * nmemb;
    if (s->abort) return CURL_WRITEFUNC_ERROR;
    if (s->limits.maxBodyBytes > 0 && s->downloaded + n > s->limits.maxBodyBytes) {
      s->tooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    auto sp = s->self.lock();
    if (s->streaming) {
      if (!s->headersPosted) PostHeaders(*s);
      if (s->pending.load() >= WebConfig::ReceiverWindow()) {
        s->paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      s->pending += n;
      s->downloaded += n;
      auto chunk = std::make_shared<std::vector<std::uint8_t>>(ptr, ptr + n);
      Engine::Get().Post([sp, chunk] { WebDelivery::Chunk(sp, *chunk); });
      return n;
    }
    if (s->file) {
      if (std::fwrite(ptr, 1, n, s->file) != n) {
        s->fileFailed = true;
        return CURL_WRITEFUNC_ERROR;
      }
      s->downloaded += n;
      return n;
    }
    s->body.insert(s->body.end(), ptr, ptr + n);
    s->downloaded += n;
    return n;
  }

  static std::size_t OnHeader(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    std::size_t n = size * nmemb;
    webcurl::ParseHeaderLine(std::string_view(ptr, n), nullptr, &s->statusLine, &s->headers);
    return n;
  }

  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t nitems, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    if (s->abort) return CURL_READFUNC_ABORT;
    std::size_t n = std::min(size * nitems, s->upload.size() - s->uploadPos);
    if (n) std::memcpy(buffer, s->upload.data() + s->uploadPos, n);
    s->uploadPos += n;
    return n;
  }

  static void PostHeaders(WebRequest::Shared& s) {
    s.headersPosted = true;
    long code = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t len = -1;
    curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    auto sp = s.self.lock();
    Engine::Get().Post([sp, code, line = s.statusLine, h = s.headers, len] {
      WebDelivery::Headers(sp, code, line, h, static_cast<std::int64_t>(len));
    });
  }

  void Start(const std::shared_ptr<WebRequest::Shared>& s) {
    CURL* easy = curl_easy_init();
    s->easy = easy;
    if (!easy) {
      Finish(s, WebRequest::Result::ConnectionError, "Cannot create request", 0);
      return;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, s.get());
    curl_easy_setopt(easy, CURLOPT_URL, s->url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s->errbuf);
    webcurl::ApplyCommonOptions(easy, s->caFile, s->method == "GET");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, s.get());
    if (s->timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, s->timeoutMs);
    webcurl::ApplyLimits(easy, s->limits);
    for (auto& [name, value] : s->requestHeaders) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      s->headerList = curl_slist_append(s->headerList, line.c_str());
    }
    // No "Expect: 100-continue" round trip for uploads.
    s->headerList = curl_slist_append(s->headerList, "Expect:");
    if (s->method == "PUT") {
      curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::OnRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, s.get());
      curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(s->upload.size()));
      // No content type of our own: drop the one curl would not add anyway.
    } else if (s->method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->upload.size()));
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::OnRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, s.get());
      if (!s->contentType.empty()) {
        s->headerList = curl_slist_append(s->headerList, ("Content-Type: " + s->contentType).c_str());
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s->headerList);
    if (!s->filePath.empty()) {
      s->file = std::fopen(s->filePath.c_str(), "wb");
      if (!s->file) {
        Finish(s, WebRequest::Result::DataProcessingError, "Cannot open file " + s->filePath, 0);
        return;
      }
    }
    curl_multi_add_handle(multi_, easy);
    active_.push_back(s);
  }

  // Releases the curl handle and the file; on failure removes a partial file target.
  static void Cleanup(WebRequest::Shared& s, bool success) {
    if (s.file) {
      std::fclose(s.file);
      s.file = nullptr;
      if (!success && s.removeFileOnError) {
        std::error_code ec;
        std::filesystem::remove(s.filePath, ec);
      }
    }
    if (s.easy) {
      curl_easy_cleanup(s.easy);
      s.easy = nullptr;
    }
    if (s.headerList) {
      curl_slist_free_all(s.headerList);
      s.headerList = nullptr;
    }
  }

  static WebErrorKind KindOf(WebRequest::Result result) {
    switch (result) {
      case WebRequest::Result::Success: return WebErrorKind::None;
      case WebRequest::Result::ProtocolError: return WebErrorKind::HttpStatus;
      case WebRequest::Result::DataProcessingError: return WebErrorKind::File;
      default: return WebErrorKind::Connection;
    }
  }

  void Finish(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error, long code) {
    WebErrorKind kind = KindOf(result);
    Finish(s, result, std::move(error), kind, code);
  }

  void Finish(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error,
              WebErrorKind kind, long code) {
    curl_off_t len = -1;
    if (s->easy) curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    Cleanup(*s, result == WebRequest::Result::Success);
    Engine::Get().Post([s, result, error = std::move(error), kind, code, h = std::move(s->headers),
                        b = std::move(s->body), d = s->downloaded, len]() mutable {
      WebDelivery::Done(s, result, std::move(error), kind, code, std::move(h), std::move(b), d,
                        static_cast<std::int64_t>(len));
    });
    if (s->inFlight.exchange(false)) IoWait::End();
  }

  void Complete(const std::shared_ptr<WebRequest::Shared>& s, CURLcode rc) {
    long code = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
    if (s->abort) {
      Finish(s, WebRequest::Result::ConnectionError, "Request aborted", WebErrorKind::Aborted, code);
    } else if (s->tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      Finish(s, WebRequest::Result::DataProcessingError, "Response too large", WebErrorKind::TooLarge, code);
    } else if (s->fileFailed) {
      Finish(s, WebRequest::Result::DataProcessingError, "Cannot write file " + s->filePath, code);
    } else if (rc != CURLE_OK) {
      Finish(s, WebRequest::Result::ConnectionError, webcurl::CurlErrorText(rc, s->errbuf), webcurl::CurlErrorKind(rc),
             code);
    } else if (code >= 400) {
      Finish(s, WebRequest::Result::ProtocolError, webcurl::StatusError(code, s->statusLine), code);
    } else {
      if (s->streaming && !s->headersPosted) PostHeaders(*s);
      Finish(s, WebRequest::Result::Success, std::string(), code);
    }
  }

  void Run() {
    while (!stop_) {
      {
        std::deque<std::shared_ptr<WebRequest::Shared>> in;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          in.swap(incoming_);
        }
        for (auto& s : in) {
          if (s->abort) {
            Finish(s, WebRequest::Result::ConnectionError, "Request aborted", WebErrorKind::Aborted, 0);
          } else {
            Start(s);
          }
        }
      }
      {
        std::uint64_t epoch;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          epoch = resetEpoch_;
        }
        for (auto& s : active_) {
          if (s->epoch < epoch) s->abort = true;
        }
      }
      // Aborted transfers leave at once; paused receivers resume once the main thread caught up.
      for (auto it = active_.begin(); it != active_.end();) {
        auto& s = *it;
        if (s->abort) {
          curl_multi_remove_handle(multi_, s->easy);
          long code = 0;
          curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
          Finish(s, WebRequest::Result::ConnectionError, "Request aborted", WebErrorKind::Aborted, code);
          it = active_.erase(it);
          continue;
        }
        if (s->paused && s->pending.load() < WebConfig::ReceiverWindow() / 2 + 1) {
          s->paused = false;
          curl_easy_pause(s->easy, CURLPAUSE_CONT);
        }
        ++it;
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto it = std::find_if(active_.begin(), active_.end(), [&](auto& s) { return s->easy == easy; });
        if (it == active_.end()) continue;
        auto s = *it;
        active_.erase(it);
        Complete(s, rc);
      }
      bool anyPaused = std::any_of(active_.begin(), active_.end(), [](auto& s) { return s->paused.load(); });
      curl_multi_poll(multi_, nullptr, 0, anyPaused ? 5 : 200, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::shared_ptr<WebRequest::Shared>> incoming_;
  std::uint64_t resetEpoch_ = 0;  // requests sent before the last engine reset are dropped
  std::vector<std::shared_ptr<WebRequest::Shared>> active_;
};

}  // namespace

void WebDelivery::Chunk(const std::shared_ptr<WebRequest::Shared>& s, const std::vector<std::uint8_t>& chunk) {
  auto self = s->owner.lock();
  bool deliver = self && !self->disposed_ && !self->done_ && self->receiver_;
  if (deliver) {
    self->downloaded_ += chunk.size();
    if (!self->receiver_->ReceiveData(chunk.data(), chunk.size())) {
      if (!self->done_) self->Abort();
    }
  }
  std::size_t before = s->pending.fetch_sub(chunk.size());
  if (s->paused && before - chunk.size() < WebConfig::ReceiverWindow() / 2 + 1) Worker::Get().Wake();
}

// ---------------------------------------------------------------------------------------------

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() {
  if (shared_ && sent_ && !done_) {
    shared_->abort = true;
    Worker::Get().Wake();
  }
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest("GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::GetFile(std::string url, std::string path) {
  auto r = Get(std::move(url));
  r->SetDownloadFile(std::move(path));
  return r;
}

std::shared_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<std::uint8_t> body) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest("PUT", std::move(url)));
  r->upload_ = std::move(body);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<std::uint8_t> body, std::string contentType) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest("POST", std::move(url)));
  r->upload_ = std::move(body);
  r->contentType_ = std::move(contentType);
  return r;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  for (auto& h : requestHeaders_) {
    if (IEquals(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  requestHeaders_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetDownloadFile(std::string path, bool removeFileOnError) {
  filePath_ = std::move(path);
  removeFileOnError_ = removeFileOnError;
}

WebRequest& WebRequest::SendWebRequest() {
  if (sent_ || disposed_) return *this;
  sent_ = true;
  auto s = std::make_shared<Shared>();
  s->method = method_;
  s->url = url_;
  s->upload = upload_;
  s->contentType = contentType_;
  s->requestHeaders = requestHeaders_;
  s->timeoutMs = timeoutMs_;
  s->limits = limits_;
  s->filePath = filePath_;
  s->removeFileOnError = removeFileOnError_;
  s->caFile = caFile_;
  s->streaming = receiver_ != nullptr && filePath_.empty();
  s->owner = weak_from_this();
  s->self = s;
  shared_ = s;
  Worker::Get().Submit(std::move(s));
  return *this;
}

void WebRequest::Abort() {
  if (!sent_ || done_) return;
  shared_->abort = true;
  Worker::Get().Wake();
  done_ = true;
  result_ = Result::ConnectionError;
  error_ = "Request aborted";
  errorKind_ = WebErrorKind::Aborted;
  if (completed_ && !disposed_) {
    std::weak_ptr<WebRequest> weak = weak_from_this();
    Engine::Get().Post([weak] {
      auto self = weak.lock();
      if (!self || self->disposed_ || !self->completed_) return;
      auto fn = self->completed_;
      fn(*self);
    });
  }
}

void WebRequest::Dispose() {
  Abort();
  disposed_ = true;
  receiver_ = nullptr;
  completed_ = nullptr;
}

std::optional<std::string> WebRequest::FindResponseHeader(std::string_view name) const {
  for (auto& h : headers_) {
    if (IEquals(h.first, name)) return h.second;
  }
  return std::nullopt;
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  auto v = FindResponseHeader(name);
  return v ? *v : std::string();
}

float WebRequest::downloadProgress() const {
  if (done_) return 1.0f;
  if (contentLength_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(downloaded_) / static_cast<float>(contentLength_));
}

void ShutdownWebRequests() { Worker::Shutdown(); }

// ---------------------------------------------------------------------------------------------
// Synchronous fetch.

namespace {
struct BodySink {
  std::string* body;
  std::uint64_t max = 0;
  bool tooLarge = false;
};
std::size_t AppendBody(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
  auto* b = static_cast<BodySink*>(user);
  if (b->max > 0 && b->body->size() + size * nmemb > b->max) {
    b->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  b->body->append(ptr, size * nmemb);
  return size * nmemb;
}
struct HeaderSink {
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> headers;
};
std::size_t AppendHeader(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
  auto* h = static_cast<HeaderSink*>(user);
  webcurl::ParseHeaderLine(std::string_view(ptr, size * nmemb), nullptr, &h->statusLine, &h->headers);
  return size * nmemb;
}
}  // namespace

FetchResult Fetch(const FetchOptions& o) {
  webcurl::GlobalInit();
  FetchResult r;
  CURL* easy = curl_easy_init();
  if (!easy) {
    r.error = "Cannot create request";
    return r;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  HeaderSink sink;
  curl_slist* list = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, o.url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  webcurl::ApplyCommonOptions(easy, std::string(), false);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
  BodySink body{&r.body, o.limits.maxBodyBytes};
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &AppendHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
  if (o.timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, o.timeoutMs);
  webcurl::ApplyLimits(easy, o.limits);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, o.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (!o.keepAlive) {
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    list = curl_slist_append(list, "Connection: close");
  }
  for (auto& [name, value] : o.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  list = curl_slist_append(list, "Expect:");
  if (o.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
  } else if (o.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, o.method.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  CURLcode rc = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
  r.headers = std::move(sink.headers);
  if (body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    r.error = "Response too large";
    r.errorKind = WebErrorKind::TooLarge;
  } else if (rc != CURLE_OK) {
    r.error = webcurl::CurlErrorText(rc, errbuf);
    r.errorKind = webcurl::CurlErrorKind(rc);
  } else if (o.failOnHttpError && r.status >= 400) {
    r.error = webcurl::StatusError(r.status, sink.statusLine);
    r.errorKind = WebErrorKind::HttpStatus;
  } else {
    r.ok = true;
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return r;
}

}  // namespace engine
