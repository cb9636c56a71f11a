/*
 * Runs HTTP transfers on one background thread around a curl multi handle and posts their results
 * to the main thread. Sending copies a request's settings into a shared block; curl's callbacks
 * fill that block, and posted deliveries carry headers, chunks, progress and the final result
 * back, where they are dropped if the request is gone, disposed or done. Cancelling sets a flag
 * and then passes once through the file write lock, so no later write reaches the file. Streamed
 * bodies are throttled by a count of undelivered bytes. The synchronous fetch bypasses the worker
 * and shares just the curl settings and parsing helpers.
 */
#include "engine/web/WebRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "engine/core/Crc32.h"
#include "engine/core/Engine.h"
#include "engine/core/Invoke.h"
#include "engine/core/IoWait.h"
#include "engine/web/WebCurl.h"
#include "engine/text/TextUtils.h"

namespace engine {

namespace {
std::mutex g_configMutex;
std::string g_caFile;
// Atomic, unlike the CA path, because it is read without a lock in curl's write callback and on
// the main thread.
std::atomic<std::size_t> g_receiverWindow{4u << 20};

// File writes of the worker happen under this lock, after checking that their request is still
// wanted; an abort or an engine reset takes it once, so no write of theirs follows their return.
std::mutex& FileWriteMutex() {
  static std::mutex m;
  return m;
}
// Requests sent before the last engine reset are dropped (compared with each request's epoch).
std::atomic<std::uint64_t> g_resetEpoch{0};
// Chunks curl hands a file target at once: fewer, larger writes.
constexpr long kFileBufferBytes = 128 * 1024;
// File targets are written in whole blocks at block-aligned offsets (the page cache fills them in
// large pieces); a transfer that gets less than a block in one worker turn has its bytes written at
// the end of that turn, so a slow transfer's file follows what arrived.
constexpr std::size_t kFileBlockBytes = 128 * 1024;

}  // namespace

void WebConfig::SetCaFile(std::string path) {
  std::lock_guard<std::mutex> lock(g_configMutex);
  g_caFile = std::move(path);
}
std::string WebConfig::CaFile() {
  std::lock_guard<std::mutex> lock(g_configMutex);
  return g_caFile;
}
// The window is at least 1. With 0, the test pending >= window would hold even with nothing
// pending, and a stream would pause again and again without taking a byte.
void WebConfig::SetReceiverWindow(std::size_t bytes) { g_receiverWindow = std::max<std::size_t>(bytes, 1); }
std::size_t WebConfig::ReceiverWindow() { return g_receiverWindow; }

namespace webcurl {

// The worker thread and callers of the synchronous fetch can both arrive here first; call_once
// makes the second wait until the set-up is finished.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme is compared without regard to case and with its colon, so "HTTPS:" limits redirects
// to https while "http:" fails at the fifth character and allows both.
const char* RedirectProtocols(std::string_view url) {
  constexpr std::string_view kHttps = "https:";
  bool https = url.size() >= kHttps.size();
  for (size_t i = 0; https && i < kHttps.size(); ++i)
    https = std::tolower(static_cast<unsigned char>(url[i])) == kHttps[i];
  return https ? "https" : "http,https";
}

void ApplyCommonOptions(CURL* easy, const std::string& url, const std::string& caFile, bool allowFile) {
  // Keeps curl from using signals for its time-outs, which act on the whole process and do not
  // suit transfers on several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // The request's own CA file comes first, then the global one; with neither set, curl's default
  // stays. curl copies string options, so the local string may go out of scope.
  std::string ca = caFile.empty() ? WebConfig::CaFile() : caFile;
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowFile ? "http,https,file" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url));
}

// Called once per header line, so after redirects the outputs describe the last response.
// "Content-Type: text/html" becomes the pair "Content-Type" and "text/html"; a blank line or one
// without a colon adds nothing.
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
  // The name keeps its spelling and repeated headers stay separate, in order of arrival.
  // FindResponseHeader ignores case and returns the first match.
  headers->emplace_back(std::string(name), std::string(value));
  (void)statusOut;
}

// The server's own status line is the error text, such as "HTTP/1.1 404 Not Found"; without one, a
// line is made from the code alone.
std::string StatusError(long code, const std::string& statusLine) {
  if (!statusLine.empty()) return statusLine;
  return "HTTP/1.1 " + std::to_string(code);
}

// Write callbacks that refuse data because of an abort or a size cap also end as
// CURLE_WRITE_ERROR, so callers must look at their own flags before trusting the File kind given
// here.
WebErrorKind CurlErrorKind(int code) {
  switch (code) {
    case CURLE_OK:
      return WebErrorKind::None;
    case CURLE_OPERATION_TIMEDOUT:
      return WebErrorKind::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return WebErrorKind::TooLarge;
    case CURLE_WRITE_ERROR:
      return WebErrorKind::File;
    case CURLE_ABORTED_BY_CALLBACK:
      return WebErrorKind::Aborted;
    default:
      return WebErrorKind::Connection;
  }
}

// Values of 0 or less leave curl's defaults. The low-speed rule needs both its rate and its
// period, so it is set when both are given.
void ApplyLimits(CURL* easy, const WebLimits& l) {
  if (l.connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, l.connectTimeoutMs);
  if (l.lowSpeedBytesPerSec > 0 && l.lowSpeedSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, l.lowSpeedBytesPerSec);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, l.lowSpeedSeconds);
  }
  // A declared length over the limit fails before the first byte; the write callbacks cap the rest.
  if (l.maxBodyBytes > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(l.maxBodyBytes));
}

// The two fixed texts win over curl's wording. The error buffer may be empty, in which case curl's
// general text for the code is used.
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
  // How far OnRead has got in upload.
  std::size_t uploadPos = 0;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  long timeoutMs = 0;
  WebLimits limits;
  std::string filePath;
  bool removeFileOnError = true;
  // Bytes to keep at the front of an existing file. This adds no Range header: the caller must set
  // one, and an answer other than 206 makes the file start over.
  std::uint64_t resumeFrom = 0;
  // Cap on the whole file, kept bytes included; 0 means no cap and no reserved disk blocks.
  std::uint64_t maxFileBytes = 0;
  std::string caFile;
  bool streaming = false;
  // Weak, so a running transfer does not keep its request alive; when the last owner lets go, the
  // destructor cancels the transfer.
  std::weak_ptr<WebRequest> owner;
  // curl's callbacks receive a plain pointer. Locking this gives posted deliveries an owning one
  // without the block owning itself.
  std::weak_ptr<Shared> self;
  // Value of the reset counter when the request was queued; a higher counter means that a reset
  // has come since.
  std::uint64_t epoch = 0;

  // Crossing threads.
  std::atomic<bool> abort{false};
  // Streamed bytes posted to the main thread and not yet handled there: raised in OnWrite, lowered
  // in Chunk.
  std::atomic<std::size_t> pending{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> inFlight{false};  // counted by IoWait until its result is posted
  // Progress of a file target, stored by the worker under the file write lock; one delivery of it
  // waits in the main thread's queue at a time.
  std::atomic<std::uint64_t> progressFile{0};
  std::atomic<std::uint64_t> progressStart{0};
  std::atomic<std::uint64_t> progressBody{0};
  std::atomic<bool> progressPosted{false};

  // Worker only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  int fd = -1;
  bool fileOpened = false;
  bool fileBegun = false;    // the first body byte decided between resuming and starting over
  bool discardBody = false;  // an error status: its body never reaches the file
  // Offset in the file where this response's body begins: resumeFrom at first, 0 once the server
  // has sent the whole body instead of the tail.
  std::uint64_t fileStart = 0;
  std::uint64_t fileLength = 0;  // bytes in the file
  std::vector<char> stage;       // bytes after fileLength, up to the next block boundary
  std::size_t staged = 0;
  std::size_t turnBytes = 0;  // body bytes of this worker turn
  std::uint32_t bodyCrc = 0;  // CRC-32 of the body bytes after fileStart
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
    // Deliveries can arrive after the request was destroyed, disposed or aborted, and such late
    // ones must change nothing.
    if (!self || self->disposed_ || self->done_) return;
    self->responseCode_ = code;
    self->headers_ = std::move(headers);
    self->contentLength_ = contentLength;
    if (code >= 400) {
      self->error_ = webcurl::StatusError(code, statusLine);
      self->errorKind_ = WebErrorKind::HttpStatus;
    }
    // A length of -1 means that the server declared none, and the receiver is then not told.
    if (self->receiver_ && contentLength >= 0)
      self->receiver_->ReceiveContentLength(static_cast<std::uint64_t>(contentLength));
  }

  // Defined after Worker, which it has to wake.
  static void Chunk(const std::shared_ptr<WebRequest::Shared>& s, const std::vector<std::uint8_t>& chunk);

  struct FileOutcome {
    bool opened = false;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool crcValid = false;
    std::uint32_t crc = 0;
  };

  static void Progress(const std::shared_ptr<WebRequest::Shared>& s) {
    s->progressPosted.store(false);  // cleared first: a write after this posts again
    auto self = s->owner.lock();
    if (!self || self->disposed_ || self->done_) return;
    TakeProgress(*self, *s);
  }

  static void TakeProgress(WebRequest& self, const WebRequest::Shared& s) {
    self.fileLength_ = s.progressFile.load();
    self.fileStart_ = s.progressStart.load();
    self.downloaded_ = s.progressBody.load();
  }

  static void Done(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error,
                   WebErrorKind kind, long code, std::vector<std::pair<std::string, std::string>> headers,
                   std::vector<std::uint8_t> body, std::uint64_t downloaded, std::int64_t contentLength,
                   FileOutcome file) {
    auto self = s->owner.lock();
    if (!self || self->disposed_ || self->done_) return;
    self->fileOpened_ = file.opened;
    self->fileStart_ = file.start;
    self->fileLength_ = file.length;
    self->fileCrcValid_ = file.crcValid;
    self->fileCrc_ = file.crc;
    self->responseCode_ = code;
    self->headers_ = std::move(headers);
    self->body_ = std::move(body);
    // A streamed body was already counted chunk by chunk as it was delivered.
    if (!self->receiver_) self->downloaded_ = downloaded;
    if (contentLength >= 0) self->contentLength_ = contentLength;
    self->result_ = result;
    self->error_ = std::move(error);
    self->errorKind_ = kind;
    // This runs the receiver's code before done_ is set. That code may dispose of the request,
    // hence the check that follows.
    if (result == WebRequest::Result::Success && self->receiver_) self->receiver_->CompleteContent();
    if (self->disposed_) return;
    // Set before the callback, so the callback sees a finished request and an Abort made from it
    // returns at once.
    self->done_ = true;
    SafeInvoke(self->completed_, *self);
  }
};

// ---------------------------------------------------------------------------------------------
// The worker: one thread, one curl multi handle.

namespace {

// The worker thread drives the transfers and owns active_. Other threads queue requests, set
// atomic flags and wake it; the destructor touches the curl handles after joining the thread.
class Worker {
 public:
  static Worker& Get() {
    static std::once_flag tlsAtExit;
    // The TLS library's own set-up runs on the worker. Its clean-up at exit must not run while that
    // set-up, or a transfer, is still going on there: it is registered here, before the worker's
    // static, and so runs after the worker is torn down; or, when nothing set the library up
    // before, it is not registered at all (the process's end frees what it holds).
    std::call_once(tlsAtExit, [] { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); });
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& slot = instance();
    if (!slot) slot.reset(new Worker());
    return *slot;
  }
  // The worker is moved out under the lock but destroyed outside it, so joining the thread does
  // not hold up others at the instance mutex. A later Get starts a new worker.
  static void Shutdown() {
    std::unique_ptr<Worker> w;
    {
      std::lock_guard<std::mutex> lock(instanceMutex());
      w = std::move(instance());
    }
    w.reset();
    IoWait::Reset();  // what was in flight never reports
  }

  // The request is counted before it is queued: the worker could otherwise finish it first and end
  // a wait that had not begun.
  void Submit(std::shared_ptr<WebRequest::Shared> s) {
    s->inFlight = true;
    IoWait::Begin();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stamped at queueing, so a reset that comes later, even before the transfer starts, makes
      // this request unwanted.
      s->epoch = g_resetEpoch.load();
      incoming_.push_back(std::move(s));
    }
    Wake();
  }
  // Before the worker has its multi handle there is nothing to wake: once it has one it looks at
  // what came in and at stop_.
  void Wake() {
    if (CURLM* m = multi_.load()) curl_multi_wakeup(m);
  }

  // Raising the counter cancels every earlier request at once: one stamped 3 is unwanted when the
  // counter reaches 4. Doing so under the write lock lets a write in progress end first. Without a
  // worker nothing can be running.
  static void AbortAllRunning() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& w = instance();
    if (!w) return;
    {
      std::lock_guard<std::mutex> l(FileWriteMutex());
      ++g_resetEpoch;
    }
    w->Wake();
  }

  // The caller's side of an abort: a write in progress ends first and none follows.
  static void FenceWrites() { std::lock_guard<std::mutex> lock(FileWriteMutex()); }

  // The order matters: the thread has to leave Run before its handles are freed. Transfers still
  // active are closed as failures, so partial files go where removal was asked for, and no result
  // is posted for them.
  ~Worker() {
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& s : active_) Cleanup(*s, false);
    active_.clear();
    if (CURLM* m = multi_.load()) curl_multi_cleanup(m);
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
    Engine::Get();  // the engine must outlive the worker, which posts to it
    static std::once_flag resetHook;
    // A fresh world drops posted deliveries; transfers still running would wait for them forever.
    std::call_once(resetHook, [] {
      Engine::OnReset(Engine::ResetOrder::Engine, "WebRequest", [] { Worker::AbortAllRunning(); });
    });
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "emberlyn-web");
      // libcurl's set-up (the TLS library's with it, about a millisecond) runs here, beside the
      // caller's own start.
      webcurl::GlobalInit();
      multi_ = curl_multi_init();
      Run();
    });
  }

  // Sends body bytes to the receiver, the file or memory. Returning n accepts them; the error
  // value ends the transfer, and the flags set here tell Complete why.
  static std::size_t OnWrite(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    std::size_t n = size * nmemb;
    if (s->abort) return CURL_WRITEFUNC_ERROR;
    // Checked before the bytes are taken, so the body does not pass the limit even when no length
    // was declared. 0 means no limit.
    if (s->limits.maxBodyBytes > 0 && s->downloaded + n > s->limits.maxBodyBytes) {
      s->tooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (s->streaming) {
      auto sp = s->self.lock();
      if (!s->headersPosted) PostHeaders(*s);
      // The test looks at what is already pending, so one chunk may overshoot: with a window of
      // 100 and 90 pending, a chunk of 16 is still taken and the next one pauses.
      if (s->pending.load() >= WebConfig::ReceiverWindow()) {
        s->paused = true;
        // Nothing has been counted or copied yet, which is needed because curl hands over the same
        // bytes again after the pause.
        return CURL_WRITEFUNC_PAUSE;
      }
      s->pending += n;
      s->downloaded += n;
      // curl's buffer is valid during the callback alone, so the posted delivery needs its own
      // copy.
      auto chunk = std::make_shared<std::vector<std::uint8_t>>(ptr, ptr + n);
      Engine::Get().Post([sp, chunk] { WebDelivery::Chunk(sp, *chunk); });
      return n;
    }
    if (s->fd >= 0) return WriteFile(*s, ptr, n);
    s->body.insert(s->body.end(), ptr, ptr + n);
    s->downloaded += n;
    return n;
  }

  // Tested under the write lock before the file is changed. After Abort or a reset has passed
  // through that lock, this gives false and no write follows.
  static bool Wanted(const WebRequest::Shared& s) { return !s.abort && s.epoch >= g_resetEpoch.load(); }

  // The bytes of a file target: written at the file's end, capped, with their running CRC-32.
  static std::size_t WriteFile(WebRequest::Shared& s, const char* ptr, std::size_t n) {
    if (!s.fileBegun) {
      s.fileBegun = true;
      long code = 0;
      curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &code);
      // The body of an error page is counted but not stored. The bytes kept from an earlier
      // attempt stay as they are, unless Cleanup removes the file.
      if (code >= 400) {
        s.discardBody = true;
      } else if (s.fileStart > 0 && code != 206) {
        // The whole body, not the asked-for tail: the file starts over.
        std::lock_guard<std::mutex> lock(FileWriteMutex());
        if (!Wanted(s)) return Refuse(s);
        if (::ftruncate(s.fd, 0) != 0) {
          s.fileFailed = true;
          return CURL_WRITEFUNC_ERROR;
        }
        s.fileStart = 0;
        s.fileLength = 0;
        s.progressStart = 0;
        s.progressFile = 0;
        Reserve(s);
      }
    }
    if (s.discardBody) {
      s.downloaded += n;
      return n;
    }
    // Staged bytes count too, as they are bound for the file. A chunk that would pass the cap is
    // refused whole.
    if (s.maxFileBytes > 0 && s.fileLength + s.staged + n > s.maxFileBytes) {
      s.tooLarge = true;
      s.downloaded += n;
      s.progressBody = s.downloaded;
      return CURL_WRITEFUNC_ERROR;
    }
    if (s.stage.empty()) s.stage.resize(kFileBlockBytes);
    std::size_t wrote = 0;
    // Remembered to tell whether bytes reached the file or were just staged; progress is posted in
    // the first case.
    std::uint64_t before = s.fileLength;
    {
      std::lock_guard<std::mutex> lock(FileWriteMutex());
      if (!Wanted(s)) return Refuse(s);
      while (wrote < n) {
        // Distance to the next block boundary. With 200000 bytes so far, 68928 lie in the current
        // block of 131072, leaving room for 62144. A resume at an odd offset thus fills one short
        // piece and is aligned from then on.
        std::size_t room = kFileBlockBytes - static_cast<std::size_t>((s.fileLength + s.staged) % kFileBlockBytes);
        // The direct path needs an empty stage, or later bytes would be written ahead of staged
        // ones.
        if (s.staged == 0 && room == kFileBlockBytes && n - wrote >= kFileBlockBytes) {
          // Whole blocks straight from curl's buffer.
          std::size_t whole = (n - wrote) / kFileBlockBytes * kFileBlockBytes;
          if (!WriteAt(s, ptr + wrote, whole)) return CURL_WRITEFUNC_ERROR;
          wrote += whole;
          continue;
        }
        std::size_t k = std::min(room, n - wrote);
        std::memcpy(s.stage.data() + s.staged, ptr + wrote, k);
        s.staged += k;
        wrote += k;
        // k equals room when the stage has just reached the boundary. Writing it out there also
        // keeps the stage from growing past one block.
        if (k == room && !WriteStage(s)) return CURL_WRITEFUNC_ERROR;
      }
      s.downloaded += n;
      s.progressFile = s.fileLength;
      s.progressBody = s.downloaded;
    }
    s.turnBytes += n;
    // Covers staged bytes as well, so it matches the file once the stage has been flushed, which
    // Complete does before the checksum is used.
    s.bodyCrc = Crc32(s.bodyCrc, ptr, n);
    if (s.fileLength != before) PostProgress(s);
    return n;
  }

  // Writes len bytes at the file's end (under the file write lock).
  static bool WriteAt(WebRequest::Shared& s, const char* data, std::size_t len) {
    std::size_t done = 0;
    // pwrite may take fewer bytes than asked or be interrupted, so the rest is tried again from
    // the new offset.
    while (done < len) {
      ssize_t w = ::pwrite(s.fd, data + done, len - done, static_cast<off_t>(s.fileLength + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        s.fileFailed = true;
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    // Moved on after the whole range is written; on failure the length still counts just the
    // earlier complete writes.
    s.fileLength += len;
    return true;
  }

  static bool WriteStage(WebRequest::Shared& s) {
    if (s.staged == 0) return true;
    bool ok = WriteAt(s, s.stage.data(), s.staged);
    s.staged = 0;
    return ok;
  }

  // The staged bytes of a transfer that is still wanted go to the file (end of a slow turn, end of
  // the transfer); an aborted one drops them.
  static void FlushStage(WebRequest::Shared& s) {
    if (s.fd < 0 || s.staged == 0) return;
    {
      std::lock_guard<std::mutex> lock(FileWriteMutex());
      if (!Wanted(s)) {
        s.staged = 0;
        return;
      }
      if (!WriteStage(s)) return;
      s.progressFile = s.fileLength;
    }
    PostProgress(s);
  }

  static void PostProgress(WebRequest::Shared& s) {
    // If a delivery is already queued it will read the newest values, so many writes share one
    // post and the main thread's queue does not fill up.
    if (s.progressPosted.exchange(true)) return;
    auto sp = s.self.lock();
    Engine::Get().Post([sp] { WebDelivery::Progress(sp); });
  }

  // Reserves the disk blocks up to the cap, so the page cache fills preallocated blocks (and a rename
  // over an installed file has no delayed allocation to force); the file's length stays what it holds.
  static void Reserve(WebRequest::Shared& s) {
    // With 1000 bytes in the file and a cap of 5000, blocks for 4000 bytes from offset 1000 are
    // reserved. The result is ignored because the download works without the reservation.
    if (s.maxFileBytes > s.fileLength)
      (void)::fallocate(s.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(s.fileLength),
                        static_cast<off_t>(s.maxFileBytes - s.fileLength));
  }

  // Gives back what Reserve took beyond the bytes the file holds (a partial file keeps no blocks it
  // does not use): a truncate to its own length, so its bytes and length stay as they are.
  static void Unreserve(WebRequest::Shared& s) {
    struct stat st {};
    if (s.maxFileBytes > s.fileLength && ::fstat(s.fd, &st) == 0) (void)::ftruncate(s.fd, st.st_size);
  }

  // Also marks the request as aborted, so that a refusal caused by a reset is reported as an abort
  // and not as a file error.
  static std::size_t Refuse(WebRequest::Shared& s) {
    s.abort = true;
    return CURL_WRITEFUNC_ERROR;
  }

  // Opens a file target on the worker: created when missing, cut to what is kept.
  enum class Open { Ok, Failed, Aborted };
  static Open OpenFile(WebRequest::Shared& s, std::string* why) {
    // Opening may create or cut the file, so it falls under the same rule as writing: it must not
    // happen after an abort has returned.
    std::lock_guard<std::mutex> lock(FileWriteMutex());
    if (!Wanted(s)) return Open::Aborted;
    // A fresh download empties the file at once. A resumed one must keep its bytes and is cut to
    // exactly resumeFrom further down.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (s.resumeFrom == 0 ? O_TRUNC : 0);
    s.fd = ::open(s.filePath.c_str(), flags, 0644);
    if (s.fd < 0) {
      *why = "Cannot open file " + s.filePath;
      return Open::Failed;
    }
    if (s.resumeFrom > 0) {
      struct stat st {};
      // A file shorter than the resume point would end up with a gap between its old bytes and the
      // new ones.
      if (::fstat(s.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < s.resumeFrom) {
        ::close(s.fd);
        // With the descriptor back at -1, Cleanup neither closes it again nor removes the file the
        // caller wanted to continue.
        s.fd = -1;
        *why = "Cannot resume file " + s.filePath + ": it holds fewer than " + std::to_string(s.resumeFrom) + " bytes";
        return Open::Failed;
      }
      if (static_cast<std::uint64_t>(st.st_size) > s.resumeFrom &&
          ::ftruncate(s.fd, static_cast<off_t>(s.resumeFrom)) != 0) {
        ::close(s.fd);
        s.fd = -1;
        *why = "Cannot write file " + s.filePath;
        return Open::Failed;
      }
    }
    s.fileOpened = true;
    s.fileStart = s.fileLength = s.resumeFrom;
    s.progressStart = s.progressFile = s.resumeFrom;
    Reserve(s);
    return Open::Ok;
  }

  // The CRC-32 of the whole file: of the kept bytes (read back once) combined with the body's.
  static bool FileCrc(const WebRequest::Shared& s, std::uint32_t* out) {
    // For a file that started over or was not resumed, this stays 0 and the result is the body's
    // own checksum. Otherwise the combination needs the body's length: start 1000 and length 5000
    // give 4000.
    std::uint32_t kept = 0;
    if (s.fileStart > 0) {
      int fd = ::open(s.filePath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      std::vector<unsigned char> buf(kFileBufferBytes);
      std::uint64_t off = 0;
      while (off < s.fileStart) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), s.fileStart - off));
        ssize_t r = ::pread(fd, buf.data(), want, static_cast<off_t>(off));
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 means that the file is shorter than expected. The checksum is then marked as
        // not valid, while the download itself still counts as a success.
        if (r <= 0) {
          ::close(fd);
          return false;
        }
        kept = Crc32(kept, buf.data(), static_cast<std::size_t>(r));
        off += static_cast<std::uint64_t>(r);
      }
      ::close(fd);
    }
    *out = static_cast<std::uint32_t>(crc32_combine(kept, s.bodyCrc, static_cast<z_off_t>(s.fileLength - s.fileStart)));
    return true;
  }

  static std::size_t OnHeader(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    std::size_t n = size * nmemb;
    webcurl::ParseHeaderLine(std::string_view(ptr, n), nullptr, &s->statusLine, &s->headers);
    return n;
  }

  // Copies the next piece of the upload. Once uploadPos reaches the end this returns 0, which
  // tells curl that the body is complete.
  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t nitems, void* user) {
    auto* s = static_cast<WebRequest::Shared*>(user);
    if (s->abort) return CURL_READFUNC_ABORT;
    std::size_t n = std::min(size * nitems, s->upload.size() - s->uploadPos);
    if (n) std::memcpy(buffer, s->upload.data() + s->uploadPos, n);
    s->uploadPos += n;
    return n;
  }

  // Posted ahead of the first chunk, or at the end for an empty body, so a receiver learns the
  // length before any data. The status line and headers are copied because Complete and Finish
  // still use the originals.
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

  // Each path either adds the transfer to active_ or calls Finish, so every submitted request
  // reports and its IoWait count is taken back.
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
    // Local file addresses are allowed for GET requests alone.
    webcurl::ApplyCommonOptions(easy, s->url, s->caFile, s->method == "GET");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, s.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, s.get());
    if (s->timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, s->timeoutMs);
    webcurl::ApplyLimits(easy, s->limits);
    for (auto& [name, value] : s->requestHeaders) {
      // curl sends an empty header when it is written as "Name;" whereas "Name:" with nothing
      // after it would remove the header.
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
      // With a size but no data pointer, curl pulls the body through OnRead, which also lets an
      // abort stop the upload.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s->upload.size()));
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::OnRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, s.get());
      if (!s->contentType.empty()) {
        s->headerList = curl_slist_append(s->headerList, ("Content-Type: " + s->contentType).c_str());
      }
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // curl keeps the pointer and does not copy the list, so it is stored in the shared block and
    // freed in Cleanup after the handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s->headerList);
    if (!s->filePath.empty()) {
      curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kFileBufferBytes);
      std::string why;
      switch (OpenFile(*s, &why)) {
        case Open::Ok:
          break;
        case Open::Failed:
          Finish(s, WebRequest::Result::DataProcessingError, std::move(why), 0);
          return;
        case Open::Aborted:
          Finish(s, WebRequest::Result::ConnectionError, "Request aborted", WebErrorKind::Aborted, 0);
          return;
      }
    }
    // Done last, so a request whose file could not be opened does not contact the server.
    curl_multi_add_handle(multi_, easy);
    active_.push_back(s);
  }

  // Releases the curl handle and the file; on failure removes a partial file target.
  static void Cleanup(WebRequest::Shared& s, bool success) {
    if (s.fd >= 0) {
      // Needs the open descriptor, so it comes before the close. Reserved blocks are given back on
      // success and failure alike, as the file may be shorter than its cap.
      Unreserve(s);
      ::close(s.fd);
      s.fd = -1;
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

  // Serves the Finish overload without a kind, where the result alone decides. Time-outs, aborts
  // and size caps share results with other failures, so their callers pass the kind themselves.
  static WebErrorKind KindOf(WebRequest::Result result) {
    switch (result) {
      case WebRequest::Result::Success:
        return WebErrorKind::None;
      case WebRequest::Result::ProtocolError:
        return WebErrorKind::HttpStatus;
      case WebRequest::Result::DataProcessingError:
        return WebErrorKind::File;
      default:
        return WebErrorKind::Connection;
    }
  }

  void Finish(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error, long code) {
    WebErrorKind kind = KindOf(result);
    Finish(s, result, std::move(error), kind, code);
  }

  void Finish(const std::shared_ptr<WebRequest::Shared>& s, WebRequest::Result result, std::string error,
              WebErrorKind kind, long code) {
    // The declared length has to be read before Cleanup frees the handle; it stays -1 when there
    // is no handle.
    curl_off_t len = -1;
    if (s->easy) curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    WebDelivery::FileOutcome file;
    file.opened = s->fileOpened;
    file.start = s->fileStart;
    file.length = s->fileLength;
    if (s->fileOpened && result == WebRequest::Result::Success) file.crcValid = FileCrc(*s, &file.crc);
    Cleanup(*s, result == WebRequest::Result::Success);
    Engine::Get().Post([s, result, error = std::move(error), kind, code, h = std::move(s->headers),
                        b = std::move(s->body), d = s->downloaded, len, file]() mutable {
      WebDelivery::Done(s, result, std::move(error), kind, code, std::move(h), std::move(b), d,
                        static_cast<std::int64_t>(len), file);
    });
    // Ended after the result is posted, so whoever waits for the count finds the delivery already
    // queued. The exchange makes sure that it is ended once.
    if (s->inFlight.exchange(false)) IoWait::End();
  }

  void Complete(const std::shared_ptr<WebRequest::Shared>& s, CURLcode rc) {
    long code = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
    FlushStage(*s);  // what arrived stays, also when the transfer failed
    // The flags are tested before curl's code, because a callback that refuses data shows up there
    // as a plain write error. A file that hits its cap, for example, is reported as "Response too
    // large" and not as a failed write.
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
      // A response without a body did not reach OnWrite, so the receiver has not heard of its
      // headers yet.
      if (s->streaming && !s->headersPosted) PostHeaders(*s);
      Finish(s, WebRequest::Result::Success, std::string(), code);
    }
  }

  // One turn starts new requests, turns resets into aborts, drops aborted transfers, resumes
  // paused ones, lets curl work, flushes slow file targets, completes what has finished and then
  // waits.
  void Run() {
    while (!stop_) {
      {
        std::deque<std::shared_ptr<WebRequest::Shared>> in;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Swapped out under the lock so that Submit is not blocked while requests are started
          // and files opened.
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
        std::uint64_t epoch = g_resetEpoch.load();
        for (auto& s : active_) {
          if (s->epoch < epoch) s->abort = true;
        }
      }
      // Aborted transfers leave at once; paused receivers resume once the main thread caught up.
      for (auto it = active_.begin(); it != active_.end();) {
        auto& s = *it;
        if (s->abort) {
          // The handle leaves the multi handle before Finish frees it.
          curl_multi_remove_handle(multi_, s->easy);
          long code = 0;
          curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
          Finish(s, WebRequest::Result::ConnectionError, "Request aborted", WebErrorKind::Aborted, code);
          it = active_.erase(it);
          continue;
        }
        // Resuming at half the window keeps a stream from switching on and off with each chunk.
        // With 4 MiB it resumes at 2 MiB pending or less; the + 1 lets a window of 1 resume once
        // nothing is pending.
        if (s->paused && s->pending.load() < WebConfig::ReceiverWindow() / 2 + 1) {
          // Cleared before the call, because curl may run OnWrite inside it and pause again;
          // clearing afterwards would lose that.
          s->paused = false;
          curl_easy_pause(s->easy, CURLPAUSE_CONT);
        }
        ++it;
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      for (auto& s : active_) {
        // A turn that brought a block or more leaves its remainder staged for the next aligned
        // write. Slower transfers are written out, so their file keeps up with what has arrived.
        if (s->turnBytes < kFileBlockBytes) FlushStage(*s);
        s->turnBytes = 0;
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto it = std::find_if(active_.begin(), active_.end(), [&](auto& s) { return s->easy == easy; });
        if (it == active_.end()) continue;
        // An owning copy, since the erase drops the entry in active_ while Complete still needs
        // the block.
        auto s = *it;
        active_.erase(it);
        Complete(s, rc);
      }
      bool anyPaused = std::any_of(active_.begin(), active_.end(), [](auto& s) { return s->paused.load(); });
      // Ends early on network activity or a wake-up. The shorter wait while a stream is paused
      // makes the worker look again soon at whether it can resume.
      curl_multi_poll(multi_, nullptr, 0, anyPaused ? 5 : 200, nullptr);
    }
  }

  std::atomic<CURLM*> multi_{nullptr};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::shared_ptr<WebRequest::Shared>> incoming_;
  std::vector<std::shared_ptr<WebRequest::Shared>> active_;
};

}  // namespace

void WebDelivery::Chunk(const std::shared_ptr<WebRequest::Shared>& s, const std::vector<std::uint8_t>& chunk) {
  auto self = s->owner.lock();
  bool deliver = self && !self->disposed_ && !self->done_ && self->receiver_;
  if (deliver) {
    self->downloaded_ += chunk.size();
    if (!self->receiver_->ReceiveData(chunk.data(), chunk.size())) {
      // A receiver that returns false cancels the transfer. It may already have aborted the
      // request itself, hence the check.
      if (!self->done_) self->Abort();
    }
  }
  // Lowered even when the chunk was dropped, or a paused transfer could wait for room that does
  // not come.
  std::size_t before = s->pending.fetch_sub(chunk.size());
  // fetch_sub returns the old value, so before minus the chunk is what is pending now. The limit
  // is the same as in Run, so a wake-up is sent when the worker can resume.
  if (s->paused && before - chunk.size() < WebConfig::ReceiverWindow() / 2 + 1) Worker::Get().Wake();
}

// ---------------------------------------------------------------------------------------------

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() {
  // Sent but unfinished: after the fence the worker no longer writes to the file, though it may
  // still remove a partial one. No completion callback runs.
  if (shared_ && sent_ && !done_) {
    shared_->abort = true;
    Worker::FenceWrites();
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
  // A header set twice keeps its first position and spelling and takes the new value.
  for (auto& h : requestHeaders_) {
    if (AsciiEqualsIgnoreCase(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  requestHeaders_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetDownloadFile(std::string path, bool removeFileOnError) {
  WebFileTarget t;
  t.path = std::move(path);
  t.removeOnError = removeFileOnError;
  SetDownloadFile(std::move(t));
}

void WebRequest::SetDownloadFile(WebFileTarget target) { file_ = std::move(target); }

WebRequest& WebRequest::SendWebRequest() {
  // A request can be sent once; further calls do nothing. Settings are copied below, so changes
  // made after sending do not reach the transfer.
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
  s->filePath = file_.path;
  s->removeFileOnError = file_.removeOnError;
  s->resumeFrom = file_.resumeFrom;
  s->maxFileBytes = file_.maxFileBytes;
  // Filled in before the worker opens the file, so an abort before that still reports the kept
  // length.
  s->progressFile = s->progressStart = file_.resumeFrom;
  fileLength_ = fileStart_ = file_.resumeFrom;
  s->caFile = caFile_;
  // A file target takes precedence: when a path is set, the receiver gets no chunks.
  s->streaming = receiver_ != nullptr && file_.path.empty();
  s->owner = weak_from_this();
  s->self = s;
  // Stored before submitting, since s is moved away by the next call.
  shared_ = s;
  Worker::Get().Submit(std::move(s));
  return *this;
}

void WebRequest::Abort() {
  if (!sent_ || done_) return;
  // Flag first, then fence: a write that got the lock earlier ends, and a later one sees the flag.
  // The progress values read after the fence are therefore final.
  shared_->abort = true;
  Worker::FenceWrites();
  // What the file holds now is final.
  if (!file_.path.empty()) WebDelivery::TakeProgress(*this, *shared_);
  Worker::Get().Wake();
  // The outcome is set here without waiting for the worker, whose own result is ignored later
  // because done_ is true.
  done_ = true;
  result_ = Result::ConnectionError;
  error_ = "Request aborted";
  errorKind_ = WebErrorKind::Aborted;
  if (completed_ && !disposed_) {
    std::weak_ptr<WebRequest> weak = weak_from_this();
    // The callback is posted, not called, so the code that called Abort is not re-entered. It is
    // skipped if the request has been disposed of or destroyed by then.
    Engine::Get().Post([weak] {
      auto self = weak.lock();
      if (!self || self->disposed_) return;
      SafeInvoke(self->completed_, *self);
    });
  }
}

void WebRequest::Dispose() {
  // Abort may post the completion callback, but disposed_ is set right after it, so the posted
  // call finds the flag and does nothing.
  Abort();
  disposed_ = true;
  receiver_ = nullptr;
  completed_ = nullptr;
}

std::optional<std::string> WebRequest::FindResponseHeader(std::string_view name) const {
  for (auto& h : headers_) {
    if (AsciiEqualsIgnoreCase(h.first, name)) return h.second;
  }
  return std::nullopt;
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  auto v = FindResponseHeader(name);
  return v ? *v : std::string();
}

float WebRequest::downloadProgress() const {
  // Any finished request reports 1, a failed one too. While it runs, an unknown or zero length
  // gives 0.
  if (done_) return 1.0f;
  if (contentLength_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(downloaded_) / static_cast<float>(contentLength_));
}

void ShutdownWebRequests() { Worker::Shutdown(); }

// Creating the worker early lets curl's set-up run in the background before the first request
// needs it.
void StartWebWorker() { Worker::Get(); }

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
  // Checked before appending, so the body does not grow past max. The flag lets Fetch tell this
  // refusal from other write errors.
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

// Blocks the caller until the transfer ends. Status, headers and body are filled with whatever
// arrived, also on failure; ok is set when none of the error cases applies.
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
  webcurl::ApplyCommonOptions(easy, o.url, std::string(), false);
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
    // curl does not copy this data. It stays valid because the options outlive the blocking call
    // below.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
  } else if (o.method != "GET") {
    // The body is set as for a POST and the method name is then replaced, which covers PUT, DELETE
    // and the like.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, o.method.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  CURLcode rc = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
  r.headers = std::move(sink.headers);
  // The cap comes first because curl reports a refused write just as a write error. With
  // failOnHttpError off, a 404 ends with ok true and status 404.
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
