#pragma once
// A loopback content host for the hot update: serves a folder made by `emberlyn pack` over HTTP/1.1 with
// range requests, logs every request, counts concurrent transfers and injects faults per path.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace emberlyn::tools {

// One fault for one path. `times` < 0 applies it to every request of the path; otherwise to the next
// `times` requests only, after which the path is served normally (so a client can converge).
struct ContentFault {
  enum class Kind {
    None,
    Drop,         // close the connection after `arg` body bytes
    BadLength,    // announce Content-Length + `arg` (arg may be negative); the real body follows
    FlipByte,     // flip the bits of the file's byte at offset `arg` (when it is part of the body sent)
    IgnoreRange,  // answer 200 with the whole file whatever the Range header says
    NotFound,     // 404 with an HTML body
    ServerError,  // 500 with an HTML body
    Delay,        // wait `arg` milliseconds before sending the headers
    RateLimit,    // send at most `arg` body bytes per second
  };
  Kind kind = Kind::None;
  int64_t arg = 0;
  int times = -1;
};

// Parses "PATH=KIND[:ARG][*TIMES],PATH=..." (PATH relative to the served folder, "*" for every path).
// Kinds: drop, badlength, flip, norange, 404, 500, delay, rate. Returns false with a message on error.
bool ParseContentFaults(const std::string& spec, std::multimap<std::string, ContentFault>* out, std::string* error);

struct ContentRequestLog {
  std::string method;
  std::string path;   // decoded, relative to the served folder, no leading "/"
  std::string range;  // the Range header as sent, empty when absent
  int status = 0;
  int64_t bytesSent = 0;  // body bytes written
};

class ContentHost {
 public:
  explicit ContentHost(std::string root);
  ~ContentHost();
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;

  // Listens on 127.0.0.1:port (0 = an ephemeral port). False when the socket cannot be bound.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const;

  void AddFault(const std::string& path, ContentFault fault);
  void SetFaults(std::multimap<std::string, ContentFault> faults);
  void ClearFaults();

  std::vector<ContentRequestLog> Requests() const;
  std::vector<ContentRequestLog> RequestsFor(const std::string& path) const;
  int PeakConcurrent() const { return peak_.load(); }
  int Concurrent() const { return active_.load(); }
  void ResetStats();

  // Called for every finished request (from a connection thread). Requests() lists a request as
  // soon as its response starts.
  void SetRequestObserver(std::function<void(const ContentRequestLog&)> fn);

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool HandleOne(int fd, std::string& pending);
  ContentFault TakeFault(const std::string& path);
  bool SleepFor(int64_t millis);  // false when stopping
  size_t Begin(const ContentRequestLog& entry);
  void Sent(size_t index, int64_t bytes);
  void End(size_t index);

  std::string root_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  std::multimap<std::string, ContentFault> faults_;
  std::vector<ContentRequestLog> log_;
  std::function<void(const ContentRequestLog&)> observer_;
  std::set<int> conns_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> threads_;
  std::atomic<int> active_{0};
  std::atomic<int> peak_{0};
};

}  // namespace emberlyn::tools
