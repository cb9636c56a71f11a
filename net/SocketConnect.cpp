#include "net/SocketConnect.h"

#include <sys/socket.h>

#include <asio.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <utility>

#include "app/LogCut.h"
#include "engine/core/IoWait.h"
#include "engine/core/Log.h"
#include "net/GzipUtils.h"
#include "net/IpV6Utils.h"
#include "net/NetReader.h"

namespace emberlyn {

using asio::ip::tcp;

namespace {
// Depth of the send lock held by this thread (over all connections); the retired heartbeat
// threads are joined only once a thread holds no send lock, so a tick waiting for the lock can end.
thread_local int t_sendDepth = 0;

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

struct Pending {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::error_code ec;
  void Finish(const std::error_code& e) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (done) return;
      done = true;
      ec = e;
    }
    cv.notify_all();
  }
  // False on time-out.
  bool Wait(int ms) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; });
  }
};
}  // namespace

struct SocketConnect::Io {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
  std::thread thread;
  Io() {
    thread = std::thread([this] { ctx.run(); });
  }
  ~Io() { Stop(); }
  // After this no completion runs any more.
  void Stop() {
    guard.reset();
    ctx.stop();
    if (thread.joinable()) thread.join();
  }
};

struct SocketConnect::Conn {
  explicit Conn(asio::io_context& ctx) : sock(ctx), receiveTimer(ctx) {}
  tcp::socket sock;
  // The descriptor, for writes from the sending thread. fdMutex keeps the close (on the I/O thread)
  // from running while such a write is under way, so the number cannot be reused mid-write.
  int fd = -1;
  std::mutex fdMutex;
  asio::steady_timer receiveTimer;  // I/O thread only
  bool awaitingAnswer = false;      // I/O thread only: a write since the last byte read
  int receiveTimeoutMs = 0;
  // Writes started (counted before their first byte leaves) and, I/O thread only, how many of them
  // had started when a byte was last read: a write counted there needs no receive time-out any more.
  std::atomic<std::uint64_t> writesStarted{0};
  std::uint64_t writesAnswered = 0;
  std::array<uint8_t, _MaxRead> buf{};
  Bytes recv;  // bytes received and not yet cut into frames
  std::uint64_t generation = 0;
  std::atomic<bool> closed{false};
  // Pushes are logged as a count per interval (I/O thread only): a flood gives a line per interval.
  std::chrono::steady_clock::time_point pushWindow{};
  int pushesUnlogged = 0;
};

class SocketConnect::HeartbeatTimer {
 public:
  HeartbeatTimer(SocketConnect* owner, int periodMs, std::uint64_t closeGeneration)
      : owner_(owner), periodMs_(periodMs), generation_(closeGeneration) {
    thread_ = std::thread([this] { Run(); });
  }
  ~HeartbeatTimer() {
    Stop();
    if (!thread_.joinable()) return;
    if (OnOwnThread()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
  }
  bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run() {
    while (true) {
      {
        std::unique_lock<std::mutex> lock(m_);
        if (cv_.wait_for(lock, std::chrono::milliseconds(periodMs_), [&] { return stop_; })) return;
      }
      owner_->TickFromTimer(generation_);
    }
  }
  SocketConnect* owner_;
  int periodMs_;
  std::uint64_t generation_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The re-entrant send lock with the per-thread depth.
class SocketConnect::SendGuard {
 public:
  explicit SendGuard(SocketConnect& s) : s_(s) {
    s_.sendLock_.lock();
    ++t_sendDepth;
  }
  ~SendGuard() {
    --t_sendDepth;
    s_.sendLock_.unlock();
    if (t_sendDepth == 0) s_.JoinRetiredTimers();
  }

 private:
  SocketConnect& s_;
};

SocketTimings& SocketConnect::DefaultTimings() {
  static SocketTimings t;
  return t;
}

SocketConnect::SocketConnect(std::string host, int32_t port, std::shared_ptr<IHeadFormater> formater,
                             std::shared_ptr<NetWriter> writer)
    : _formater(std::move(formater)),
      _host(std::move(host)),
      _port(port),
      _writer(std::move(writer)),
      timings_(DefaultTimings()),
      io_(std::make_unique<Io>()) {}

SocketConnect::~SocketConnect() {
  disposed_ = true;
  Shutdown();
  // Join the I/O thread before the pointer goes: a read completion may still drop through io_.
  io_->Stop();
  io_.reset();
}

std::shared_ptr<SocketConnect::Conn> SocketConnect::Current() const {
  std::lock_guard<std::mutex> lock(connMutex_);
  return conn_;
}

std::shared_ptr<SocketConnect::Conn> SocketConnect::TakeConn() {
  std::lock_guard<std::mutex> lock(connMutex_);
  return std::exchange(conn_, nullptr);
}

void SocketConnect::CloseConn(const std::shared_ptr<Conn>& c) {
  if (!c || c->closed.exchange(true)) return;
  asio::dispatch(io_->ctx, [c] {
    std::error_code ec;
    c->receiveTimer.cancel();
    {
      std::lock_guard<std::mutex> lock(c->fdMutex);
      c->sock.shutdown(tcp::socket::shutdown_both, ec);
      c->sock.close(ec);
      c->fd = -1;
    }
    Bytes().swap(c->recv);
  });
}

void SocketConnect::Connect() {
  SendGuard guard(*this);
  CloseConn(TakeConn());
  std::string ip;
  int32_t family = IpV6Utils::kInterNetwork;
  IpV6Utils::GetIPType(_host, std::to_string(_port), ip, family);

  if (stopping_) throw SocketError("connection is shut down");
  auto c = std::make_shared<Conn>(io_->ctx);
  c->generation = nextGeneration_++;
  c->receiveTimeoutMs = timings_.receiveTimeoutMs;
  auto pending = std::make_shared<Pending>();
  TrackWait(pending);
  auto resolver = std::make_shared<tcp::resolver>(io_->ctx);
  asio::post(io_->ctx, [c, pending, resolver, host = _host, port = std::to_string(_port), family] {
    resolver->async_resolve(
        family == IpV6Utils::kInterNetworkV6 ? tcp::v6() : tcp::v4(), host, port,
        [c, pending, resolver](const std::error_code& ec, const tcp::resolver::results_type& results) {
          if (ec) return pending->Finish(ec);
          if (c->closed) return pending->Finish(asio::error::operation_aborted);
          asio::async_connect(c->sock, results, [c, pending](const std::error_code& e, const tcp::endpoint&) {
            if (!e) {
              std::error_code ignored;
              c->sock.set_option(tcp::no_delay(true), ignored);
              std::lock_guard<std::mutex> lock(c->fdMutex);
              c->fd = c->sock.native_handle();
            }
            pending->Finish(e);
          });
        });
  });
  bool finished = pending->Wait(timings_.connectTimeoutMs);
  TrackWait(nullptr);
  if (!finished) {
    asio::post(io_->ctx, [resolver] { resolver->cancel(); });
    CloseConn(c);
    throw SocketError("connect " + _host + ":" + std::to_string(_port) + " timed out");
  }
  if (pending->ec) {
    CloseConn(c);
    throw SocketError("connect " + _host + ":" + std::to_string(_port) + " failed: " + pending->ec.message());
  }
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    conn_ = c;
  }
  asio::post(io_->ctx, [this, c] { StartRead(c); });
  NewConnection = true;

  bool createTimer;
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    createTimer = !_heartbeatThread;
    if (createTimer) {
      _heartbeatThread = std::make_unique<HeartbeatTimer>(this, timings_.heartbeatMs, closeGeneration_.load());
    }
  }
  if (createTimer) ReBuildHearbeat();
}

void SocketConnect::EnsureConnected() {
  if (!Current()) Connect();
}

void SocketConnect::Send(const Bytes& data, int32_t actionId, int frame) {
  try {
    PostSend(data, frame);
  } catch (const std::exception& e) {
    engine::Debug::Log("Socket send actionId: " + std::to_string(actionId) + " error" + e.what());
  }
}

bool SocketConnect::PostSend(const Bytes& data, int frame) {
  SendGuard guard(*this);
  auto c = Current();
  if (!c) {
    Connect();
    c = Current();
    if (!c) return false;
  }
  if (c->closed) {
    // Known to be gone: report the drop instead of pretending the bytes went out.
    engine::Debug::LogWarning("client.connected----->>false");
    Drop(c, ErrorMsg);
    return false;
  }
  // Counted before the write starts: the reply may be queued before this thread wakes up again.
  ++awaitingReplies_;
  engine::IoWait::Begin();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    replyStamps_.push_back(frame);
  }
  const std::uint64_t seq = ++c->writesStarted;
  // A frame mostly fits the socket's send buffer: written from this thread, it spares the hand-over
  // to the I/O thread and the wake-up back, which cost more than the loopback round trip itself.
  std::error_code ec;
  const std::size_t sent = WriteNow(*c, data, ec);
  if (!ec && sent == data.size()) {
    asio::post(io_->ctx, [this, c, seq] { ArmReceiveTimeout(c, seq); });
  } else if (!ec) {
    // The rest when the socket takes it, on the I/O thread, waited for as long as a send may take.
    auto rest = std::make_shared<Bytes>(data.begin() + static_cast<std::ptrdiff_t>(sent), data.end());
    auto pending = std::make_shared<Pending>();
    TrackWait(pending);
    asio::post(io_->ctx, [this, c, rest, pending, seq] {
      if (c->closed) return pending->Finish(asio::error::operation_aborted);
      ArmReceiveTimeout(c, seq);
      asio::async_write(c->sock, asio::buffer(*rest),
                        [rest, pending](const std::error_code& e, std::size_t) { pending->Finish(e); });
    });
    bool written = pending->Wait(timings_.sendTimeoutMs);
    TrackWait(nullptr);
    if (!written) {
      // A write that cannot leave is a dead connection: told like any other drop, so scripts reconnect.
      engine::Debug::Log("asyncSend error close socket");
      Drop(c, ErrorMsg);
      return false;
    }
    ec = pending->ec;
  }
  if (ec) {
    engine::Debug::LogWarning("OnWriteEnd--->>>" + ec.message());
    {
      // The send lock is still held: this request is the last one waiting.
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (!replyStamps_.empty()) replyStamps_.pop_back();
    }
    ReplyArrived();  // no reply comes for bytes that did not leave
  }
  return true;
}

std::size_t SocketConnect::WriteNow(Conn& c, const Bytes& data, std::error_code& ec) {
  std::lock_guard<std::mutex> lock(c.fdMutex);
  if (c.closed || c.fd < 0) {
    ec = asio::error::operation_aborted;
    return 0;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::send(c.fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        ec = std::error_code(errno, asio::error::get_system_category());
      break;  // a full send buffer: the I/O thread writes the rest
    }
  }
  return done;
}

void SocketConnect::TickFromTimer(std::uint64_t closeGeneration) {
  SendGuard guard(*this);
  // A Close since this timer was made retired it; never reopen behind the caller's back.
  if (closeGeneration_.load() != closeGeneration || stopping_) return;
  SendHeartbeatPackage();
}

void SocketConnect::SendHeartbeatPackage() {
  Bytes hb = HeartbeatBytes();
  if (hb.empty()) return;
  try {
    if (!PostSend(hb)) engine::Debug::Log("send heartbeat paketage fail");
  } catch (const std::exception& e) {
    engine::Debug::LogException(e.what());
  }
}

void SocketConnect::ReBuildHearbeat() {
  if (!_writer || !_formater) return;
  Bytes hb = _formater->BuildHearbeatPackage(*_writer);
  std::lock_guard<std::mutex> lock(msgMutex_);
  _hearbeatPackage = std::move(hb);
}

Bytes SocketConnect::HeartbeatBytes() const {
  std::lock_guard<std::mutex> lock(msgMutex_);
  return _hearbeatPackage;
}

std::shared_ptr<SocketPackage> SocketConnect::DequeuePush() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (_pushQueue.empty()) return nullptr;
  auto p = std::move(_pushQueue.front());
  _pushQueue.pop_front();
  queuedBytes_ -= queuedSizes_.front();
  queuedSizes_.pop_front();
  queuedStamps_.pop_front();
  return p;
}

std::shared_ptr<SocketPackage> SocketConnect::DequeueBefore(int before) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (_pushQueue.empty() || queuedStamps_.front() >= before) return nullptr;
  }
  return DequeuePush();
}

std::size_t SocketConnect::QueuedCount() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return _pushQueue.size();
}

void SocketConnect::Close() {
  SendGuard guard(*this);
  auto c = TakeConn();
  if (!c) return;  // after a drop the heartbeat keeps reconnecting
  CloseConn(c);
  ForgetReplies();
  RetireTimer();
}

void SocketConnect::RetireTimer() {
  ++closeGeneration_;
  StopTimer();
}

void SocketConnect::TrackWait(std::shared_ptr<void> pending) {
  std::lock_guard<std::mutex> lock(waitMutex_);
  waiting_ = std::move(pending);
  // A wait that starts after Shutdown began ends at once.
  if (stopping_ && waiting_) static_cast<Pending*>(waiting_.get())->Finish(asio::error::operation_aborted);
}

void SocketConnect::Shutdown() {
  // A connect or write the heartbeat thread waits for ends now, so the lock below comes free.
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    stopping_ = true;
    if (waiting_) static_cast<Pending*>(waiting_.get())->Finish(asio::error::operation_aborted);
  }
  {
    SendGuard guard(*this);
    CloseConn(TakeConn());
    ForgetReplies();
    RetireTimer();
  }
  JoinRetiredTimers();
}

void SocketConnect::Disconnect(const std::string& msg) {
  SendGuard guard(*this);
  auto c = TakeConn();
  if (!c || c->closed) return;
  CloseConn(c);
  ForgetReplies();
  SetDiconnectMsg(msg);
  NewDisconnection = true;
}

bool SocketConnect::IsConnected() const {
  auto c = Current();
  return c && !c->closed;
}

bool SocketConnect::HasHeartbeatTimer() const {
  std::lock_guard<std::mutex> lock(timerMutex_);
  return _heartbeatThread != nullptr;
}

std::string SocketConnect::DiconnectMsg() const {
  std::lock_guard<std::mutex> lock(msgMutex_);
  return diconnectMsg_;
}

void SocketConnect::SetDiconnectMsg(const std::string& msg) {
  std::lock_guard<std::mutex> lock(msgMutex_);
  diconnectMsg_ = msg;
}

void SocketConnect::StopTimer() {
  std::lock_guard<std::mutex> lock(timerMutex_);
  if (!_heartbeatThread) return;
  _heartbeatThread->Stop();
  retired_.push_back(std::move(_heartbeatThread));
}

void SocketConnect::JoinRetiredTimers() {
  std::vector<std::unique_ptr<HeartbeatTimer>> joinable;
  {
    std::lock_guard<std::mutex> lock(timerMutex_);
    for (auto it = retired_.begin(); it != retired_.end();) {
      if ((*it)->OnOwnThread()) {
        ++it;  // a thread cannot join itself; a later call does
      } else {
        joinable.push_back(std::move(*it));
        it = retired_.erase(it);
      }
    }
  }
  joinable.clear();  // joins, outside every lock
}

// ---- I/O thread --------------------------------------------------------------------------

void SocketConnect::StartRead(const std::shared_ptr<Conn>& c) {
  if (c->closed) return;
  c->sock.async_read_some(asio::buffer(c->buf),
                          [this, c](const std::error_code& ec, std::size_t n) { OnRead(c, ec, n); });
}

void SocketConnect::ArmReceiveTimeout(const std::shared_ptr<Conn>& c, std::uint64_t write) {
  // The wait runs from the first write that no byte has answered yet; any byte read ends it. A write
  // made on the sending thread may have been answered before this runs.
  if (c->receiveTimeoutMs <= 0 || c->closed || c->awaitingAnswer || c->writesAnswered >= write) return;
  c->awaitingAnswer = true;
  c->receiveTimer.expires_after(std::chrono::milliseconds(c->receiveTimeoutMs));
  c->receiveTimer.async_wait([this, c](const std::error_code& ec) {
    if (ec || c->closed || Current() != c) return;
    engine::Debug::LogWarning("receive timeout: no answer in " + std::to_string(c->receiveTimeoutMs) +
                              " ms, disconnect");
    Drop(c, ErrorMsg);
  });
}

void SocketConnect::OnRead(const std::shared_ptr<Conn>& c, const std::error_code& ec, std::size_t n) {
  if (c->closed || Current() != c) return;  // an old connection's completion
  if (!ec && n > 0) {
    c->writesAnswered = c->writesStarted.load();
    if (c->awaitingAnswer) {
      c->awaitingAnswer = false;
      c->receiveTimer.cancel();
    }
  }
  if (ec == asio::error::eof || (!ec && n == 0)) {
    engine::Debug::LogWarning("receive wrong packet:bytesRead < 1 disconnect");
    Drop(c, ErrorMsg);
    return;
  }
  if (ec) {
    engine::Debug::LogWarning("receive exception:" + ec.message());
    Drop(c, ErrorMsg);
    return;
  }
  try {
    if (!CutFrames(c, n)) return;
  } catch (const std::exception& e) {
    engine::Debug::LogWarning(std::string("receive exception:") + e.what());
    Drop(c, ErrorMsg);
    return;
  }
  StartRead(c);
}

bool SocketConnect::CutFrames(const std::shared_ptr<Conn>& c, std::size_t n) {
  Bytes& s = c->recv;
  s.insert(s.end(), c->buf.begin(), c->buf.begin() + static_cast<std::ptrdiff_t>(n));
  std::size_t pos = 0;
  while (s.size() - pos > static_cast<std::size_t>(_PacketHeadLen)) {
    int32_t len = ReadLe32(s.data() + pos);
    if (len < _PacketHeadLen || static_cast<std::size_t>(len) > timings_.maxFrameLength) {
      engine::Debug::LogWarning("receive exception:bad frame length " + std::to_string(len));
      Drop(c, ErrorMsg);
      return false;
    }
    if (s.size() - pos - _PacketHeadLen < static_cast<std::size_t>(len)) break;
    if (!HandleFrame(c, ByteView(s.data() + pos + _PacketHeadLen, static_cast<std::size_t>(len)))) return false;
    pos += _PacketHeadLen + static_cast<std::size_t>(len);
  }
  if (pos) s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}

void SocketConnect::LogPush(Conn& c, const std::string& line) {
  const auto now = std::chrono::steady_clock::now();
  if (c.pushWindow != std::chrono::steady_clock::time_point{} && now - c.pushWindow < kPushLogInterval) {
    ++c.pushesUnlogged;
    return;
  }
  if (c.pushesUnlogged > 0) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - c.pushWindow).count();
    engine::Debug::Log("receive: " + std::to_string(c.pushesUnlogged) + " more pushes in the last " +
                       std::to_string(ms) + " ms");
  }
  engine::Debug::Log(line);
  c.pushWindow = now;
  c.pushesUnlogged = 0;
}

bool SocketConnect::HandleFrame(const std::shared_ptr<Conn>& c, ByteView frame) {
  std::string full;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (_pushQueue.size() >= timings_.maxQueuedPackages || queuedBytes_ + frame.size() > timings_.maxQueuedBytes)
      full = std::to_string(_pushQueue.size()) + " packages, " + std::to_string(queuedBytes_) + " bytes";
  }
  if (!full.empty()) {
    engine::Debug::LogWarning("receive queue full (" + full + ") disconnect");
    Drop(c, ErrorMsg);
    return false;
  }
  Bytes inflated;
  ByteView body = frame;
  // A plain package whose first int32 is its own length may start with the gzip magic bytes.
  if (GzipUtils::HasGzipMagic(frame) && static_cast<std::size_t>(ReadLe32(frame.data())) != frame.size()) {
    inflated = NetReader::Decompression(frame, timings_.maxFrameLength);
    body = inflated;
  }
  auto reader = std::make_shared<NetReader>(_formater);
  reader->PushNetStream(body, NetworkType::Socket, ResponseContentType::Stream);
  bool reply = reader->RmId() != 0;  // pushes carry message id 0
  std::string line = "receive:actionId:" + std::to_string(reader->ActionId()) +
                     ", msgId:" + std::to_string(reader->RmId()) + ", error:" + std::to_string(reader->StatusCode()) +
                     CutForLog(reader->Description()) + ", packLen:" + std::to_string(reader->Buffer().size());
  if (reply) {
    engine::Debug::Log(line);
  } else {
    LogPush(*c, line);
  }
  auto pkg = SocketPackage::FromReader(std::move(reader));
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    int stamp = 0;
    if (reply && !replyStamps_.empty()) {
      stamp = replyStamps_.front();  // replies come in the order of their requests
      replyStamps_.pop_front();
    }
    _pushQueue.push_back(std::move(pkg));
    queuedSizes_.push_back(frame.size());
    queuedStamps_.push_back(stamp);
    queuedBytes_ += frame.size();
  }
  if (reply) ReplyArrived();
  return true;
}

void SocketConnect::ReplyArrived() {
  int n = awaitingReplies_.load();
  while (n > 0 && !awaitingReplies_.compare_exchange_weak(n, n - 1)) {
  }
  if (n > 0) engine::IoWait::End();
}

void SocketConnect::ForgetReplies() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    replyStamps_.clear();
  }
  for (int n = awaitingReplies_.exchange(0); n > 0; --n) engine::IoWait::End();
}

void SocketConnect::Drop(const std::shared_ptr<Conn>& c, const std::string& msg) {
  {
    std::lock_guard<std::mutex> lock(connMutex_);
    if (conn_ != c) return;
    conn_.reset();
  }
  CloseConn(c);
  ForgetReplies();
  SetDiconnectMsg(msg);
  NewDisconnection = true;
}

}  // namespace emberlyn
