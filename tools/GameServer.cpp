#include "tools/GameServer.h"

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <future>
#include <thread>

#include "net/DESAlgorithmNew.h"
#include "net/GzipUtils.h"
#include "net/MD5Utils.h"
#include "engine/text/TextUtils.h"

namespace emberlyn::tools {

using asio::ip::tcp;

namespace {

// Works on the unsigned value, lowest byte first, so the result does not depend on the host's byte
// order: 43 becomes 2B 00 00 00.
void PutLe32(Bytes& out, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
int32_t GetLe32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// The length counts bytes and no terminator follows; an empty string is four zero bytes.
void PutString(Bytes& out, const std::string& s) {
  PutLe32(out, static_cast<int32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What Answer decides. Status 0 is the default, so an action that needs no body can leave this
// untouched.
struct Reply {
  int32_t status = 0;
  std::string desc;
  Bytes body;
};

}  // namespace

// The first match wins when a key is repeated, and a missing key looks the same as an empty value.
std::string GameRequestRecord::Param(const std::string& key) const {
  for (auto& [k, v] : params) {
    if (k == key) return v;
  }
  return {};
}

// Turns '+' into a space and %XX into a byte. An escape that is cut off or not hexadecimal is kept
// as it stands, so "50%" comes back unchanged.
std::string GameServer::UrlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() + 0 && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Expects "d=" or "?d=" and then an encoded string that ends in "&sign=" and a digest. A wrong
// signature does not make this return false: it only leaves signatureOk false, so the request is
// still recorded and gets an error reply. False means the text could not be taken apart or lacks a
// numeric id, and out may then be partly filled.
bool GameServer::ParseRequest(const std::string& text, const std::string& signKey, GameRequestRecord& out) {
  std::string_view t = text;
  if (t.rfind("?d=", 0) == 0) {
    t.remove_prefix(3);
  } else if (t.rfind("d=", 0) == 0) {
    t.remove_prefix(2);
  } else {
    return false;
  }
  std::string plain = UrlDecode(t);
  // The last "&sign=" is the separator; the digest covers everything before it, followed by the
  // key.
  auto signAt = plain.rfind("&sign=");
  if (signAt == std::string::npos) return false;
  std::string signedPart = plain.substr(0, signAt);
  std::string sign = plain.substr(signAt + 6);
  out.signatureOk = MD5Utils::Encrypt(AsBytes(signedPart + signKey)) == sign;
  std::size_t from = 0;
  while (from <= signedPart.size()) {
    auto amp = signedPart.find('&', from);
    std::string pair = signedPart.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
    auto eq = pair.find('=');
    // Values are decoded a second time, after the split, so an encoded '&' inside a value does not
    // cut it. It arrives as %2526, the first decoding leaves %26, and this one gives '&'.
    if (eq != std::string::npos) out.params.emplace_back(pair.substr(0, eq), UrlDecode(pair.substr(eq + 1)));
    if (amp == std::string::npos) break;
    from = amp + 1;
  }
  try {
    // stoi throws on a missing or non-numeric id, and the reply needs both.
    out.msgId = std::stoi(out.Param("MsgId"));
    out.actionId = std::stoi(out.Param("actionId"));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The length field counts the whole package with its own four bytes, so it is written as 0 first
// and filled in at the end. An empty description, a 19-character time and no body give six numbers
// of four bytes plus 19, which is 43.
Bytes GameServer::BuildPackage(int32_t status, int32_t msgId, const std::string& desc, int32_t actionId,
                               const std::string& time, const Bytes& body) {
  Bytes p;
  PutLe32(p, 0);
  PutLe32(p, status);
  PutLe32(p, msgId);
  PutString(p, desc);
  PutLe32(p, actionId);
  PutString(p, time);
  p.insert(p.end(), body.begin(), body.end());
  int32_t len = static_cast<int32_t>(p.size());
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(len) >> (8 * i));
  return p;
}

// ---------------------------------------------------------------------------------------------

struct GameServer::Impl {
  GameServerOptions opt;
  asio::io_context ctx;
  // Keeps ctx.run() from returning while no work is pending; the destructor releases it.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
  tcp::acceptor acceptor{ctx};
  tcp::acceptor httpAcceptor{ctx};
  std::unique_ptr<asio::ssl::context> tls;
  asio::steady_timer pushTimer{ctx};
  std::thread thread;
  int port = 0;
  int httpPort = -1;

  mutable std::mutex mu;
  GameServerFaults faults;
  std::vector<GameRequestRecord> records;
  // Counts socket and HTTP connections alike, refused ones included.
  std::atomic<int> accepted{0};
  // Raised in Accept and lowered by Session::Close; HTTP connections are not counted here.
  std::atomic<int> open{0};
  // Shared by actions 1001 and 1002, so both draw from one sequence: a successful 1001 first gives
  // 10000, and a 1002 after it gives P1.
  std::atomic<int> counter{0};

  struct Session;
  std::vector<std::weak_ptr<Session>> sessions;    // io thread only
  std::vector<std::function<void()>> httpClosers;  // io thread only

  // Hands out a copy, so the caller works with one consistent set even if SetFaults runs
  // meanwhile.
  GameServerFaults Faults() {
    std::lock_guard<std::mutex> lock(mu);
    return faults;
  }

  void Log(const std::string& line) {
    if (opt.log) opt.log(line);
  }

  // With a limit of 8, "abcdefghij" is logged as "abcdefgh...(10 bytes)".
  std::string LogValue(const std::string& v) const {
    if (v.size() <= opt.maxLoggedValue) return v;
    return v.substr(0, opt.maxLoggedValue) + "...(" + std::to_string(v.size()) + " bytes)";
  }

  // An accept that failed for a reason other than a close (out of descriptors, most often) is tried
  // again a little later, so the server serves again once descriptors are free.
  template <class Retry>
  bool AcceptFailed(const std::error_code& ec, tcp::acceptor& a, Retry retry) {
    // A closed acceptor ends the accept chain here without a retry; StartListening begins a new
    // one.
    if (ec == asio::error::operation_aborted || !a.is_open()) return true;
    Log("accept failed: " + ec.message() + "; retrying");
    auto t = std::make_shared<asio::steady_timer>(ctx, std::chrono::milliseconds(50));
    // The handler holds t because destroying the timer would cancel the wait.
    t->async_wait([t, retry](const std::error_code& e) {
      if (!e) retry();
    });
    return true;
  }

  // The log line is written after mu is released, so the log callback may call requests(). Pwd is
  // masked in the line only; the record keeps the value as received.
  void Record(const GameRequestRecord& r, const char* via) {
    {
      std::lock_guard<std::mutex> lock(mu);
      records.push_back(r);
    }
    if (!opt.log) return;
    std::string line = std::string(via) + " action=" + std::to_string(r.actionId) + " msg=" + std::to_string(r.msgId) +
                       (r.signatureOk ? " sign=ok" : " sign=BAD");
    for (auto& [k, v] : r.params) {
      if (k == "MsgId" || k == "actionId") continue;
      line += " " + k + "=" + (k == "Pwd" ? std::string("***") : LogValue(v));
    }
    Log(line);
  }

  // A bad signature is refused before the switch, so it does not move the counter. Bodies carry no
  // field names, so a client must read the fields in exactly the order they are written here.
  Reply Answer(const GameRequestRecord& r) {
    Reply rep;
    if (!r.signatureOk) {
      rep.status = 5;
      rep.desc = "sign error";
      return rep;
    }
    switch (r.actionId) {
      case 1:
        break;
      case 1001: {
        std::string pid = r.Param("Pid");
        std::string pwd;
        try {
          pwd = DESAlgorithmNew().DecodePwd(r.Param("Pwd"), opt.passwordKey);
        } catch (const std::exception&) {
          pwd.clear();
        }
        // With no accounts configured, any id passes if its password decodes to something
        // non-empty; otherwise id and password must match the table. A password that failed to
        // decode is empty by now.
        bool ok = opt.accounts.empty() ? !pwd.empty() : (opt.accounts.count(pid) && opt.accounts.at(pid) == pwd);
        if (!ok) {
          rep.status = 2;
          rep.desc = "password error";
          break;
        }
        PutString(rep.body, "S-" + pid);
        PutString(rep.body, std::to_string(10000 + counter++));
        rep.body.push_back(1);
        PutLe32(rep.body, 7);
        break;
      }
      case 1002: {
        int n = counter++;
        PutString(rep.body, "P" + std::to_string(n));
        PutString(rep.body, "pw" + std::to_string(n));
        break;
      }
      case 1005:
        if (r.Param("UserName").empty()) {
          rep.status = 3;
          rep.desc = "role name empty";
        }
        break;
      case 1008:
        PutLe32(rep.body, 42);
        PutString(rep.body, opt.roleName);
        PutString(rep.body, "head_1");
        rep.body.push_back(1);
        PutLe32(rep.body, 10);
        PutLe32(rep.body, 100);
        PutLe32(rep.body, 50);
        PutLe32(rep.body, 60);
        break;
      default:
        rep.status = 1;
        rep.desc = "unknown action";
        break;
    }
    return rep;
  }

  // A push is built as the answer to a made-up request: the signature is marked good because there
  // is none to check, there are no parameters, and the package carries message id 0.
  Bytes PushPackage() {
    Reply rep = Answer([&] {
      GameRequestRecord r;
      r.signatureOk = true;
      r.actionId = opt.pushActionId;
      return r;
    }());
    return GameServer::BuildPackage(rep.status, 0, rep.desc, opt.pushActionId, NowText(), rep.body);
  }

  // The reply package with the package-level faults applied.
  Bytes ReplyPackage(const GameRequestRecord& r, const GameServerFaults& f) {
    // The length field says 16, which matches the four numbers written, so only the description
    // length points past the end.
    if (f.truncatedHead) {
      Bytes p;
      PutLe32(p, 16);
      PutLe32(p, 0);
      PutLe32(p, r.msgId);
      PutLe32(p, 1000);  // a description that is not there
      return p;
    }
    Reply rep = Answer(r);
    Bytes p = GameServer::BuildPackage(rep.status, r.msgId, rep.desc, r.actionId, NowText(), rep.body);
    // The package then claims one byte less than it has, 42 instead of 43, while the frame around
    // it stays right.
    if (f.wrongLength) PutLe32At(p, static_cast<int32_t>(p.size()) - 1);
    return p;
  }
  static void PutLe32At(Bytes& p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }

  // Unlike the package length, this prefix does not count itself: a 43-byte package becomes a
  // 47-byte frame that starts with 43. For a compressed reply it counts the compressed bytes.
  static Bytes Frame(const Bytes& payload) {
    Bytes f;
    PutLe32(f, static_cast<int32_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  }

  // ---- socket side ----
  struct Session : std::enable_shared_from_this<Session> {
    // Pending handlers hold shared_from_this, which keeps the session and its buffers alive
    // between steps. Once started, it runs on the io thread alone, so its members need no lock.
    Session(Impl& o, tcp::socket s) : owner(o), sock(std::move(s)), stallTimer(o.ctx) {}
    Impl& owner;
    tcp::socket sock;
    asio::steady_timer stallTimer;
    asio::steady_timer idleTimer{owner.ctx};
    std::array<uint8_t, 16384> buf{};
    Bytes in;
    std::deque<std::shared_ptr<Bytes>> out;
    bool writing = false;
    bool closed = false;

    void Start() { Read(); }
    void Close() {
      if (closed) return;
      closed = true;
      std::error_code ec;
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
      stallTimer.cancel();
      idleTimer.cancel();
      --owner.open;
    }
    // A connection that holds part of a request and then goes silent is closed after the idle time.
    void WatchIdle() {
      if (closed || in.empty() || owner.opt.idleTimeoutMs <= 0) return idleTimer.cancel(), void();
      idleTimer.expires_after(std::chrono::milliseconds(owner.opt.idleTimeoutMs));
      idleTimer.async_wait([self = shared_from_this()](const std::error_code& ec) {
        if (ec || self->closed) return;
        self->owner.Log("tcp idle with an unfinished request of " + std::to_string(self->in.size()) +
                        " bytes; closing");
        self->Close();
      });
    }
    void Read() {
      if (closed) return;
      if (owner.Faults().stallReading) {
        stallTimer.expires_after(std::chrono::milliseconds(10));
        stallTimer.async_wait([self = shared_from_this()](const std::error_code&) { self->Read(); });
        return;
      }
      sock.async_read_some(asio::buffer(buf), [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
        if (ec) return self->Close();
        self->in.insert(self->in.end(), self->buf.begin(), self->buf.begin() + static_cast<std::ptrdiff_t>(n));
        self->Cut();
        if (self->closed) return;
        self->WatchIdle();
        self->Read();
      });
    }
    void Cut() {
      std::size_t pos = 0;
      while (in.size() - pos >= 4) {
        int32_t len = GetLe32(in.data() + pos);
        if (len < 0 || static_cast<std::size_t>(len) > owner.opt.maxPendingBytes) {
          owner.Log("tcp bad request frame length " + std::to_string(len));
          return Close();
        }
        if (in.size() - pos - 4 < static_cast<std::size_t>(len)) break;
        std::string text(in.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                         in.begin() + static_cast<std::ptrdiff_t>(pos + 4 + len));
        pos += 4 + static_cast<std::size_t>(len);
        Handle(text);
        if (closed) return;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    void Handle(const std::string& text) {
      GameRequestRecord r;
      if (!GameServer::ParseRequest(text, owner.opt.signKey, r)) {
        owner.Log("tcp malformed request of " + std::to_string(text.size()) + " bytes");
        return;
      }
      owner.Record(r, "tcp");
      GameServerFaults f = owner.Faults();
      if (f.dropOnRequest) return Close();
      if (f.delayMs > 0) {
        auto t = std::make_shared<asio::steady_timer>(owner.ctx, std::chrono::milliseconds(f.delayMs));
        t->async_wait([self = shared_from_this(), t, r, f](const std::error_code&) { self->Answer(r, f); });
        return;
      }
      Answer(r, f);
    }
    void Answer(const GameRequestRecord& r, const GameServerFaults& f) {
      if (closed) return;
      Bytes wire;
      if (f.shortLength) {
        wire = {2, 0, 0, 0, 0xAB, 0xCD};
      } else if (f.hugeLength) {
        wire = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
      } else {
        Bytes p = owner.ReplyPackage(r, f);
        wire = Frame(f.gzipReplies ? GzipUtils::Compress(p) : p);
      }
      for (int i = 0; i < f.extraPushesPerWrite; ++i) {
        Bytes push = Frame(owner.PushPackage());
        wire.insert(wire.end(), push.begin(), push.end());
      }
      Write(wire, f.splitBytes);
    }
    void Write(const Bytes& bytes, bool split) {
      if (closed) return;
      if (split) {
        for (uint8_t b : bytes) out.push_back(std::make_shared<Bytes>(1, b));
      } else {
        out.push_back(std::make_shared<Bytes>(bytes));
      }
      if (!writing) Pump();
    }
    void Pump() {
      if (closed || out.empty()) {
        writing = false;
        return;
      }
      writing = true;
      auto next = out.front();
      out.pop_front();
      asio::async_write(sock, asio::buffer(*next),
                        [self = shared_from_this(), next](const std::error_code& ec, std::size_t) {
                          if (ec) return self->Close();
                          self->Pump();
                        });
    }
  };

  void Accept() {
    acceptor.async_accept([this](const std::error_code& ec, tcp::socket s) {
      // AcceptFailed returns true in each case, so the code below runs only after a good accept.
      if (ec && AcceptFailed(ec, acceptor, [this] { Accept(); })) return;
      ++accepted;
      // The connection is accepted and then closed at once, so a client sees it end rather than
      // fail to connect.
      if (Faults().refuseConnections) {
        std::error_code ignored;
        s.close(ignored);
      } else {
        std::error_code ignored;
        s.set_option(tcp::no_delay(true), ignored);
        ++open;
        auto session = std::make_shared<Session>(*this, std::move(s));
        sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [](auto& w) { return w.expired(); }),
                       sessions.end());
        sessions.push_back(session);
        session->Start();
      }
      Accept();
    });
  }

  void PushAll() {
    Bytes push = Frame(PushPackage());
    for (auto& w : sessions) {
      if (auto s = w.lock()) s->Write(push, Faults().splitBytes);
    }
  }

  // Each run arms the next one; the cancel in the destructor ends the chain through the error
  // code.
  void SchedulePush() {
    if (opt.pushIntervalMs <= 0) return;
    pushTimer.expires_after(std::chrono::milliseconds(opt.pushIntervalMs));
    pushTimer.async_wait([this](const std::error_code& ec) {
      if (ec) return;
      PushAll();
      SchedulePush();
    });
  }

  // ---- HTTP side ----
  template <class Stream>
  struct HttpSession : std::enable_shared_from_this<HttpSession<Stream>> {
    template <class... A>
    HttpSession(Impl& o, A&&... a) : owner(o), stream(std::forward<A>(a)...) {}
    Impl& owner;
    Stream stream;
    std::string in;
    std::size_t scanned = 0;  // bytes of `in` known to hold no blank line
    asio::steady_timer idleTimer{owner.ctx};
    std::array<char, 16384> buf{};
    bool closed = false;

    auto& lowest() { return stream.lowest_layer(); }
    void Close() {
      if (closed) return;
      closed = true;
      std::error_code ec;
      lowest().shutdown(tcp::socket::shutdown_both, ec);
      lowest().close(ec);
      idleTimer.cancel();
    }
    void Start() { Read(); }
    void Read() {
      if (closed) return;
      if (owner.opt.idleTimeoutMs > 0) {
        idleTimer.expires_after(std::chrono::milliseconds(owner.opt.idleTimeoutMs));
        idleTimer.async_wait([self = this->shared_from_this()](const std::error_code& ec) {
          if (ec || self->closed) return;
          self->owner.Log("http idle; closing");
          self->Close();
        });
      }
      stream.async_read_some(asio::buffer(buf),
                             [self = this->shared_from_this()](const std::error_code& ec, std::size_t n) {
                               if (ec) return self->Close();
                               self->in.append(self->buf.data(), n);
                               self->TryRequest();
                             });
    }
    void TryRequest() {
      // Only the new bytes are searched (and the three before them, where a blank line may start).
      auto headEnd = in.find("\r\n\r\n", scanned > 3 ? scanned - 3 : 0);
      if (headEnd == std::string::npos) {
        scanned = in.size();
        if (in.size() > owner.opt.maxHeadBytes) {
          owner.Log("http head longer than " + std::to_string(owner.opt.maxHeadBytes) + " bytes; closing");
          return Close();
        }
        return Read();
      }
      if (headEnd > owner.opt.maxHeadBytes) {
        owner.Log("http head longer than " + std::to_string(owner.opt.maxHeadBytes) + " bytes; closing");
        return Close();
      }
      std::string head = in.substr(0, headEnd);
      std::size_t contentLength = 0;
      {
        const std::string lower = engine::AsciiLower(head);
        auto at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos) {
          char* end = nullptr;
          unsigned long long n = std::strtoull(lower.c_str() + at + 17, &end, 10);
          if (end == lower.c_str() + at + 17 || n > owner.opt.maxPendingBytes) {
            owner.Log("http bad content length");
            return Close();
          }
          contentLength = static_cast<std::size_t>(n);
        }
      }
      if (in.size() < headEnd + 4 + contentLength) return Read();
      std::string body = in.substr(headEnd + 4, contentLength);
      in.erase(0, headEnd + 4 + contentLength);
      scanned = 0;
      std::string method = head.substr(0, head.find(' '));
      Handle(method, body);
    }
    void Handle(const std::string& method, const std::string& body) {
      GameRequestRecord r;
      r.http = true;
      GameServerFaults f = owner.Faults();
      if ((method != "PUT" && method != "POST") || !GameServer::ParseRequest(body, owner.opt.signKey, r)) {
        owner.Log("http malformed request " + method + " of " + std::to_string(body.size()) + " bytes");
        return Respond("HTTP/1.1 400 Bad Request", {}, Bytes());
      }
      owner.Record(r, "http");
      if (f.dropOnRequest) return Close();
      auto answer = [self = this->shared_from_this(), r, f] {
        if (self->closed) return;
        Bytes p = self->owner.ReplyPackage(r, f);
        std::vector<std::string> headers = {"Content-Type: application/octet-stream"};
        if (f.gzipReplies) {
          p = GzipUtils::Compress(p);
          headers.push_back("Content-Encoding: gzip");
        }
        self->Respond("HTTP/1.1 200 OK", headers, p);
      };
      if (f.delayMs > 0) {
        auto t = std::make_shared<asio::steady_timer>(owner.ctx, std::chrono::milliseconds(f.delayMs));
        t->async_wait([t, answer](const std::error_code&) { answer(); });
        return;
      }
      answer();
    }
    void Respond(const std::string& status, const std::vector<std::string>& headers, const Bytes& body) {
      auto out = std::make_shared<std::string>(status + "\r\n");
      for (auto& h : headers) *out += h + "\r\n";
      *out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      out->append(body.begin(), body.end());
      asio::async_write(stream, asio::buffer(*out),
                        [self = this->shared_from_this(), out](const std::error_code& ec, std::size_t) {
                          if (ec) return self->Close();
                          self->TryRequest();
                        });
    }
  };

  void AcceptHttp() {
    httpAcceptor.async_accept([this](const std::error_code& ec, tcp::socket s) {
      if (ec && AcceptFailed(ec, httpAcceptor, [this] { AcceptHttp(); })) return;
      ++accepted;
      if (Faults().refuseConnections) {
        std::error_code ignored;
        s.close(ignored);
      } else if (tls) {
        auto session = std::make_shared<HttpSession<asio::ssl::stream<tcp::socket>>>(*this, std::move(s), *tls);
        session->stream.async_handshake(asio::ssl::stream_base::server, [session](const std::error_code& e) {
          if (e) return session->Close();
          session->Start();
        });
        // Holds the session weakly, so the list does not keep a finished connection alive, and
        // hides the stream type so one list serves plain and TLS sessions.
        httpClosers.push_back([w = std::weak_ptr(session)] {
          if (auto s = w.lock()) s->Close();
        });
      } else {
        auto session = std::make_shared<HttpSession<tcp::socket>>(*this, std::move(s));
        session->Start();
        httpClosers.push_back([w = std::weak_ptr(session)] {
          if (auto s = w.lock()) s->Close();
        });
      }
      AcceptHttp();
    });
  }

  // Binds to loopback only and throws when a step fails. reuse_address lets StartListening take
  // the same port again while old connections linger.
  void Listen(tcp::acceptor& a, int wantPort) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(wantPort));
    a.open(ep.protocol());
    a.set_option(tcp::acceptor::reuse_address(true));
    a.bind(ep);
    a.listen();
  }

  // Runs fn on the io thread and waits for it.
  template <class F>
  void OnIo(F&& fn) {
    // On the io thread itself, for example in the log callback, waiting for a posted task would
    // block the thread that has to run it, so fn is called directly.
    if (thread.get_id() == std::this_thread::get_id()) return fn();
    std::promise<void> done;
    asio::post(ctx, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
};

// Listens before it returns, so port() is known even when port 0 was asked for. A negative
// httpPort leaves HTTP off, and an empty tlsCertFile means plain HTTP.
GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>()) {
  auto& m = *impl_;
  m.opt = std::move(options);
  m.Listen(m.acceptor, m.opt.port);
  m.port = m.acceptor.local_endpoint().port();
  if (m.opt.httpPort >= 0) {
    if (!m.opt.tlsCertFile.empty()) {
      m.tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      m.tls->use_certificate_chain_file(m.opt.tlsCertFile);
      m.tls->use_private_key_file(m.opt.tlsKeyFile, asio::ssl::context::pem);
    }
    m.Listen(m.httpAcceptor, m.opt.httpPort);
    m.httpPort = m.httpAcceptor.local_endpoint().port();
  }
  m.Accept();
  if (m.httpAcceptor.is_open()) m.AcceptHttp();
  m.SchedulePush();
  m.thread = std::thread([&m] { m.ctx.run(); });
}

// Closes everything on the io thread, then stops the context so that a delayed reply still waiting
// does not hold up the join. It must not run on the io thread, which it joins.
GameServer::~GameServer() {
  auto& m = *impl_;
  m.OnIo([&] {
    std::error_code ec;
    m.acceptor.close(ec);
    m.httpAcceptor.close(ec);
    m.pushTimer.cancel();
    for (auto& w : m.sessions) {
      if (auto s = w.lock()) s->Close();
    }
    for (auto& c : m.httpClosers) c();
  });
  m.guard.reset();
  m.ctx.stop();
  m.thread.join();
}

int GameServer::port() const { return impl_->port; }
int GameServer::httpPort() const { return impl_->httpPort; }
std::string GameServer::socketUrl() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string GameServer::httpUrl() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->httpPort) + "/";
}

void GameServer::SetFaults(const GameServerFaults& f) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults = f;
}
GameServerFaults GameServer::faults() const { return impl_->Faults(); }

// Closes the socket sessions; HTTP connections and both listeners are left alone.
void GameServer::DropAll() {
  impl_->OnIo([&] {
    for (auto& w : impl_->sessions) {
      if (auto s = w.lock()) s->Close();
    }
  });
}

void GameServer::PushNow() {
  impl_->OnIo([&] { impl_->PushAll(); });
}

// Closes the socket listener only: open sessions go on and HTTP keeps accepting.
void GameServer::StopListening() {
  impl_->OnIo([&] {
    std::error_code ec;
    impl_->acceptor.close(ec);
  });
}

void GameServer::StartListening() {
  impl_->OnIo([&] {
    if (impl_->acceptor.is_open()) return;
    // Uses the port found by the constructor, so socketUrl() stays valid even when the system
    // chose it.
    impl_->Listen(impl_->acceptor, impl_->port);
    impl_->Accept();
  });
}

std::vector<GameRequestRecord> GameServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->records;
}

// Counts parsed requests of both transports, including those with a bad signature.
int GameServer::requestCount(int32_t actionId) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  int n = 0;
  for (auto& r : impl_->records) n += r.actionId == actionId;
  return n;
}

int GameServer::connectionCount() const { return impl_->accepted; }
int GameServer::openConnections() const { return impl_->open; }

}  // namespace emberlyn::tools
