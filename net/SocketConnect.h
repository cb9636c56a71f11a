#pragma once
// Persistent TCP connection of the game client.
//
// Threads: one Asio I/O thread per connection object runs the socket operations (connect, reads, and
// the rest of a write the send buffer did not take at once); reads complete there, where frames are
// cut, gunzipped and their heads parsed. A write starts on the sending thread. A heartbeat
// timer thread sends the prebuilt heartbeat and, by sending, reconnects a dropped connection. Sends
// and connects from the main and timer threads are serialised by one re-entrant send lock.
//
// Every connection gets its own socket, read buffer and receive buffer, tagged with a generation;
// completions of an older connection are ignored, so a reconnect starts clean.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/Bytes.h"
#include "net/IHeadFormater.h"
#include "net/NetWriter.h"
#include "net/SocketPackage.h"

namespace emberlyn {

class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Periods and limits; the defaults are the protocol's. Tests shorten them.
struct SocketTimings {
  int heartbeatMs = 10000;
  int sendTimeoutMs = 5000;
  int connectTimeoutMs = 5000;
  // After a write, no byte for this long drops the connection (a peer that died without closing it).
  int receiveTimeoutMs = 5000;
  std::size_t maxFrameLength = std::size_t(16) << 20;
  // Packages waiting for the main thread; past either limit the connection is dropped (a flood).
  std::size_t maxQueuedPackages = 20000;
  std::size_t maxQueuedBytes = std::size_t(64) << 20;
};

class SocketConnect {
 public:
  static constexpr const char* ErrorMsg = "Error";
  static constexpr int HearInterval = 10000;
  static constexpr int _MaxRead = 10240;
  static constexpr int _SendTimeOut = 5000;
  static constexpr int _ReceiveTimeOut = 5000;
  static constexpr int _PacketHeadLen = 4;

  // What new connection objects start with (GameNetClient makes its connection with these).
  static SocketTimings& DefaultTimings();

  SocketConnect(std::string host, int32_t port, std::shared_ptr<IHeadFormater> formater,
                std::shared_ptr<NetWriter> writer);
  ~SocketConnect();
  SocketConnect(const SocketConnect&) = delete;
  SocketConnect& operator=(const SocketConnect&) = delete;

  // Opens the connection; throws SocketError when it cannot (after at most the connect time-out).
  void Connect();
  // Sends bytes that already carry their frame length; errors are logged, never raised. The reply is
  // stamped with `frame` (the frame that sent it): DequeueBefore(before) holds it back until a later one.
  void Send(const Bytes& data, int32_t actionId, int frame = 0);
  bool PostSend(const Bytes& data, int frame = 0);
  void EnsureConnected();
  void SendHeartbeatPackage();
  void ReBuildHearbeat();
  std::shared_ptr<SocketPackage> DequeuePush();
  // The next package unless it answers a request sent in frame `before` or later.
  std::shared_ptr<SocketPackage> DequeueBefore(int before);
  void Close();
  // Closes and stops the heartbeat even after a drop, joining its thread (quit, destruction).
  void Shutdown();
  void Disconnect(const std::string& msg);
  bool IsConnected() const;
  void Dispose() { disposed_ = true; }
  bool IsDisposed() const { return disposed_; }

  std::string DiconnectMsg() const;
  void SetDiconnectMsg(const std::string& msg);
  std::atomic<bool> NewConnection{false};
  std::atomic<bool> NewDisconnection{false};

  const std::string& host() const { return _host; }
  int32_t port() const { return _port; }
  bool HasHeartbeatTimer() const;
  Bytes HeartbeatBytes() const;
  std::size_t QueuedCount() const;
  const SocketTimings& timings() const { return timings_; }
  // Set before Connect (or between connections).
  void SetTimings(const SocketTimings& t) { timings_ = t; }

  struct Conn;
  class HeartbeatTimer;
  class SendGuard;

 private:
  void TickFromTimer(std::uint64_t closeGeneration);
  void StartRead(const std::shared_ptr<Conn>& c);
  // Starts the receive time-out for write number `write` of c unless a byte came since it started.
  void ArmReceiveTimeout(const std::shared_ptr<Conn>& c, std::uint64_t write);
  // Writes what the socket takes at once, without waiting; a failure other than a full send
  // buffer is set in ec. Returns the bytes written.
  std::size_t WriteNow(Conn& c, const Bytes& data, std::error_code& ec);
  void OnRead(const std::shared_ptr<Conn>& c, const std::error_code& ec, std::size_t n);
  bool CutFrames(const std::shared_ptr<Conn>& c, std::size_t n);
  // The first push of an interval is logged; the rest as a count with the next one logged.
  static constexpr std::chrono::milliseconds kPushLogInterval{10000};
  static void LogPush(Conn& c, const std::string& line);
  // False when the package queue is full and the connection was dropped.
  bool HandleFrame(const std::shared_ptr<Conn>& c, ByteView frame);
  void Drop(const std::shared_ptr<Conn>& c, const std::string& msg);
  void CloseConn(const std::shared_ptr<Conn>& c);
  void StopTimer();
  void JoinRetiredTimers();
  std::shared_ptr<Conn> Current() const;
  // Detaches the current connection (null when there is none); the caller closes it.
  std::shared_ptr<Conn> TakeConn();
  // Retires the heartbeat timer: its ticks stop and it never reconnects again.
  void RetireTimer();
  void TrackWait(std::shared_ptr<void> pending);

  std::shared_ptr<IHeadFormater> _formater;
  std::string _host;
  int32_t _port;
  std::shared_ptr<NetWriter> _writer;
  SocketTimings timings_;

  struct Io;
  std::unique_ptr<Io> io_;

  mutable std::recursive_mutex sendLock_;
  mutable std::mutex connMutex_;
  std::shared_ptr<Conn> conn_;
  std::uint64_t nextGeneration_ = 1;

  mutable std::mutex queueMutex_;
  std::deque<std::shared_ptr<SocketPackage>> _pushQueue;
  std::deque<std::size_t> queuedSizes_;  // frame bytes of each queued package
  std::deque<int> queuedStamps_;         // frame of the request each queued package answers (0: none)
  std::deque<int> replyStamps_;          // frames of the requests still waiting for their reply
  std::size_t queuedBytes_ = 0;

  mutable std::mutex msgMutex_;
  std::string diconnectMsg_;
  Bytes _hearbeatPackage;

  mutable std::mutex timerMutex_;
  std::unique_ptr<HeartbeatTimer> _heartbeatThread;
  std::vector<std::unique_ptr<HeartbeatTimer>> retired_;
  std::atomic<std::uint64_t> closeGeneration_{0};
  std::atomic<bool> disposed_{false};
  std::mutex waitMutex_;
  std::shared_ptr<void> waiting_;  // the connect or write being waited for
  std::atomic<bool> stopping_{false};
  // Requests written (or being written) whose reply is not queued yet; each one is in engine::IoWait.
  std::atomic<int> awaitingReplies_{0};
  void ReplyArrived();
  void ForgetReplies();
};

}  // namespace emberlyn
