/*
 * Runs the engine's web requests against loopback servers and checks what callers see: status,
 * error text, headers, bytes, and the thread and frame of each callback. A typical test builds a
 * request, starts it with SendWebRequest, pumps frames through RunUntil until IsDone, and only
 * then reads the result. The server handlers run on the server's own threads, so what they capture
 * is shared with the test thread. Some tests repeat a case through the blocking Fetch, which needs
 * no frames. WebConfig settings belong to no single request, so tests that change them also put
 * them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/web/WebRequest.h"
#include "tests/engine/test_web_server.h"
#include "tests/support/frame_pump.h"
#include "tests/support/temp_dir.h"

using emberlyn::testing::HttpTestRequest;
using emberlyn::testing::HttpTestResponse;
using emberlyn::testing::RunUntil;
using emberlyn::testing::TestHttpServer;
using engine::WebRequest;

namespace {

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine starts afresh for each test, and the CA file is reset both here and in TearDown,
    // so a test that stops early at an ASSERT doesn't hand its CA to the next one.
    engine::Engine::Reset();
    engine::WebConfig::SetCaFile("");
  }
  void TearDown() override { engine::WebConfig::SetCaFile(""); }
};

TEST_F(WebRequestTest, GetIntoMemoryDeliversOnTheMainThreadInsideAFrame) {
  TestHttpServer server([](const HttpTestRequest& r) {
    HttpTestResponse resp;
    resp.body = "hello " + r.target;
    resp.headers = {{"X-Custom-Thing", "v1"}, {"Content-Type", "text/plain"}};
    return resp;
  });
  auto req = WebRequest::Get(server.url("/a?b=1"));
  int calls = 0;
  // A default id stands for no thread, so the comparison below can't pass if the callback was
  // never run.
  std::thread::id cbThread;
  req->OnCompleted([&](WebRequest& r) {
    ++calls;
    cbThread = std::this_thread::get_id();
    EXPECT_TRUE(r.IsDone());
  });
  req->SendWebRequest();
  // Without frames nothing is delivered, however long the transfer takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(req->IsDone());
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cbThread, std::this_thread::get_id());
  EXPECT_EQ(req->result(), WebRequest::Result::Success);
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), "hello /a?b=1");
  // The names are looked up in a different case from the one the handler sent, since HTTP header
  // names don't depend on case.
  EXPECT_EQ(req->GetResponseHeader("x-custom-thing"), "v1");
  EXPECT_EQ(req->GetResponseHeader("CONTENT-TYPE"), "text/plain");
  EXPECT_FALSE(req->FindResponseHeader("X-Missing").has_value());
  // Completion is a one-time event: more frames after the end must not deliver it again.
  engine::Engine::Get().RunFrames(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, FailuresAreReportedWithTheirKind) {
  TestHttpServer server([](const HttpTestRequest& r) {
    HttpTestResponse resp;
    if (r.target == "/missing") {
      resp.status = 404;
      resp.reason = "Not Found";
      resp.body = "nope";
    } else if (r.target == "/stall") {
      resp.body = std::string(1000, 'x');
      // The head announces 1000 bytes but 10 follow, so the client already has status 200 and then
      // waits for 990 bytes that don't come. That is why the table expects a timeout together with
      // code 200.
      resp.stallAfter = 10;
    } else if (r.target == "/drop") {
      resp.dropWithoutReply = true;
    } else if (r.target == "/big") {
      resp.body = std::string(5000, 'b');
    } else if (r.target == "/late") {
      resp.delayMs = 1500;  // longer than the one-second stall limit
    }
    return resp;
  });
  // A port that refuses: bind, read the port, close.
  int refusedPort;
  {
    TestHttpServer gone([](const HttpTestRequest&) { return HttpTestResponse{}; });
    refusedPort = gone.port();
  }
  // One row per way to fail. A row that names no time-out gets 300 ms; rows that test the limits
  // pass 0 instead, so that the limit and not the overall time-out ends the request.
  struct Case {
    std::string url;
    WebRequest::Result result;
    std::string error;  // exact, or empty for "some text"
    // Stays 0 where no status line reached the client: dropped, refused, unsupported scheme, or a
    // reply that comes too late.
    long code;
    engine::WebErrorKind kind;
    long timeoutMs = 300;
    engine::WebLimits limits = {};
  };
  using Kind = engine::WebErrorKind;
  engine::WebLimits stall;  // under 100 B/s for a second, no overall time-out
  // After its first 10 bytes /stall delivers 0 B/s, which is under 100, so the request ends after
  // about a second. /late sends nothing for 1500 ms and trips the same limit before its head
  // arrives, hence the same text with code 0.
  stall.lowSpeedBytesPerSec = 100;
  stall.lowSpeedSeconds = 1;
  engine::WebLimits cap;
  // The 5000 bytes of /big are well past this cap. The status line arrived before the body, so the
  // row expects code 200 and a processing error, not a protocol error.
  cap.maxBodyBytes = 1000;
  std::vector<Case> cases = {
      {server.url("/missing"), WebRequest::Result::ProtocolError, "HTTP/1.1 404 Not Found", 404, Kind::HttpStatus},
      {server.url("/stall"), WebRequest::Result::ConnectionError, "Request timeout", 200, Kind::Timeout},
      {server.url("/drop"), WebRequest::Result::ConnectionError, "", 0, Kind::Connection},
      {"http://127.0.0.1:" + std::to_string(refusedPort) + "/", WebRequest::Result::ConnectionError, "", 0,
       Kind::Connection},
      {"ftp://127.0.0.1/x", WebRequest::Result::ConnectionError, "", 0, Kind::Connection},
      {server.url("/stall"), WebRequest::Result::ConnectionError, "Request timeout", 200, Kind::Timeout, 0, stall},
      {server.url("/late"), WebRequest::Result::ConnectionError, "Request timeout", 0, Kind::Timeout, 0, stall},
      {server.url("/big"), WebRequest::Result::DataProcessingError, "Response too large", 200, Kind::TooLarge, 0, cap},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = WebRequest::Get(c.url);
    req->SetTimeoutMs(c.timeoutMs);
    req->SetLimits(c.limits);
    req->SendWebRequest();
    // An ASSERT leaves the whole test, because the result fields mean nothing while the request is
    // still running.
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->result(), c.result);
    EXPECT_FALSE(req->error().empty());
    if (!c.error.empty()) {
      EXPECT_EQ(req->error(), c.error);
    }
    EXPECT_EQ(req->responseCode(), c.code);
    EXPECT_EQ(req->errorKind(), c.kind);
  }
  // A file target past its cap fails the same way and leaves no file behind; so does a fetch.
  emberlyn::testing::TempDir dir;
  std::string path = (dir.path() / "big").string();
  auto req = WebRequest::GetFile(server.url("/big"), path);
  req->SetLimits(cap);
  req->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_EQ(req->errorKind(), Kind::TooLarge);
  EXPECT_FALSE(std::filesystem::exists(path));
  engine::FetchOptions o;
  o.url = server.url("/big");
  o.limits = cap;
  // Fetch blocks until it has a result, so no frames are pumped here.
  auto r = engine::Fetch(o);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errorKind, Kind::TooLarge);
  // The part received before the cap was hit may remain in the body, but no more than the cap
  // allows.
  EXPECT_TRUE(r.body.size() <= 1000u);
}

TEST_F(WebRequestTest, BodiesAreNeverDecompressedAndNotAskedCompressed) {
  // The explicit length is needed because the fourth byte is zero: built from the bare literal,
  // the string would stop after 3 bytes. It is 4 escaped bytes plus 10 letters and signs, 14 in
  // all.
  const std::string raw("\x1f\x8b\x08\x00not-really", 14);
  TestHttpServer server([&](const HttpTestRequest&) {
    HttpTestResponse resp;
    resp.body = raw;
    resp.headers = {{"Content-Encoding", "gzip"}};
    return resp;
  });
  auto req = WebRequest::Get(server.url("/gz"));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_EQ(req->result(), WebRequest::Result::Success);
  // The label says gzip, yet the caller must get the bytes exactly as sent; decoding is left to
  // whoever reads the header.
  EXPECT_EQ(req->text(), raw);
  EXPECT_EQ(req->GetResponseHeader("content-encoding"), "gzip");
  ASSERT_EQ(server.seen().size(), 1u);
  // Header() gives an empty string for a header that isn't there, so this holds when the client
  // sent no Accept-Encoding.
  EXPECT_EQ(server.seen()[0].Header("Accept-Encoding"), "");
}

TEST_F(WebRequestTest, PutSendsTheRawBytesAndHeaders) {
  TestHttpServer server([](const HttpTestRequest& r) {
    HttpTestResponse resp;
    resp.body = std::to_string(r.body.size());
    return resp;
  });
  std::vector<std::uint8_t> body;
  // The cast wraps modulo 256 (i = 37 gives 259, stored as 3). As 7 is odd, each run of 256 bytes
  // holds every byte value once, zero included, so text handling on the way would show. The size
  // also takes the server several reads, at 16384 bytes at most each.
  for (int i = 0; i < 70000; ++i) body.push_back(static_cast<std::uint8_t>(i * 7));
  auto req = WebRequest::Put(server.url("/put"), body);
  req->SetRequestHeader("X-Token", "abc");
  req->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->text(), "70000");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].body, std::string(body.begin(), body.end()));
  EXPECT_EQ(seen[0].Header("x-token"), "abc");
  // The server sends nothing until it has the whole body, so a client that asked for "100
  // Continue" first would wait for an answer that doesn't come.
  EXPECT_EQ(seen[0].Header("Expect"), "");
}

TEST_F(WebRequestTest, GetIntoAFileFromHttpAndFromFileUrls) {
  emberlyn::testing::TempDir dir;
  std::string payload(200000, '\0');
  // The pattern repeats every 251 bytes, which doesn't divide the usual power-of-two buffer sizes,
  // so a lost, doubled or swapped block changes the content and not just the length.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
  emberlyn::testing::WriteFile(dir / "src.bin", payload);
  TestHttpServer server([&](const HttpTestRequest& r) {
    HttpTestResponse resp;
    if (r.target == "/missing") {
      resp.status = 404;
      resp.reason = "Not Found";
      // The error reply has a body of its own. The check on the target below makes sure that this
      // text isn't left on disk as if it were the download.
      resp.body = "error page";
    } else {
      resp.body = payload;
    }
    return resp;
  });
  struct Case {
    std::string url;
    std::string target;
    bool ok;
  };
  // Each source, HTTP and file URL, appears once with something to fetch and once without, and
  // each row has its own target so that no row can see another's file.
  std::vector<Case> cases = {
      {server.url("/f"), (dir / "from_http.bin").string(), true},
      {"file://" + (dir / "src.bin").string(), (dir / "from_file.bin").string(), true},
      {server.url("/missing"), (dir / "missing.bin").string(), false},
      {"file://" + (dir / "nothing-here").string(), (dir / "nothing.bin").string(), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = WebRequest::GetFile(c.url, c.target);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->error().empty(), c.ok) << req->error();
    if (c.ok) {
      EXPECT_EQ(emberlyn::testing::ReadFile(c.target), payload);
      // With a file target the bytes are counted but not kept in memory, so data() stays empty
      // while downloadedBytes() shows the full 200000.
      EXPECT_EQ(req->downloadedBytes(), payload.size());
      EXPECT_TRUE(req->data().empty());
    } else {
      // A failed download leaves no partial target behind.
      EXPECT_FALSE(std::filesystem::exists(c.target));
    }
  }
}

TEST_F(WebRequestTest, RedirectsNeverLeadToLocalFiles) {
  emberlyn::testing::TempDir dir;
  emberlyn::testing::WriteFile(dir / "secret.txt", "secret");
  TestHttpServer server([&](const HttpTestRequest&) {
    HttpTestResponse resp;
    resp.status = 302;
    resp.reason = "Found";
    // The file exists and can be read, so a client that followed this redirect would succeed and
    // bring back its text.
    resp.headers = {{"Location", "file://" + (dir / "secret.txt").string()}};
    return resp;
  });
  auto req = WebRequest::Get(server.url("/r"));
  req->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_NE(req->result(), WebRequest::Result::Success);
  // Checked apart from the result, because a failed request can still hold text.
  EXPECT_EQ(req->text().find("secret"), std::string::npos);
}

// Receiver that records what the engine hands it.
struct RecordingReceiver : engine::DownloadReceiver {
  std::uint64_t length = 0;
  int lengthCalls = 0;
  std::string data;
  int chunks = 0;
  int completes = 0;
  // With the default, the size is below the limit for every chunk, so the receiver goes on
  // accepting. With 1, the first chunk that holds a byte already makes ReceiveData answer false.
  std::size_t abortAfter = std::string::npos;
  std::thread::id thread;
  void ReceiveContentLength(std::uint64_t n) override {
    length = n;
    ++lengthCalls;
  }
  bool ReceiveData(const std::uint8_t* d, std::size_t n) override {
    // Keeps the thread of the latest chunk, which the streaming test compares with its own.
    thread = std::this_thread::get_id();
    data.append(reinterpret_cast<const char*>(d), n);
    ++chunks;
    return data.size() < abortAfter;
  }
  void CompleteContent() override { ++completes; }
};

TEST_F(WebRequestTest, StreamingReceiverGetsRangeTailInOrderAndPausesWhenBehind) {
  // 3 MiB is 48 times the 64 KiB window set below, so the transfer can't fit into the window at
  // once.
  std::string payload(3 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131) >> 3);
  TestHttpServer server([&](const HttpTestRequest& r) {
    HttpTestResponse resp;
    std::string range = r.Header("Range");
    std::size_t from = 0;
    // For "bytes=1000-" the text after the prefix is "1000-", and stoul stops at the dash, giving
    // 1000. Without a Range header the offset stays 0 and the whole payload goes out with status
    // 200.
    if (range.rfind("bytes=", 0) == 0) from = std::stoul(range.substr(6));
    resp.status = from ? 206 : 200;
    resp.reason = from ? "Partial Content" : "OK";
    resp.body = payload.substr(from);
    return resp;
  });
  engine::WebConfig::SetReceiverWindow(64 * 1024);
  // SetReceiver takes a plain pointer. Locals are destroyed in reverse order, so declaring the
  // receiver before the request keeps it alive for as long as the request.
  RecordingReceiver rec;
  auto req = WebRequest::Get(server.url("/big"));
  req->SetRequestHeader("Range", "bytes=1000-");
  req->SetReceiver(&rec);
  req->SendWebRequest();
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }, 30000));
  // The window is set on WebConfig, not on this request, so it is raised again here instead of
  // leaving 64 KiB for later ones.
  engine::WebConfig::SetReceiverWindow(4u << 20);
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->responseCode(), 206);
  EXPECT_EQ(rec.lengthCalls, 1);
  // The length is that of the part asked for, 3145728 - 1000 = 3144728, not of the whole resource.
  EXPECT_EQ(rec.length, payload.size() - 1000);
  EXPECT_EQ(rec.completes, 1);
  EXPECT_GT(rec.chunks, 1);
  EXPECT_EQ(rec.thread, std::this_thread::get_id());
  // Compared with == inside EXPECT_TRUE, so a mismatch doesn't print two strings of 3 MiB.
  EXPECT_TRUE(rec.data == payload.substr(1000));
  EXPECT_EQ(req->downloadedBytes(), payload.size() - 1000);
  EXPECT_TRUE(req->data().empty());
}

TEST_F(WebRequestTest, ReceiverAnsweringFalseAbortsAndStatusErrorIsVisibleWhileStreaming) {
  TestHttpServer server([&](const HttpTestRequest& r) {
    HttpTestResponse resp;
    if (r.target == "/416") {
      resp.status = 416;
      resp.reason = "Range Not Satisfiable";
      resp.body = "bad range";
    } else {
      resp.body = std::string(1 << 20, 'q');
      // The server sends 300000 bytes of 1 MiB and then hangs, so the transfer can't complete by
      // itself and the receiver's answer is what ends it.
      resp.stallAfter = 300000;
    }
    return resp;
  });
  {
    RecordingReceiver rec;
    rec.abortAfter = 1;
    auto req = WebRequest::Get(server.url("/stream"));
    req->SetReceiver(&rec);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->error(), "Request aborted");
    EXPECT_EQ(rec.completes, 0);
    int chunks = rec.chunks;
    // Bytes that had already arrived when the receiver said no must not be handed over in later
    // frames.
    engine::Engine::Get().RunFrames(5);
    EXPECT_EQ(rec.chunks, chunks);
  }
  {
    // Reads the request's error from inside ReceiveData, to show that a receiver can tell an error
    // page from wanted content while the bytes arrive. The pointer must be set before sending, as
    // the first chunk uses it.
    struct ErrorSeer : RecordingReceiver {
      WebRequest* req = nullptr;
      std::string errorAtData;
      bool ReceiveData(const std::uint8_t* d, std::size_t n) override {
        if (errorAtData.empty()) errorAtData = req->error();
        return RecordingReceiver::ReceiveData(d, n);
      }
    } rec;
    auto req = WebRequest::Get(server.url("/416"));
    rec.req = req.get();
    req->SetReceiver(&rec);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(rec.errorAtData, "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_EQ(req->result(), WebRequest::Result::ProtocolError);
    // The error page went through ReceiveData, but content under an error status doesn't count as
    // complete.
    EXPECT_EQ(rec.completes, 0);
  }
}

TEST_F(WebRequestTest, AbortIsImmediateAndDisposeSilencesCallbacks) {
  TestHttpServer server([](const HttpTestRequest&) {
    HttpTestResponse resp;
    resp.body = std::string(100, 'x');
    // 5 of 100 bytes and then silence: none of the requests below can finish by itself, so each
    // callback count comes from Abort, Dispose or destruction alone.
    resp.stallAfter = 5;
    return resp;
  });
  auto req = WebRequest::Get(server.url("/s"));
  int calls = 0;
  req->OnCompleted([&](WebRequest&) { ++calls; });
  req->SendWebRequest();
  // Two frames give the transfer a chance to get going, so that Abort meets a request in progress.
  engine::Engine::Get().RunFrames(2);
  req->Abort();
  EXPECT_TRUE(req->IsDone());
  EXPECT_EQ(req->error(), "Request aborted");
  EXPECT_EQ(calls, 0);  // never re-entrant: the callback comes at the next delivery point
  engine::Engine::Get().RunFrames(3);
  EXPECT_EQ(calls, 1);

  auto other = WebRequest::Get(server.url("/s2"));
  int otherCalls = 0;
  other->OnCompleted([&](WebRequest&) { ++otherCalls; });
  other->SendWebRequest();
  other->Dispose();
  engine::Engine::Get().RunFrames(5);
  EXPECT_EQ(otherCalls, 0);
  // Dropping a running request is safe too.
  auto dropped = WebRequest::Get(server.url("/s3"));
  // Counts into the same variable as the disposed request, so the final zero covers both.
  dropped->OnCompleted([&](WebRequest&) { ++otherCalls; });
  dropped->SendWebRequest();
  dropped.reset();
  engine::Engine::Get().RunFrames(5);
  EXPECT_EQ(otherCalls, 0);
}

TEST_F(WebRequestTest, HttpsVerifiesTheChainAndTheHostName) {
  emberlyn::testing::TempDir dir;
  auto pki = emberlyn::testing::MakeTestPki(dir.path());
  ASSERT_FALSE(pki.caFile.empty()) << "openssl could not make the test certificates";
  TestHttpServer good(
      [](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "secure";
        return r;
      },
      pki.certFile, pki.keyFile);
  // This handler and the next would answer 200 to whoever gets through, so a failed case can only
  // come from the certificate.
  TestHttpServer self([](const HttpTestRequest&) { return HttpTestResponse{}; }, pki.selfCertFile, pki.selfKeyFile);
  TestHttpServer wrongHost([](const HttpTestRequest&) { return HttpTestResponse{}; }, pki.wrongHostCertFile,
                           pki.wrongHostKeyFile);
  struct Case {
    std::string url;
    std::string ca;
    bool ok;
  };
  // Each failing row breaks one thing: a good chain without its CA, a right address with an
  // unknown signer, a known signer with the wrong name. The third row uses the server that has
  // just passed twice, so trust kept from the earlier CA setting would show up as a success.
  std::vector<Case> cases = {
      {good.url("/"), pki.caFile, true},  {"https://localhost:" + std::to_string(good.port()) + "/", pki.caFile, true},
      {good.url("/"), "", false},  // the system store does not know the test CA
      {self.url("/"), pki.caFile, false}, {wrongHost.url("/"), pki.caFile, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url + " ca=" + c.ca);
    engine::WebConfig::SetCaFile(c.ca);
    auto req = WebRequest::Get(c.url);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->error().empty(), c.ok) << req->error();
    if (c.ok) {
      EXPECT_EQ(req->text(), "secure");
    }
  }
  // The blocking fetch follows the same rules.
  engine::WebConfig::SetCaFile(pki.caFile);
  engine::FetchOptions o;
  o.url = good.url("/");
  EXPECT_TRUE(engine::Fetch(o).ok);
  o.url = self.url("/");
  EXPECT_FALSE(engine::Fetch(o).ok);
}

// A redirect of an https request never leads to plain http: the body (payment XML) would travel in clear.
TEST_F(WebRequestTest, HttpsRedirectsStayOnHttps) {
  emberlyn::testing::TempDir dir;
  auto pki = emberlyn::testing::MakeTestPki(dir.path());
  ASSERT_FALSE(pki.caFile.empty()) << "openssl could not make the test certificates";
  // Atomic because the handler adds to it on the server's connection threads.
  std::atomic<int> clearRequests{0};
  TestHttpServer clear([&](const HttpTestRequest&) {
    ++clearRequests;
    return HttpTestResponse{};
  });
  TestHttpServer secureEnd(
      [](const HttpTestRequest& r) {
        HttpTestResponse resp;
        resp.body = "got " + r.body;
        return resp;
      },
      pki.certFile, pki.keyFile);
  // Read by reference in the handler of the redirecting server and changed only between cases,
  // when the previous exchange is over. Both are declared before that server, whose destructor
  // joins its threads, so they outlive the last read.
  std::string target;
  int status = 0;
  TestHttpServer secure(
      [&](const HttpTestRequest&) {
        HttpTestResponse resp;
        resp.status = status;
        resp.reason = "Redirect";
        resp.headers = {{"Location", target}};
        return resp;
      },
      pki.certFile, pki.keyFile);
  engine::WebConfig::SetCaFile(pki.caFile);
  struct Case {
    std::string to;
    int status;  // 307 and 308 keep the method and the body
    bool ok;
  };
  // The last row shows that redirects are followed at all; without it, a client that refused all
  // of them would pass the first three rows.
  const Case cases[] = {{clear.url("/pay"), 307, false},
                        {clear.url("/pay"), 308, false},
                        {clear.url("/pay"), 302, false},
                        {secureEnd.url("/pay"), 302, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + " " + std::to_string(c.status));
    target = c.to;
    status = c.status;
    auto req = WebRequest::Post(secure.url("/pay"), {'<', 'x', 'm', 'l', '>'}, "text/xml");
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->error().empty(), c.ok) << req->error();
    engine::FetchOptions o;
    o.method = "POST";
    o.url = secure.url("/pay");
    o.body = "<xml>";
    EXPECT_EQ(engine::Fetch(o).ok, c.ok);
  }
  // A failed result doesn't prove that the body stayed off the wire, so the plain server's own
  // count is checked after both kinds of request in all four cases.
  EXPECT_EQ(clearRequests.load(), 0);
  engine::WebConfig::SetCaFile("");
}

}  // namespace
