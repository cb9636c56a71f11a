#include "tools/ContentHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "engine/text/TextUtils.h"

namespace emberlyn::tools {
namespace fs = std::filesystem;

namespace {

// Tested before each further recv, so a head can pass this limit by at most one 4096-byte read.
constexpr size_t kMaxHeader = 16 * 1024;
constexpr size_t kChunk = 64 * 1024;

std::string Lower(std::string_view s) { return engine::AsciiLower(s); }

std::string Trim(std::string_view s) { return std::string(engine::TrimAscii(s)); }

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes a request path and checks its segments. Returns false for anything that could leave
// the served folder.
bool DecodePath(const std::string& target, std::string* rel) {
  // The query and fragment are cut off before decoding, so an encoded %3F stays part of the file
  // name.
  std::string raw = target.substr(0, target.find_first_of("?#"));
  if (raw.empty() || raw[0] != '/') return false;
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%') {
      // An escape needs two more characters: in "/a%4" the '%' is at index 2 and the size is 4, so
      // 4 >= 4 refuses it.
      if (i + 2 >= raw.size()) return false;
      int h = HexVal(raw[i + 1]), l = HexVal(raw[i + 2]);
      if (h < 0 || l < 0) return false;
      out.push_back(static_cast<char>(h * 16 + l));
      i += 2;
    } else {
      out.push_back(raw[i]);
    }
  }
  // Tested after decoding, so %00 and %5C are caught as well as the plain characters. A NUL would
  // cut the name short in the C file calls.
  if (out.find('\0') != std::string::npos || out.find('\\') != std::string::npos) return false;
  std::string result;
  // Position 1 skips the leading slash. Empty segments vanish, so "/a//b/" becomes "a/b", and "/"
  // gives an empty result that HandleOne treats as not found.
  size_t pos = 1;
  while (pos <= out.size()) {
    size_t next = out.find('/', pos);
    if (next == std::string::npos) next = out.size();
    std::string seg = out.substr(pos, next - pos);
    if (seg == ".." || seg == ".") return false;
    if (!seg.empty()) {
      if (!result.empty()) result += '/';
      result += seg;
    }
    pos = next + 1;
  }
  *rel = result;
  return true;
}

// send may take only part of the buffer, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed peer into an error return instead of a SIGPIPE, which would by default
// end the process.
bool SendAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Unknown";
  }
}

// Parses "bytes=A-B", "bytes=A-", "bytes=-N". Returns 0 when the header is to be ignored (malformed or
// several ranges), 1 for a satisfiable range, -1 for a range past the end.
int ParseRange(const std::string& header, int64_t size, int64_t* start, int64_t* end) {
  std::string h = Trim(header);
  if (h.rfind("bytes=", 0) != 0) return 0;
  std::string spec = Trim(h.substr(6));
  if (spec.find(',') != std::string::npos) return 0;
  size_t dash = spec.find('-');
  if (dash == std::string::npos) return 0;
  std::string a = Trim(spec.substr(0, dash)), b = Trim(spec.substr(dash + 1));
  auto num = [](const std::string& s, int64_t* v) {
    // Eighteen digits fit an int64_t, so stoll cannot overflow here.
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    *v = std::stoll(s);
    return true;
  };
  int64_t x = 0, y = 0;
  // A suffix range counts back from the end: "bytes=-500" of a 2000-byte file gives 1500 to 1999,
  // and asking for more than the file holds starts at 0.
  if (a.empty()) {
    if (!num(b, &y)) return 0;
    if (y == 0) return -1;
    *start = std::max<int64_t>(0, size - y);
    *end = size - 1;
    return size > 0 ? 1 : -1;
  }
  if (!num(a, &x)) return 0;
  if (!b.empty()) {
    // An end before the start makes the header malformed, so "bytes=9-5" is ignored rather than
    // refused.
    if (!num(b, &y) || y < x) return 0;
  } else {
    y = size - 1;
  }
  // For a 1000-byte file "bytes=900-5000" is cut to 900-999, while "bytes=1000-" lies past the
  // end. In an empty file no start can be satisfied.
  if (x >= size) return -1;
  *start = x;
  *end = std::min(y, size - 1);
  return 1;
}

}  // namespace

bool ParseContentFaults(const std::string& spec, std::multimap<std::string, ContentFault>* out, std::string* error) {
  size_t pos = 0;
  while (pos < spec.size()) {
    size_t comma = spec.find(',', pos);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = Trim(spec.substr(pos, comma - pos));
    pos = comma + 1;
    if (item.empty()) continue;
    size_t eq = item.rfind('=');
    if (eq == std::string::npos || eq == 0) {
      if (error) *error = "fault without PATH=: " + item;
      return false;
    }
    std::string path = item.substr(0, eq);
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::string rest = item.substr(eq + 1);
    ContentFault f;
    size_t star = rest.find('*');
    if (star != std::string::npos) {
      try {
        f.times = std::stoi(rest.substr(star + 1));
      } catch (...) {
        if (error) *error = "bad repeat count: " + item;
        return false;
      }
      rest = rest.substr(0, star);
    }
    std::string kind = rest, arg;
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
      kind = rest.substr(0, colon);
      arg = rest.substr(colon + 1);
    }
    kind = Lower(kind);
    bool needsArg = true;
    if (kind == "drop")
      f.kind = ContentFault::Kind::Drop;
    else if (kind == "badlength")
      f.kind = ContentFault::Kind::BadLength;
    else if (kind == "flip")
      f.kind = ContentFault::Kind::FlipByte;
    else if (kind == "delay")
      f.kind = ContentFault::Kind::Delay;
    else if (kind == "rate")
      f.kind = ContentFault::Kind::RateLimit;
    else {
      needsArg = false;
      if (kind == "norange")
        f.kind = ContentFault::Kind::IgnoreRange;
      else if (kind == "404")
        f.kind = ContentFault::Kind::NotFound;
      else if (kind == "500")
        f.kind = ContentFault::Kind::ServerError;
      else {
        if (error) *error = "unknown fault kind: " + kind;
        return false;
      }
    }
    if (needsArg) {
      if (arg.empty()) {
        // Sensible defaults so "flip" or "badlength" alone work.
        if (f.kind == ContentFault::Kind::BadLength)
          f.arg = 1;
        else if (f.kind == ContentFault::Kind::FlipByte)
          f.arg = 0;
        else {
          if (error) *error = "fault needs a number: " + item;
          return false;
        }
      } else {
        try {
          size_t used = 0;
          f.arg = std::stoll(arg, &used);
          if (used != arg.size()) throw std::invalid_argument(arg);
        } catch (...) {
          if (error) *error = "bad fault number: " + item;
          return false;
        }
      }
      if (f.kind == ContentFault::Kind::RateLimit && f.arg <= 0) {
        if (error) *error = "rate must be positive: " + item;
        return false;
      }
    }
    out->emplace(path, f);
  }
  return true;
}

ContentHost::ContentHost(std::string root) : root_(std::move(root)) {}

ContentHost::~ContentHost() { Stop(); }

// Returns true at once when already listening, whatever port is asked for.
bool ContentHost::Start(uint16_t port) {
  if (listenFd_ >= 0) return true;
  stopping_ = false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return false;
  }
  // Port 0 lets the system choose, so the real port is read back from the bound socket.
  socklen_t alen = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen);
  port_ = ntohs(addr.sin_port);
  // AcceptLoop polls without a timeout; a byte in this pipe is how Stop wakes it.
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  // A set listenFd_ marks the host as running, so it is assigned only once socket, port and pipe
  // are ready, and before the accept thread, which reads it.
  listenFd_ = fd;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// The order matters: the accept thread is joined before the worker list is taken, so no worker can
// be added later, and the shared descriptors are closed once no thread uses them. It must not be
// called from a connection thread, for instance in the request observer, as a thread cannot join
// itself.
void ContentHost::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  char c = 1;
  (void)!::write(wakePipe_[1], &c, 1);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Unblocks workers waiting in recv or send. The descriptor stays open; closing it is left to
    // Serve.
    for (int fd : conns_) ::shutdown(fd, SHUT_RDWR);
  }
  // A sleeper tests stopping_ under mu_, and that lock was taken above after the flag was set. A
  // sleeper has therefore either seen the flag or is already waiting and gets this wake-up.
  stopCv_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<Worker> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Swapped out so that the joins run without mu_, which Serve needs in order to finish.
    threads.swap(threads_);
  }
  for (auto& w : threads)
    if (w.thread.joinable()) w.thread.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  listenFd_ = -1;
  wakePipe_[0] = wakePipe_[1] = -1;
}

std::string ContentHost::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void ContentHost::AddFault(const std::string& path, ContentFault fault) {
  std::string p = path;
  while (!p.empty() && p[0] == '/') p.erase(0, 1);
  std::lock_guard<std::mutex> lock(mu_);
  faults_.emplace(p, fault);
}

void ContentHost::SetFaults(std::multimap<std::string, ContentFault> faults) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_ = std::move(faults);
}

void ContentHost::ClearFaults() {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.clear();
}

std::vector<ContentRequestLog> ContentHost::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

std::vector<ContentRequestLog> ContentHost::RequestsFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<ContentRequestLog> out;
  for (const auto& l : log_)
    if (l.path == path) out.push_back(l);
  return out;
}

void ContentHost::ResetStats() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
  // The peak restarts from the transfers running now, not from zero.
  peak_ = active_.load();
}

void ContentHost::SetRequestObserver(std::function<void(const ContentRequestLog&)> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_ = std::move(fn);
}

// Entries go into the log before the response's last byte leaves, so a client that has its whole
// answer always finds its request logged.
size_t ContentHost::Begin(const ContentRequestLog& entry) {
  std::lock_guard<std::mutex> lock(mu_);
  log_.push_back(entry);
  return log_.size() - 1;
}

void ContentHost::Sent(size_t index, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  // ResetStats may have emptied the log since Begin, so an index past the end is dropped.
  if (index < log_.size()) log_[index].bytesSent = bytes;
}

// Copies the entry and the observer under the lock and makes the call after it, so an observer may
// itself call Requests() or AddFault() without a deadlock.
void ContentHost::End(size_t index) {
  std::function<void(const ContentRequestLog&)> obs;
  ContentRequestLog entry;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (index >= log_.size()) return;
    entry = log_[index];
    obs = observer_;
  }
  if (obs) obs(entry);
}

// Entries for the exact path come before those for "*", and each group plays in the order it was
// added. With "a=500*1,a=flip" the first request for a gets a 500 and later ones the flipped byte.
// A used-up entry stays in the map with times 0 and is skipped.
ContentFault ContentHost::TakeFault(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const std::string& key : {path, std::string("*")}) {
    auto range = faults_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.times == 0) continue;
      ContentFault f = it->second;
      if (it->second.times > 0) --it->second.times;
      return f;
    }
  }
  return {};
}

bool ContentHost::SleepFor(int64_t millis) {
  std::unique_lock<std::mutex> lock(mu_);
  // wait_for returns the predicate's value, so it is inverted: a sleep that runs its full time
  // gives true.
  return !stopCv_.wait_for(lock, std::chrono::milliseconds(millis), [this] { return stopping_.load(); });
}

void ContentHost::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_ || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mu_);
    // Tested again under mu_. Stop raises the flag before it walks conns_ under the same lock, so
    // a new connection is either closed here or shut down there.
    if (stopping_) {
      ::close(fd);
      break;
    }
    // Join the connections that have ended so a long-running host does not pile up threads.
    for (auto it = threads_.begin(); it != threads_.end();) {
      // done is set after Serve has returned, so the join waits only for the thread's exit and
      // cannot block on mu_, which is held here.
      if (it->done->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    conns_.insert(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([this, fd, done] {
                          Serve(fd);
                          done->store(true);
                        }),
                        done});
  }
}

void ContentHost::Serve(int fd) {
  // Bytes received past the end of one request stay here for the next, so pipelined requests are
  // not lost.
  std::string pending;
  while (!stopping_ && HandleOne(fd, pending)) {
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Removed before the close: the system may reuse a closed number, and Stop would then shut
    // down an unrelated descriptor.
    conns_.erase(fd);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Serves one request of a connection; false when the connection must close.
bool ContentHost::HandleOne(int fd, std::string& pending) {
  size_t headerEnd;
  while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    if (pending.size() > kMaxHeader) return false;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
  std::string head = pending.substr(0, headerEnd);
  pending.erase(0, headerEnd + 4);

  ContentRequestLog entry;
  std::string target, version;
  std::map<std::string, std::string> headers;
  {
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // The target runs from the first space to the last, so spaces inside it are kept. With fewer
    // than two spaces the connection closes without an answer.
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    entry.method = line.substr(0, s1);
    target = line.substr(s1 + 1, s2 - s1 - 1);
    version = line.substr(s2 + 1);
    size_t p = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (p < head.size()) {
      size_t e = head.find("\r\n", p);
      if (e == std::string::npos) e = head.size();
      std::string h = head.substr(p, e - p);
      size_t colon = h.find(':');
      // Names are lowered so that lookups ignore case; a repeated header replaces the earlier one.
      if (colon != std::string::npos) headers[Lower(Trim(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
      p = e + 2;
    }
  }
  if (headers.count("range")) entry.range = headers["range"];
  bool keepAlive = version == "HTTP/1.1" && Lower(headers["connection"]) != "close";
  // Request bodies are not expected; a request that carries one is not served on this connection.
  if (headers.count("content-length") && headers["content-length"] != "0") keepAlive = false;

  // Sends a short answer in one piece and logs it. keepAlive is captured by reference, so it has
  // to be settled before the call. A HEAD answer announces the body's length but leaves the body
  // out.
  auto simple = [&](int status, const std::string& extraHeaders, bool withBody) {
    std::string body;
    if (withBody)
      body = "<html><head><title>" + std::to_string(status) + " " + Reason(status) + "</title></head><body><h1>" +
             std::to_string(status) + " " + Reason(status) + "</h1></body></html>\n";
    std::string resp = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                       "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                       extraHeaders + "Connection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    if (entry.method != "HEAD") resp += body;
    entry.status = status;
    entry.bytesSent = entry.method == "HEAD" ? 0 : static_cast<int64_t>(body.size());
    size_t index = Begin(entry);
    bool ok = SendAll(fd, resp.data(), resp.size());
    End(index);
    return ok && keepAlive;
  };

  std::string rel;
  if (!DecodePath(target, &rel)) {
    // The path did not decode, so the raw target is logged, without its leading slash.
    entry.path = target.rfind('/', 0) == 0 ? target.substr(1) : target;
    keepAlive = false;
    return simple(400, "", true);
  }
  entry.path = rel;
  if (entry.method != "GET" && entry.method != "HEAD") return simple(405, "Allow: GET, HEAD\r\n", true);

  // Drawn before the file is looked up, so a HEAD or a request for a missing file also uses up one
  // of the fault's times.
  ContentFault fault = TakeFault(rel);
  using K = ContentFault::Kind;
  if (fault.kind == K::Delay && !SleepFor(fault.arg)) return false;
  if (fault.kind == K::NotFound) return simple(404, "", true);
  if (fault.kind == K::ServerError) return simple(500, "", true);

  fs::path file = fs::path(root_) / rel;
  std::error_code ec;
  if (rel.empty() || !fs::is_regular_file(file, ec)) return simple(404, "", true);
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return simple(404, "", true);
  struct stat st {};
  ::fstat(in, &st);
  int64_t size = st.st_size;

  int status = 200;
  int64_t start = 0, end = size - 1;
  std::string extra = "Accept-Ranges: bytes\r\n";
  if (!entry.range.empty() && fault.kind != K::IgnoreRange) {
    int r = ParseRange(entry.range, size, &start, &end);
    if (r < 0) {
      ::close(in);
      return simple(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n", false);
    }
    if (r > 0) {
      status = 206;
      extra += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
               std::to_string(size) + "\r\n";
    } else {
      start = 0;
      end = size - 1;
    }
  }
  // Both ends are inclusive, so 900 to 999 is 100 bytes. An empty file has end -1 and length 0.
  int64_t length = size > 0 ? end - start + 1 : 0;
  int64_t announced = length;
  // Only the announced length changes: 100 real bytes with arg -10 are announced as 90, and the
  // loop below still tries to send all 100.
  if (fault.kind == K::BadLength) announced = std::max<int64_t>(0, length + fault.arg);
  // After either fault the client cannot tell where a next response would start, so the connection
  // is not reused.
  if (fault.kind == K::BadLength || fault.kind == K::Drop) keepAlive = false;

  std::string resp = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                     "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(announced) +
                     "\r\n" + extra + "Connection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
  entry.status = status;
  size_t index = Begin(entry);
  bool ok = SendAll(fd, resp.data(), resp.size());
  if (ok && entry.method == "GET") {
    int now = ++active_;
    int peak = peak_.load();
    // Raises the peak unless another transfer has already set a higher one; a failed exchange
    // reloads peak and the test runs again.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    int64_t toSend = length;
    if (fault.kind == K::Drop) toSend = std::min(toSend, std::max<int64_t>(0, fault.arg));
    std::vector<char> buf(kChunk);
    int64_t off = start;
    int64_t chunk = kChunk;
    // A chunk is a twentieth of a second's worth, within 1 byte and kChunk. A rate of 100000 gives
    // 5000-byte chunks, each due 50 ms after the one before.
    if (fault.kind == K::RateLimit) chunk = std::clamp<int64_t>(fault.arg / 20, 1, kChunk);
    auto began = std::chrono::steady_clock::now();
    while (ok && toSend > 0 && !stopping_) {
      size_t want = static_cast<size_t>(std::min(toSend, chunk));
      ssize_t n = ::pread(in, buf.data(), want, off);
      // The file got shorter or could not be read, so the announced length cannot be met and the
      // connection must close.
      if (n <= 0) {
        ok = false;
        break;
      }
      // arg is an offset in the whole file, not in the body. In a full transfer with arg 70000,
      // the chunk that starts at 65536 has its byte 4464 inverted.
      if (fault.kind == K::FlipByte && fault.arg >= off && fault.arg < off + n) buf[fault.arg - off] ^= 0xFF;
      Sent(index, entry.bytesSent + n);  // counted before the client can see the bytes
      ok = SendAll(fd, buf.data(), static_cast<size_t>(n));
      if (ok) entry.bytesSent += n;
      // Set to what was really sent; after a failed send this takes back the chunk counted above.
      Sent(index, entry.bytesSent);
      off += n;
      toSend -= n;
      if (fault.kind == K::RateLimit && toSend > 0) {
        // Sleep until the bytes sent so far fit the rate.
        auto due = began + std::chrono::microseconds(entry.bytesSent * 1000000 / fault.arg);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        // A false result means Stop has begun, which ends the transfer early.
        if (wait.count() > 0 && !SleepFor(wait.count())) ok = false;
      }
    }
    --active_;
    if (fault.kind == K::Drop) ok = false;
  }
  ::close(in);
  End(index);
  return ok && keepAlive && !stopping_;
}

}  // namespace emberlyn::tools
