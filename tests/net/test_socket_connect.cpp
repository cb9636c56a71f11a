#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/Log.h"
#include "net/DefaultHeadFormater.h"
#include "net/GzipUtils.h"
#include "net/NetWriter.h"
#include "net/SocketConnect.h"
#include "tools/GameServer.h"

using emberlyn::Bytes;
using emberlyn::DefaultHeadFormater;
using emberlyn::NetWriter;
using emberlyn::SocketConnect;
using emberlyn::SocketPackage;
using emberlyn::tools::GameServer;
using emberlyn::tools::GameServerFaults;
using emberlyn::tools::GameServerOptions;

namespace {

// The condition is tested before the clock, so one that already holds succeeds even with no time
// left. It runs on the test's thread while the socket works in the background, so it should read
// only state that may be read across threads.
bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Short limits keep the fault tests quick. Timings not set here keep their defaults, among them
// the receive time-out and the queue limits.
emberlyn::SocketTimings Fast() {
  emberlyn::SocketTimings t;
  t.heartbeatMs = 150;
  t.sendTimeoutMs = 400;
  t.connectTimeoutMs = 1000;
  return t;
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer = std::make_shared<NetWriter>();
    // Socket mode must be on before a request is built, since the bytes from PostData are handed
    // to the connection as they are.
    writer->SetIsSocket(true);
    formater = std::make_shared<DefaultHeadFormater>();
  }
  // Does not connect: a test either calls Connect or lets its first send do it.
  std::unique_ptr<SocketConnect> Make(int port, emberlyn::SocketTimings t = Fast()) {
    auto s = std::make_unique<SocketConnect>("127.0.0.1", port, formater, writer);
    s->SetTimings(t);
    return s;
  }
  // Sends one request of the action; returns its message id.
  int32_t SendAction(SocketConnect& s, int32_t actionId) {
    // The writer's counter is one ahead of the message being built: if MsgId() gives 5, the
    // request goes out as 4. It is read before the writer is reset for the next request.
    int32_t msgId = writer->MsgId() - 1;
    writer->WriteActionId(actionId);
    Bytes b = writer->PostData();
    writer->ResetData();
    s.Send(b, actionId);
    return msgId;
  }
  // Packages until none arrives for `quietMs`, heartbeat replies left out.
  std::vector<std::shared_ptr<SocketPackage>> Collect(SocketConnect& s, std::size_t want, int quietMs = 100) {
    std::vector<std::shared_ptr<SocketPackage>> got;
    auto last = std::chrono::steady_clock::now();
    auto end = last + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (auto p = s.DequeuePush()) {
        // Action 1 is the heartbeat, whose replies come at their own pace and would upset the
        // expected counts.
        if (p->ActionId != 1) got.push_back(p);
        // Heartbeat replies restart the quiet period as well. The default 100 ms is shorter than
        // the 150 ms heartbeat of Fast(), so a gap long enough can still occur.
        last = std::chrono::steady_clock::now();
        continue;
      }
      // want is a minimum, not a cap. Waiting on for a quiet period lets a duplicate show up and
      // fail the caller's size check; after five seconds the result may also hold fewer.
      if (got.size() >= want && std::chrono::steady_clock::now() - last > std::chrono::milliseconds(quietMs)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  }
  std::shared_ptr<NetWriter> writer;
  std::shared_ptr<DefaultHeadFormater> formater;
};

TEST_F(SocketTest, RoundTripQueuesTheReplyWithItsHeadAndStartsTheHeartbeat) {
  GameServer server;
  auto s = Make(server.port());
  engine::LogCapture log;
  s->Connect();
  EXPECT_TRUE(s->IsConnected());
  EXPECT_TRUE(s->NewConnection);
  EXPECT_TRUE(s->HasHeartbeatTimer());
  EXPECT_FALSE(s->HeartbeatBytes().empty());
  int32_t msgId = SendAction(*s, 1008);
  auto got = Collect(*s, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->ActionId, 1008);
  EXPECT_EQ(got[0]->MsgId, msgId);
  EXPECT_EQ(got[0]->ErrorCode, 0);
  // The reader already stands behind the head, so the body is read from its first value on: the
  // number, then the name.
  EXPECT_EQ(got[0]->Reader->GetInt(), 42);
  EXPECT_EQ(got[0]->Reader->ReadString().value_or(""), "勇者");
  EXPECT_TRUE(log.Contains("receive:actionId:1008, msgId:" + std::to_string(msgId) + ", error:0, packLen:"));
  // The heartbeat goes out on its own.
  EXPECT_TRUE(WaitFor([&] { return server.requestCount(1) >= 2; }));
}

TEST_F(SocketTest, FramingFaultsStillDeliverEveryPackageOnceAndInOrder) {
  struct Case {
    const char* name;
    GameServerFaults f;
    std::size_t pushes;
  };
  std::vector<Case> cases;
  cases.push_back({"split byte by byte", {}, 0});
  cases.back().f.splitBytes = true;
  cases.push_back({"several frames per write", {}, 3});
  cases.back().f.extraPushesPerWrite = 3;
  cases.push_back({"gzip replies", {}, 0});
  cases.back().f.gzipReplies = true;
  cases.push_back({"gzip split with pushes", {}, 2});
  cases.back().f.gzipReplies = true;
  cases.back().f.splitBytes = true;
  cases.back().f.extraPushesPerWrite = 2;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    server.SetFaults(c.f);
    auto s = Make(server.port());
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(SendAction(*s, 1002));
    // Each of the three requests brings its own reply plus the extra pushes: with 3 pushes 3 + 3 *
    // 3 = 12 packages, with 2 pushes 9, with none 3.
    auto got = Collect(*s, 3 + 3 * c.pushes);
    ASSERT_EQ(got.size(), 3 + 3 * c.pushes);
    std::vector<int32_t> replyIds;
    for (auto& p : got) {
      EXPECT_EQ(p->ErrorCode, 0);
      // Replies and pushes are told apart by their action; only the replies have ids to compare.
      if (p->ActionId == 1002) {
        replyIds.push_back(p->MsgId);
        EXPECT_FALSE(p->Reader->ReadString().value_or("").empty());
      } else {
        EXPECT_EQ(p->ActionId, 1008);
        EXPECT_EQ(p->Reader->GetInt(), 42);
      }
    }
    // Comparing the whole lists catches a lost, repeated or reordered reply in one check.
    EXPECT_EQ(replyIds, ids);
  }
}

TEST_F(SocketTest, PoisonedFramesDropTheConnectionAndTheNextConnectionStartsClean) {
  struct Case {
    const char* name;
    GameServerFaults f;
  };
  std::vector<Case> cases(3);
  cases[0] = {"length below 4", {}};
  cases[0].f.shortLength = true;
  cases[1] = {"huge length", {}};
  cases[1].f.hugeLength = true;
  cases[2] = {"head runs past the package", {}};
  cases[2].f.truncatedHead = true;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServer server;
    server.SetFaults(c.f);
    auto s = Make(server.port());
    SendAction(*s, 1008);
    ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
    EXPECT_EQ(s->DiconnectMsg(), "Error");
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(s->QueuedCount(), 0u);
    // The timer stays; a send reconnects and the reply arrives exactly once.
    EXPECT_TRUE(s->HasHeartbeatTimer());
    // The fault is lifted before the next send, or the new connection would receive a poisoned
    // frame as well.
    server.SetFaults({});
    // The flag stays set until its reader clears it. Cleared here, it shows at the end whether the
    // new connection was dropped too.
    s->NewDisconnection = false;
    int32_t id = SendAction(*s, 1008);
    auto got = Collect(*s, 1);
    ASSERT_EQ(got.size(), 1u);
    // Bytes left over from the poisoned frame would shift the parsing of this reply, so a matching
    // id shows that the receive buffer started empty.
    EXPECT_EQ(got[0]->MsgId, id);
    EXPECT_EQ(got[0]->ActionId, 1008);
    EXPECT_FALSE(s->NewDisconnection);
  }
}

TEST_F(SocketTest, WrongPackageLengthIsQueuedAsUnparsedAndTheConnectionStays) {
  GameServer server;
  GameServerFaults f;
  // The outer frame length stays right and only the package's own length is wrong. The next frame
  // can still be found, which is why the connection need not be dropped.
  f.wrongLength = true;
  server.SetFaults(f);
  auto s = Make(server.port());
  engine::LogCapture log;
  SendAction(*s, 1008);
  auto got = Collect(*s, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->ErrorCode, 10000);
  EXPECT_EQ(got[0]->ActionId, 0);
  EXPECT_TRUE(log.Contains(" Failed: NetReader's pushNetStream parse head error: buffer Length "));
  EXPECT_TRUE(log.Contains("receive:actionId:0, msgId:0, error:10000, packLen:0"));
  EXPECT_TRUE(s->IsConnected());
}

// A raw loopback peer that writes what the test hands it.
class RawPeer {
 public:
  // Port 0 lets the system pick a free port, which port() then reports.
  RawPeer() : acceptor_(ctx_, {asio::ip::make_address("127.0.0.1"), 0}), sock_(ctx_) {}
  int port() const { return acceptor_.local_endpoint().port(); }
  // Blocks until a client connects, so the tests call it on a second thread while they connect on
  // their own.
  void Accept() { acceptor_.accept(sock_); }
  void Write(const Bytes& b) { asio::write(sock_, asio::buffer(b)); }

 private:
  // Must stay the first member: the acceptor and the socket are built on it and have to be
  // destroyed before it.
  asio::io_context ctx_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket sock_;
};

// Puts the payload's length in front as four bytes, lowest byte first, not counting those four: a
// payload of 300 bytes starts with 2C 01 00 00.
Bytes Frame(const Bytes& payload) {
  Bytes f;
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

TEST_F(SocketTest, PlainPackageStartingLikeGzipIsNotInflated) {
  // 0x00088B1F = 559903: a plain package of that length starts with 1F 8B 08 00.
  Bytes p = GameServer::BuildPackage(0, 9, "", 1008, "", Bytes(559903 - 24, 0x5A));
  ASSERT_EQ(p.size(), 559903u);
  // Makes sure the package really looks like gzip; otherwise the test would pass without touching
  // the case it is about.
  ASSERT_TRUE(emberlyn::GzipUtils::HasGzipMagic(p));
  RawPeer peer;
  auto s = Make(peer.port());
  std::thread t([&] { peer.Accept(); });
  s->Connect();
  // The peer's socket can be written to only once the accept has finished.
  t.join();
  peer.Write(Frame(p));
  auto got = Collect(*s, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->ErrorCode, 0);
  EXPECT_EQ(got[0]->MsgId, 9);
  // The buffer holds the body alone: 559903 bytes less the 24 of the head.
  EXPECT_EQ(got[0]->Reader->Buffer().size(), 559903u - 24u);
  // A real gzip frame is still inflated.
  peer.Write(Frame(emberlyn::GzipUtils::Compress(GameServer::BuildPackage(0, 10, "", 1008, "", Bytes(8, 1)))));
  got = Collect(*s, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->MsgId, 10);
  EXPECT_FALSE(s->NewDisconnection);
}

TEST_F(SocketTest, FourBytesAloneWaitForMore) {
  RawPeer peer;
  auto s = Make(peer.port());
  std::thread t([&] { peer.Accept(); });
  s->Connect();
  t.join();
  peer.Write({0, 0, 0, 0});
  // Gives the four bytes time to arrive, so that the checks below do not pass merely because
  // nothing was read yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(s->IsConnected());
  EXPECT_EQ(s->QueuedCount(), 0u);
  peer.Write({1});  // a frame of length 0 is a poisoned frame
  ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
  EXPECT_EQ(s->DiconnectMsg(), "Error");
}

TEST_F(SocketTest, HeartbeatReconnectsAfterTheServerDropsAndCloseStopsIt) {
  GameServer server;
  auto s = Make(server.port());
  s->Connect();
  Bytes hb = s->HeartbeatBytes();
  s->NewConnection = false;
  s->Dispose();  // only a mark: the heartbeat keeps sending and reconnecting
  EXPECT_TRUE(s->IsDisposed());
  // The client may see itself connected before the server has counted it, and DropAll needs a
  // connection to drop.
  ASSERT_TRUE(WaitFor([&] { return server.openConnections() == 1; }));
  server.DropAll();
  ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
  EXPECT_EQ(s->DiconnectMsg(), "Error");
  // Close after a drop does nothing: the heartbeat keeps reconnecting.
  s->Close();
  EXPECT_TRUE(s->HasHeartbeatTimer());
  ASSERT_TRUE(WaitFor([&] { return s->NewConnection.load(); }));
  EXPECT_TRUE(s->IsConnected());
  // The server counts a connection when its accept completes, which may come after the client's.
  EXPECT_TRUE(WaitFor([&] { return server.connectionCount() >= 2; }));
  EXPECT_EQ(s->HeartbeatBytes(), hb);  // a reconnect keeps the old heartbeat bytes
  // A heartbeat counted after this point shows that the new connection carries traffic, not just
  // that it was opened.
  int before = server.requestCount(1);
  ASSERT_TRUE(WaitFor([&] { return server.requestCount(1) > before; }));

  // Close of a live connection stops the timer: no reconnect, no heartbeat afterwards.
  s->Close();
  EXPECT_FALSE(s->HasHeartbeatTimer());
  EXPECT_FALSE(s->IsConnected());
  int conns = server.connectionCount();
  int beats = server.requestCount(1);
  // Longer than three heartbeat periods of 150 ms, so a timer still running would have been
  // noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(server.connectionCount(), conns);
  EXPECT_EQ(server.requestCount(1), beats);
  // The flag may still be set from the earlier drop, whose message is "Error"; what must not
  // appear is a drop with another message.
  EXPECT_FALSE(s->NewDisconnection && s->DiconnectMsg() != "Error");
}

TEST_F(SocketTest, RefusedConnectsRaiseToTheCallerAndAreLoggedBySend) {
  GameServer server;
  server.StopListening();
  auto s = Make(server.port());
  // Connect throws to its caller, while the send below catches the same failure and only logs it.
  EXPECT_THROW(s->Connect(), emberlyn::SocketError);
  EXPECT_FALSE(s->IsConnected());
  engine::LogCapture log;
  SendAction(*s, 1001);
  EXPECT_TRUE(log.Contains("Socket send actionId: 1001 error"));
  // Accepting again: the next send connects.
  server.StartListening();
  SendAction(*s, 1008);
  EXPECT_EQ(Collect(*s, 1).size(), 1u);

  // A server that accepts and hangs up at once: the drop is reported, nothing is queued.
  GameServerFaults f;
  f.refuseConnections = true;
  server.SetFaults(f);
  // Ends the working connection, so the next send has to open a new one and meets the fault.
  s->Close();
  s->NewDisconnection = false;
  SendAction(*s, 1008);
  ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
  EXPECT_EQ(s->DiconnectMsg(), "Error");
  EXPECT_EQ(s->QueuedCount(), 0u);
}

TEST_F(SocketTest, StalledReaderTimesTheWriteOutAndTellsTheDrop) {
  GameServerOptions roomy;
  roomy.maxPendingBytes = std::size_t(64) << 20;  // holds the frame below instead of closing on it
  GameServer server(roomy);
  auto s = Make(server.port());
  s->Connect();
  s->NewConnection = false;
  GameServerFaults f;
  f.stallReading = true;
  server.SetFaults(f);
  engine::LogCapture log;
  // 48 MiB is meant to exceed what the socket buffers take, yet stays below the 64 MiB the server
  // may hold, so it is the stalled reading that blocks the write.
  Bytes big = Frame(Bytes(48 << 20, 'x'));  // a well-formed frame the server never reads
  // Returns false once the 400 ms send time-out of Fast() has passed.
  EXPECT_FALSE(s->PostSend(big));
  EXPECT_TRUE(log.Contains("asyncSend error close socket"));
  EXPECT_FALSE(s->IsConnected());
  // Told like any other drop; the heartbeat stays to reconnect.
  EXPECT_TRUE(s->NewDisconnection);
  EXPECT_EQ(s->DiconnectMsg(), "Error");
  EXPECT_TRUE(s->HasHeartbeatTimer());
  // The next send connects again.
  server.SetFaults({});
  SendAction(*s, 1008);
  EXPECT_TRUE(s->HasHeartbeatTimer());
  EXPECT_EQ(Collect(*s, 1).size(), 1u);
}

TEST_F(SocketTest, AFrameTheSendBufferCannotTakeAtOnceArrivesWholeOnceThePeerReads) {
  GameServerOptions roomy;
  roomy.maxPendingBytes = std::size_t(64) << 20;
  GameServer server(roomy);
  auto t = Fast();
  t.sendTimeoutMs = 30000;  // a bound only: the peer reads again after 100 ms
  auto s = Make(server.port(), t);
  s->Connect();
  GameServerFaults f;
  f.stallReading = true;
  server.SetFaults(f);
  // Far more than the socket buffers hold while the peer does not read: the sending thread writes
  // what fits, the I/O thread the rest once the peer reads again.
  std::string value(8 << 20, 'v');
  // Changes a letter every 4093 bytes, so a lost or doubled block moves the pattern. The marks
  // start with a at 0, l at 4093 (4093 % 26 = 11) and w at 8186.
  for (std::size_t i = 0; i < value.size(); i += 4093) value[i] = static_cast<char>('a' + i % 26);
  writer->WriteString("big", value);
  writer->WriteActionId(1008);
  Bytes b = writer->PostData();
  writer->ResetData();
  // PostSend blocks this thread until the frame is written, so reading has to be resumed from
  // another one.
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.SetFaults({});
  });
  EXPECT_TRUE(s->PostSend(b));
  resume.join();
  ASSERT_TRUE(WaitFor([&] { return server.requestCount(1008) == 1; }, 30000));  // slow under sanitizers
  auto got = Collect(*s, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->ActionId, 1008);
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // Heartbeats are recorded among the requests too, so the wanted one is looked up by its action.
  auto it = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.actionId == 1008; });
  ASSERT_NE(it, requests.end());
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 8 MiB.
  EXPECT_TRUE(it->Param("big") == value);  // in order, nothing lost or doubled
  EXPECT_TRUE(s->IsConnected());
}

TEST_F(SocketTest, DestroyingWhileTheHeartbeatRetriesIsSafe) {
  GameServer server;
  auto s = Make(server.port());
  s->Connect();
  ASSERT_TRUE(WaitFor([&] { return server.openConnections() == 1; }));
  server.DropAll();
  // With the listener gone as well, the heartbeat's attempts to reconnect fail, and the destructor
  // meets a timer that is still retrying.
  server.StopListening();
  ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a tick or two fail to reconnect
  s.reset();
  // Reaching this line is the result: the destructor has returned without a crash or a hang.
  SUCCEED();
}

}  // namespace

namespace {

// A listener whose accept queue is full: further connects hang in the handshake.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 0);
    // The bind left the port at 0, so the one the system chose is read back here.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Non-blocking, because connects beyond the queue's room do not finish and would hang the
    // constructor. Their results are ignored; the sockets stay open to keep the queue full.
    for (int i = 0; i < 4; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~FullListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
  std::vector<int> fillers_;
};

TEST_F(SocketTest, ConnectIsBoundedByItsTimeOutAndShutdownCutsItShort) {
  FullListener full;
  auto t = Fast();
  t.connectTimeoutMs = 300;
  auto s = Make(full.port(), t);
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(s->Connect(), emberlyn::SocketError);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound tells a real time-out from an immediate refusal; 250 leaves some slack below
  // the 300 ms limit.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::milliseconds(2000));

  // With a 20 second limit, an end within two seconds must come from Shutdown and not from the
  // time-out.
  t.connectTimeoutMs = 20000;
  auto slow = Make(full.port(), t);
  std::thread connecting([&] { EXPECT_THROW(slow->Connect(), emberlyn::SocketError); });
  // Lets the other thread get into Connect, so that Shutdown interrupts a connect already under
  // way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  start = std::chrono::steady_clock::now();
  slow->Shutdown();
  connecting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

// A flood of pushes gives a line per interval with their count, not a line each.
TEST_F(SocketTest, PushesAreLoggedAsACountPerInterval) {
  GameServer server;
  GameServerFaults f;
  f.extraPushesPerWrite = 400;
  server.SetFaults(f);
  auto s = Make(server.port());
  engine::LogCapture log;
  s->Connect();
  SendAction(*s, 1008);
  auto got = Collect(*s, 401);
  ASSERT_EQ(got.size(), 401u);
  int pushLines = 0;
  for (const auto& line : log.lines()) pushLines += line.find(", msgId:0,") != std::string::npos;
  EXPECT_GE(pushLines, 1);
  EXPECT_LE(pushLines, 2);  // the interval may turn once while they arrive
  EXPECT_TRUE(log.Contains("receive:actionId:1008, msgId:"));
}

}  // namespace

TEST_F(SocketTest, APeerThatStopsAnsweringIsDroppedAfterTheReceiveTimeout) {
  GameServer server;
  auto t = Fast();
  // Twice the 150 ms heartbeat, so answered heartbeats keep arriving before the limit is reached.
  t.receiveTimeoutMs = 300;
  auto s = Make(server.port(), t);
  s->Connect();
  s->NewConnection = false;
  // A peer that answers every heartbeat stays connected well past the time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(s->NewDisconnection);
  EXPECT_TRUE(s->IsConnected());

  // Alive on the wire but silent (no close, no answer): dropped and told.
  engine::LogCapture log;
  GameServerFaults f;
  f.stallReading = true;
  server.SetFaults(f);
  ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
  EXPECT_EQ(s->DiconnectMsg(), "Error");
  EXPECT_TRUE(log.Contains("receive timeout"));

  // The heartbeat reconnects once the peer answers again.
  server.SetFaults({});
  // NewConnection was cleared after the first connect, so seeing it set means a later one;
  // IsConnected adds that it is still up.
  ASSERT_TRUE(WaitFor([&] { return s->NewConnection.load() && s->IsConnected(); }));
}

TEST_F(SocketTest, DestroyingWhileThePeerDropsIsSafe) {
  // The read completion of the drop races the destructor (a ThreadSanitizer run shows a fault here).
  GameServer server;
  for (int i = 0; i < 20; ++i) {
    auto s = Make(server.port());
    s->Connect();
    ASSERT_TRUE(WaitFor([&] { return server.openConnections() == 1; }));
    server.DropAll();
    // Odd rounds wait between 100 and 1900 microseconds and even rounds not at all, so the
    // destructor meets the drop at different stages.
    if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(100 * i));
    s.reset();
    // Starting from zero, the next round's wait for one open connection can only be met by its
    // own.
    ASSERT_TRUE(WaitFor([&] { return server.openConnections() == 0; }));
  }
}

TEST_F(SocketTest, AFloodOfPushesPastTheQueueLimitDropsTheConnection) {
  struct Case {
    const char* name;
    std::size_t packages, bytes;
  };
  // Each case makes one limit tight and leaves the other wide: 20 packages with 64 MiB, then 2000
  // bytes with 100000 packages.
  for (const Case& c : {Case{"packages", 20, std::size_t(64) << 20}, Case{"bytes", 100000, 2000}}) {
    SCOPED_TRACE(c.name);
    GameServer server;
    GameServerFaults f;
    f.extraPushesPerWrite = 60;  // far more than either limit
    server.SetFaults(f);
    auto t = Fast();
    t.maxQueuedPackages = c.packages;
    t.maxQueuedBytes = c.bytes;
    auto s = Make(server.port(), t);
    s->Connect();
    engine::LogCapture log;
    SendAction(*s, 1008);
    ASSERT_TRUE(WaitFor([&] { return s->NewDisconnection.load(); }));
    EXPECT_TRUE(log.Contains("receive queue full"));
    EXPECT_LE(s->QueuedCount(), c.packages);
    // Counted after the drop, so the queue must outlive the connection that filled it.
    std::size_t n = 0;
    while (s->DequeuePush()) ++n;
    EXPECT_GT(n, 0u);  // what came before the limit is still delivered
  }
}
