#pragma once
// A tiny loopback HTTP/1.1 server for web request tests: one thread per connection, one request per
// connection, optional TLS through OpenSSL with files made by MakeTestPki.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace emberlyn::testing {

struct HttpTestRequest {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Compares names without regard to case and returns the first match. A missing header and one
  // with an empty value both give an empty string. The size check comes first because std::equal,
  // given three iterators, would otherwise read past a shorter name.
  std::string Header(std::string_view name) const {
    for (auto& [k, v] : headers) {
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return v;
    }
    return {};
  }
};

struct HttpTestResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int delayMs = 0;                             // before anything is sent
  std::size_t stallAfter = std::string::npos;  // send this many body bytes, then hang until the client leaves
  bool dropWithoutReply = false;               // close the connection without answering
};

// Test CA, a server certificate for 127.0.0.1/localhost signed by it, and a self-signed one.
struct TestPki {
  std::string caFile, certFile, keyFile;            // trusted chain
  std::string selfCertFile, selfKeyFile;            // untrusted
  std::string wrongHostCertFile, wrongHostKeyFile;  // signed by the CA for another host name
};

inline bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Needs the openssl program on the path. The steps run in order and stop at the first failure,
// which yields a struct with all paths empty; callers test caFile for that.
inline TestPki MakeTestPki(const std::filesystem::path& dir) {
  TestPki p;
  auto f = [&](const char* n) { return (dir / n).string(); };
  // -nodes leaves the private keys without a passphrase, so the server can load them without a
  // prompt.
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  bool ok = RunQuiet("openssl req -x509 " + ec + " -keyout " + f("ca.key") + " -out " + f("ca.pem") +
                     " -days 2 -subj /CN=EmberlynTestCA -addext basicConstraints=critical,CA:TRUE"
                     " -addext keyUsage=critical,keyCertSign,cRLSign");
  // Makes a key and a signing request, then lets the CA sign it. The extensions go in through a
  // file at signing time, because "openssl x509 -req" doesn't take them from the request by
  // default.
  auto leaf = [&](const char* name, const char* san) {
    std::string base = f(name);
    std::filesystem::path ext = dir / (std::string(name) + ".ext");
    {
      FILE* e = std::fopen(ext.c_str(), "w");
      std::fprintf(e, "subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n", san);
      // Closing flushes the text to disk, which must happen before openssl reads the file below.
      std::fclose(e);
    }
    return RunQuiet("openssl req " + ec + " -keyout " + base + ".key -out " + base + ".csr -subj /CN=" + name) &&
           RunQuiet("openssl x509 -req -in " + base + ".csr -CA " + f("ca.pem") + " -CAkey " + f("ca.key") +
                    " -CAcreateserial -out " + base + ".pem -days 2 -extfile " + ext.string());
  };
  // Both names are listed because clients match the subjectAltName entry against the host in the
  // URL, and tests use the address as well as localhost.
  ok = ok && leaf("server", "IP:127.0.0.1,DNS:localhost");
  ok = ok && leaf("wronghost", "DNS:wrong.example");
  // Carries the right address, so only the missing trust in its signer can make a client refuse
  // it.
  ok = ok && RunQuiet("openssl req -x509 " + ec + " -keyout " + f("self.key") + " -out " + f("self.pem") +
                      " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1");
  if (!ok) return {};
  p.caFile = f("ca.pem");
  p.certFile = f("server.pem");
  p.keyFile = f("server.key");
  p.selfCertFile = f("self.pem");
  p.selfKeyFile = f("self.key");
  p.wrongHostCertFile = f("wronghost.pem");
  p.wrongHostKeyFile = f("wronghost.key");
  return p;
}

class TestHttpServer {
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

  explicit TestHttpServer(Handler handler, std::string certFile = {}, std::string keyFile = {})
      : handler_(std::move(handler)) {
    ::signal(SIGPIPE, SIG_IGN);  // TLS writes to a client that left
    if (!certFile.empty()) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str());
      SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed address leaves the port at 0, which lets the system choose a free one;
    // getsockname then tells which. Servers can so run side by side without agreed port numbers.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 64);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, since the loop and the threads it starts use listen_ and ctx_ right away.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }

  ~TestHttpServer() {
    // Set before the socket is shut down, so that the accept loop, woken with an error, sees the
    // flag and leaves. It is joined before threads_ is walked, because it is the one that adds to
    // that list.
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptThread_.join();
    {
      // The lock must be gone before the joins below: each Serve thread takes the same mutex in
      // Close, and joining while holding it would deadlock. The sockets are only shut down here,
      // which wakes blocked reads; closing them stays with their own threads.
      std::lock_guard<std::mutex> lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : threads_) t.join();
    // Freed after the joins, as the connection threads create their TLS sessions from it.
    if (ctx_) SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requestCount() const { return requests_; }
  // Returns a copy taken under the lock, because connection threads may still add to the list.
  std::vector<HttpTestRequest> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  struct Conn {
    int fd;
    SSL* ssl = nullptr;
    // Both branches give 0 or less at the end of the stream or on an error, so callers need one
    // test for either kind of connection.
    int Read(char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::recv(fd, b, n, 0)); }
    bool Write(const std::string& s) {
      std::size_t off = 0;
      while (off < s.size()) {
        // One call may take only part of the data, so the loop goes on from the new offset.
        // MSG_NOSIGNAL covers the plain socket; the TLS branch relies on SIGPIPE being ignored.
        int n = ssl ? SSL_write(ssl, s.data() + off, static_cast<int>(s.size() - off))
                    : static_cast<int>(::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL));
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
      }
      return true;
    }
  };

  void AcceptLoop() {
    while (!stop_) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) {
        if (stop_) return;
        continue;
      }
      // Held over both steps, so the socket is listed before its thread can reach the removal in
      // Close.
      std::lock_guard<std::mutex> lock(mutex_);
      open_.push_back(fd);
      threads_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    Conn c{fd};
    if (ctx_) {
      c.ssl = SSL_new(ctx_);
      SSL_set_fd(c.ssl, fd);
      // A client that refuses the certificate normally ends here, before a request is read, so the
      // handler doesn't run and nothing is recorded.
      if (SSL_accept(c.ssl) <= 0) {
        Close(c);
        return;
      }
    }
    std::string buf;
    char tmp[16384];
    std::size_t headEnd;
    // Searches the whole buffer after each read, so a blank line split over two reads is still
    // found.
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      int n = c.Read(tmp, sizeof tmp);
      if (n <= 0) return Close(c);
      buf.append(tmp, static_cast<std::size_t>(n));
    }
    HttpTestRequest req;
    std::string head = buf.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?b=1".
    auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = first.substr(sp2 + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      // The last header has no line end, since the head was cut just before it. The position then
      // moves past the end and the loop stops.
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        req.headers.emplace_back(line.substr(0, colon), v);
      }
      pos = e + 2;
    }
    std::size_t want = 0;
    if (auto cl = req.Header("Content-Length"); !cl.empty()) want = std::stoul(cl);
    // Body bytes that arrived together with the head are already in the buffer; skipping the 4
    // bytes of the blank line keeps them.
    req.body = buf.substr(headEnd + 4);
    while (req.body.size() < want) {
      int n = c.Read(tmp, sizeof tmp);
      if (n <= 0) return Close(c);
      req.body.append(tmp, static_cast<std::size_t>(n));
    }
    // Counted and recorded before the handler runs, so a client that has its answer finds its
    // request in seen(), and dropped requests are listed too.
    ++requests_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(req);
    }
    // Called without the lock and on this connection's thread, so calls for parallel connections
    // can overlap.
    HttpTestResponse r = handler_(req);
    if (r.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    if (r.dropWithoutReply) return Close(c);
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
    bool hasLength = false;
    for (auto& [k, v] : r.headers) {
      out += k + ": " + v + "\r\n";
      if (k == "Content-Length") hasLength = true;
    }
    // Announces the full body even when stallAfter cuts it short, which is what keeps the client
    // waiting for the rest.
    if (!hasLength) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (r.stallAfter == std::string::npos) {
      c.Write(out + r.body);
    } else {
      c.Write(out + r.body.substr(0, r.stallAfter));
      // Hang until the client goes away or the server stops.
      while (!stop_) {
        // Waits 20 ms at a time so that stop_ is noticed soon. Bytes the client still sends are
        // read and thrown away; a result of 0 or less means that it left.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          if (c.Read(tmp, sizeof tmp) <= 0) break;
        }
      }
    }
    Close(c);
  }

  void Close(Conn& c) {
    if (c.ssl) {
      // The TLS goodbye is written to the socket, so it has to come before the close.
      SSL_shutdown(c.ssl);
      SSL_free(c.ssl);
    }
    {
      // Taken off the list before the descriptor is closed. The system may reuse the number at
      // once, and the destructor would otherwise shut down somebody else's socket.
      std::lock_guard<std::mutex> lock(mutex_);
      open_.erase(std::remove(open_.begin(), open_.end(), c.fd), open_.end());
    }
    ::close(c.fd);
  }

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> threads_;
  std::vector<HttpTestRequest> seen_;
};

}  // namespace emberlyn::testing
