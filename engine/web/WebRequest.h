#pragma once
// Engine web requests over libcurl.
//
// Threads: one worker thread per process drives a curl multi handle with every transfer at once; it
// owns every curl handle and writes "into a file" targets directly (with their running CRC-32).
// Everything the caller sees (state, response, progress figures, receiver calls, the completion
// callback) is handed to the main thread through engine::Engine::Post and therefore lands at the
// fixed delivery point of the frame, before the per-frame hooks. Nothing is delivered while no frame
// runs. Once Abort, Dispose or an engine reset returned, the worker writes nothing more to the file
// of that request.
//
// Security: certificate and host-name verification are always on; a CA file can be set (tests use
// their own CA). Redirects are followed only to http and https. Responses are never decompressed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Streaming receiver of a request's body. All calls arrive on the main thread, in order:
// ReceiveContentLength (when the server sent a length), ReceiveData for every chunk, CompleteContent
// once the body ended without error.
class DownloadReceiver {
 public:
  virtual ~DownloadReceiver() = default;
  virtual void ReceiveContentLength(std::uint64_t contentLength) {}
  // Answering false aborts the transfer ("Request aborted").
  virtual bool ReceiveData(const std::uint8_t* data, std::size_t length) = 0;
  virtual void CompleteContent() {}
};

// What kind of failure ended a request; callers decide on this, never on the error text.
enum class WebErrorKind {
  None,        // success
  Timeout,     // no connection in time, the whole request over time, or a stalled transfer
  Connection,  // refused, reset, name not found, TLS failure
  HttpStatus,  // the server answered with a status of 400 or more
  TooLarge,    // the body passed the request's byte limit
  File,        // the target file could not be opened or written
  Aborted,     // Abort, Dispose or a refusing receiver
};

// Limits of one request; zero turns one off. A stall below lowSpeedBytesPerSec for lowSpeedSeconds
// ends the request as a time-out, like a connect that takes longer than connectTimeoutMs.
struct WebLimits {
  long connectTimeoutMs = 0;
  long lowSpeedBytesPerSec = 0;
  long lowSpeedSeconds = 0;
  std::uint64_t maxBodyBytes = 0;  // body bytes kept in memory or written to the file
};

// A download straight into a file, written by the worker as the bytes arrive.
struct WebFileTarget {
  std::string path;
  // The file's first resumeFrom bytes stay and the body is written after them (the caller asks for
  // the rest itself, "Range: bytes=N-"). An answer other than 206 carries the whole body: the file
  // then starts over. A file shorter than resumeFrom fails the request (File).
  std::uint64_t resumeFrom = 0;
  // The file never grows past this many bytes (0: no cap): the chunk that would pass it is not
  // written and the request ends as TooLarge.
  std::uint64_t maxFileBytes = 0;
  bool removeOnError = true;  // a failed or aborted request removes its file
};

// Process-wide settings of web requests.
struct WebConfig {
  // CA bundle used for https; empty means the system's default store.
  static void SetCaFile(std::string path);
  static std::string CaFile();
  // Bytes that may wait for the main thread per streaming request before the transfer pauses.
  static void SetReceiverWindow(std::size_t bytes);
  static std::size_t ReceiverWindow();
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
  using CompletedFn = std::function<void(WebRequest&)>;

  // GET into memory (or into a file / a receiver, see SetDownloadFile and SetReceiver).
  static std::shared_ptr<WebRequest> Get(std::string url);
  // GET straight into a file; file:// and http(s):// sources.
  static std::shared_ptr<WebRequest> GetFile(std::string url, std::string path);
  // PUT of raw bytes (no content type is added).
  static std::shared_ptr<WebRequest> Put(std::string url, std::vector<std::uint8_t> body);
  // POST of raw bytes with the given content type.
  static std::shared_ptr<WebRequest> Post(std::string url, std::vector<std::uint8_t> body, std::string contentType);

  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Set before SendWebRequest.
  void SetRequestHeader(std::string name, std::string value);
  void SetTimeout(int seconds) { timeoutMs_ = seconds > 0 ? seconds * 1000L : 0; }
  void SetTimeoutMs(long ms) { timeoutMs_ = ms > 0 ? ms : 0; }
  void SetLimits(const WebLimits& limits) { limits_ = limits; }
  const WebLimits& limits() const { return limits_; }
  void SetDownloadFile(std::string path, bool removeFileOnError = true);
  void SetDownloadFile(WebFileTarget target);
  void SetReceiver(DownloadReceiver* receiver) { receiver_ = receiver; }
  void SetCaFile(std::string path) { caFile_ = std::move(path); }
  void OnCompleted(CompletedFn fn) { completed_ = std::move(fn); }

  // Starts the transfer; a second call does nothing. Returns this request (it can be awaited).
  WebRequest& SendWebRequest();
  // Stops a running transfer: done at once with the error "Request aborted"; the completion callback
  // follows at the next delivery point.
  void Abort();
  // Abort and forget receiver and callback; nothing is delivered afterwards.
  void Dispose();

  bool IsDone() const { return done_; }
  bool isDone() const { return done_; }
  Result result() const { return result_; }
  // Empty on success; the transport error, "Request aborted", or "HTTP/1.1 404 Not Found" for an
  // error status.
  const std::string& error() const { return error_; }
  WebErrorKind errorKind() const { return errorKind_; }
  bool hasError() const { return !error_.empty(); }
  long responseCode() const { return responseCode_; }
  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  // Case-insensitive; empty when absent (Find tells absent from empty).
  std::string GetResponseHeader(std::string_view name) const;
  std::optional<std::string> FindResponseHeader(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& GetResponseHeaders() const { return headers_; }
  // Body of a memory download.
  const std::vector<std::uint8_t>& data() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  // Body bytes received so far (a body refused by a cap counts its last chunk too); file targets
  // see it grow while the transfer runs, at most once a frame.
  std::uint64_t downloadedBytes() const { return downloaded_; }
  float downloadProgress() const;
  // File targets: bytes the file holds (growing like downloadedBytes, final when done), the bytes of
  // it kept from before the request (resumeFrom, or 0 once the file started over), whether the
  // worker opened it, and the CRC-32 of all fileLength bytes when the request succeeded.
  std::uint64_t fileLength() const { return fileLength_; }
  std::uint64_t fileStart() const { return fileStart_; }
  bool fileOpened() const { return fileOpened_; }
  bool hasFileCrc32() const { return fileCrcValid_; }
  std::uint32_t fileCrc32() const { return fileCrc_; }

  struct Shared;  // state shared with the worker

 private:
  WebRequest(std::string method, std::string url);

  std::string method_;
  std::string url_;
  std::vector<std::uint8_t> upload_;
  std::string contentType_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  long timeoutMs_ = 0;
  WebLimits limits_;
  WebFileTarget file_;
  std::string caFile_;
  DownloadReceiver* receiver_ = nullptr;
  CompletedFn completed_;

  bool sent_ = false;
  bool done_ = false;
  bool disposed_ = false;
  Result result_ = Result::InProgress;
  std::string error_;
  WebErrorKind errorKind_ = WebErrorKind::None;
  long responseCode_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::uint8_t> body_;
  std::uint64_t downloaded_ = 0;
  std::int64_t contentLength_ = -1;
  std::uint64_t fileLength_ = 0;
  std::uint64_t fileStart_ = 0;
  bool fileOpened_ = false;
  bool fileCrcValid_ = false;
  std::uint32_t fileCrc_ = 0;
  std::shared_ptr<Shared> shared_;

  friend struct WebDelivery;
};

// Synchronous request on the calling thread with the same TLS rules (used by blocking helpers).
struct FetchOptions {
  std::string method = "GET";
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool http10 = false;    // HTTP/1.0 instead of 1.1
  bool keepAlive = true;  // false: "Connection: close" and no reuse
  bool failOnHttpError = true;
  long timeoutMs = 100000;
  WebLimits limits;
};
struct FetchResult {
  bool ok = false;
  long status = 0;
  std::string body;
  std::string error;
  WebErrorKind errorKind = WebErrorKind::None;
  std::vector<std::pair<std::string, std::string>> headers;
};
FetchResult Fetch(const FetchOptions& options);

// Stops the worker thread and drops every running transfer (process exit, tests).
void ShutdownWebRequests();

// Starts the worker now (it would start with the first request): it sets libcurl up while the
// caller goes on with its own start.
void StartWebWorker();

}  // namespace engine
