// Downloads straight into a file: the worker resumes, restarts, caps and checksums the file, keeps
// what arrived when a transfer breaks, hands over only progress figures and the outcome, and writes
// nothing after a cancel returned.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/IoWait.h"
#include "engine/web/WebRequest.h"
#include "tests/engine/test_web_server.h"
#include "tests/support/frame_pump.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using emberlyn::testing::HttpTestRequest;
using emberlyn::testing::HttpTestResponse;
using emberlyn::testing::ReadFile;
using emberlyn::testing::RunUntil;
using emberlyn::testing::TempDir;
using emberlyn::testing::TestHttpServer;
using emberlyn::testing::WriteFile;
using engine::WebErrorKind;
using engine::WebFileTarget;
using engine::WebRequest;

// Downloads from small servers on the loopback address straight into files and checks what is left
// on disk. Serve answers from the fixed body kBody, and the request path picks how it treats a
// range: honour it, ignore it, send too much, fail or break off. A test describes the target file
// on a WebRequest, sends it, pumps frames until it is done, and then compares the file, the error
// kind, the byte counts and the checksum. Payload yields the same bytes for the same length, so
// expected contents need no stored data. EndlessServer never finishes within a test, which leaves
// time to cancel in the middle.
std::string Payload(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (auto& c : s) {
    // The product is meant to wrap at 32 bits; unsigned arithmetic defines that, so the sequence
    // is the same everywhere.
    x = x * 1664525u + 1013904223u;
    // Takes the top byte, as the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Computes the expected checksum from memory, apart from the downloader. The length is narrowed to
// zlib's uInt, which the few megabytes used here fit easily.
std::uint32_t Crc(const std::string& s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Bytes the file system keeps for a file beyond its length (a reservation left behind).
std::int64_t BlocksPastEnd(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // st_blocks counts units of 512 bytes, whatever the block size of the file system.
  std::int64_t used = static_cast<std::int64_t>(st.st_blocks) * 512;
  // Rounds the length up to 4096 bytes, so the normal slack in the last block is not counted:
  // 151000 becomes 151552.
  std::int64_t rounded = (static_cast<std::int64_t>(st.st_size) + 4095) / 4096 * 4096;
  // A file may use less space than its rounded length, so negative differences count as zero.
  return std::max<std::int64_t>(0, used - rounded);
}

class WebFileTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::Reset(); }
};

// 300,000 bytes: several whole blocks and a tail. Paths choose how the server answers a range.
const std::string kBody = Payload(300000);

HttpTestResponse Serve(const HttpTestRequest& r) {
  HttpTestResponse resp;
  std::size_t from = 0;
  std::string range = r.Header("Range");
  // rfind at position 0 is a prefix test. stoul stops at the dash, so "bytes=1000-" gives 1000;
  // without the header, from stays 0.
  if (range.rfind("bytes=", 0) == 0) from = std::stoul(range.substr(6));
  std::string body = kBody;
  if (r.target == "/long") body += Payload(5000);  // more than the caller declared
  // Answers before the range is looked at. The body is filled with one character that would show
  // up if it reached the file.
  if (r.target == "/404") {
    resp.status = 404;
    resp.reason = "Not Found";
    resp.body = std::string(2000, '<');
    return resp;
  }
  // A range starting at 0 gets a plain 200 with the whole body, just like a request without a
  // range.
  if (r.target != "/norange" && from > 0) {
    resp.status = 206;
    resp.reason = "Partial Content";
    // The min keeps substr from throwing when the range starts past the end; the body is then
    // empty.
    body = body.substr(std::min(from, body.size()));
  }
  if (r.target == "/cut") {
    // Announces the whole tail, sends 150,000 bytes of it and closes.
    resp.headers.emplace_back("Content-Length", std::to_string(body.size()));
    // Must follow the header above, which announces the full tail. From offset 1000 that is
    // 299,000 bytes announced and 150,000 sent, so the file ends at 151,000.
    body = body.substr(0, 150000);
  }
  resp.body = body;
  return resp;
}

TEST_F(WebFileTest, ResumesRestartsCapsAndChecksums) {
  TestHttpServer server(Serve);
  TempDir dir;
  const std::string junk = Payload(7000).substr(3000);  // 4000 bytes unlike the body
  // One download per row. For TooLarge rows the after field is not compared, since how much was
  // written before the limit was noticed is not fixed.
  struct Case {
    const char* what;
    const char* path;
    std::string before;  // the file before the request ("" = none)
    std::uint64_t resumeFrom;
    WebErrorKind kind;
    std::string after;  // the file after it
    std::uint64_t fileStart;
  } cases[] = {
      {"fresh", "/range", "", 0, WebErrorKind::None, kBody, 0},
      {"resumed after its kept part", "/range", kBody.substr(0, 1000), 1000, WebErrorKind::None, kBody, 1000},
      {"bytes past the kept part are dropped", "/range", kBody.substr(0, 1000) + junk, 1000, WebErrorKind::None, kBody,
       1000},
      {"a server that ignores the range: the file starts over", "/norange", junk, 4000, WebErrorKind::None, kBody, 0},
      {"longer than declared, fresh", "/long", "", 0, WebErrorKind::TooLarge, "", 0},
      {"longer than declared, resumed", "/long", kBody.substr(0, 1000), 1000, WebErrorKind::TooLarge, "", 1000},
      {"an error status writes none of its body", "/404", kBody.substr(0, 1000), 1000, WebErrorKind::HttpStatus,
       kBody.substr(0, 1000), 1000},
      {"cut short: what arrived stays", "/cut", kBody.substr(0, 1000), 1000, WebErrorKind::Connection,
       kBody.substr(0, 151000), 1000},
      {"a file shorter than its kept part", "/range", kBody.substr(0, 10), 1000, WebErrorKind::File,
       kBody.substr(0, 10), 1000},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = (dir.path() / "target").string();
    std::error_code ec;
    // All rows share one path, so the file of the previous row has to go first.
    fs::remove(path, ec);
    if (!c.before.empty()) WriteFile(path, c.before);
    auto req = WebRequest::Get(server.url(c.path));
    // The range header and resumeFrom must name the same offset: the server skips that many bytes
    // and the file keeps that many.
    if (c.resumeFrom) req->SetRequestHeader("Range", "bytes=" + std::to_string(c.resumeFrom) + "-");
    WebFileTarget t;
    t.path = path;
    t.resumeFrom = c.resumeFrom;
    // The cap covers the whole file, kept part included, not just the bytes of this transfer.
    t.maxFileBytes = kBody.size();
    // Leaves the file in place after a failure, so its contents can be compared.
    t.removeOnError = false;
    req->SetDownloadFile(t);
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->errorKind(), c.kind) << req->error();
    std::string got = ReadFile(path);
    EXPECT_LE(got.size(), kBody.size());  // never past the cap
    if (c.kind == WebErrorKind::TooLarge) {
      EXPECT_EQ(got, kBody.substr(0, got.size()));
      EXPECT_GT(req->fileStart() + req->downloadedBytes(), kBody.size());  // what was offered is known
    } else {
      // Compared inside EXPECT_TRUE so that a mismatch prints a size and not 300,000 raw bytes.
      EXPECT_TRUE(got == c.after) << got.size() << " bytes";
    }
    EXPECT_EQ(req->fileOpened(), c.kind != WebErrorKind::File);
    if (req->fileOpened()) {
      EXPECT_EQ(req->fileLength(), got.size());
      // Tells where the body really began: the "/norange" row asks for 4000 but reports 0, because
      // the server sent everything.
      EXPECT_EQ(req->fileStart(), c.fileStart);
    }
    if (c.kind == WebErrorKind::None) {
      ASSERT_TRUE(req->hasFileCrc32());
      EXPECT_EQ(req->fileCrc32(), Crc(kBody));
    }
    EXPECT_EQ(BlocksPastEnd(path), 0);  // no reservation outlives the transfer
  }
}

TEST_F(WebFileTest, ACutTransferResumesToTheWholeFile) {
  TestHttpServer server(Serve);
  TempDir dir;
  std::string path = (dir.path() / "target").string();
  auto fetch = [&](const char* url, std::uint64_t from) {
    auto req = WebRequest::Get(server.url(url));
    req->SetRequestHeader("Range", "bytes=" + std::to_string(from) + "-");
    req->SetDownloadFile(WebFileTarget{path, from, kBody.size(), false});
    req->SendWebRequest();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
    // return the request.
    EXPECT_TRUE(RunUntil([&] { return req->IsDone(); }));
    return req;
  };
  auto cut = fetch("/cut", 0);
  EXPECT_EQ(cut->errorKind(), WebErrorKind::Connection);
  // Asserted, since the second request resumes at exactly this offset.
  ASSERT_EQ(fs::file_size(path), 150000u);
  auto rest = fetch("/range", 150000);
  EXPECT_EQ(rest->errorKind(), WebErrorKind::None) << rest->error();
  EXPECT_EQ(rest->fileStart(), 150000u);
  // Counts only what this transfer brought, not the part already on disk.
  EXPECT_EQ(rest->downloadedBytes(), kBody.size() - 150000);
  EXPECT_EQ(rest->fileCrc32(), Crc(kBody));  // kept part and new bytes together
  EXPECT_TRUE(ReadFile(path) == kBody);
}

TEST_F(WebFileTest, OnlyProgressAndTheOutcomeWaitForTheMainThread) {
  // 8 MiB, declared before the server because the handler reads it by reference until the server
  // is gone.
  const std::string big = Payload(8 << 20);
  TestHttpServer server([&](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = big;
    return r;
  });
  TempDir dir;
  std::string path = (dir.path() / "big").string();
  auto req = WebRequest::GetFile(server.url("/big"), path);
  req->SendWebRequest();
  // No frame runs: the whole body is written by the worker while the main thread waits.
  ASSERT_TRUE(engine::IoWait::WaitIdle(20000));
  EXPECT_TRUE(ReadFile(path) == big);
  // However many chunks arrived, the queue stays this short, so a long download can't flood the
  // main thread with posts.
  EXPECT_LE(engine::Engine::Get().pendingPosts(), 2u);  // one progress figure, one completion
  // The file is complete, but the request only reads as done once frames have run the waiting
  // completion.
  ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->downloadedBytes(), big.size());
  EXPECT_EQ(req->fileLength(), big.size());
  EXPECT_EQ(req->fileCrc32(), Crc(big));
}

// A server that streams a body far longer than any test waits for, a chunk every millisecond.
class EndlessServer {
 public:
  EndlessServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    // No port was set, so the system picked a free one at bind; it is read back here for url().
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, when the socket is listening and the port is known. It serves one connection
    // at a time.
    thread_ = std::thread([this] {
      while (!stop_) {
        int fd = ::accept(listen_, nullptr, nullptr);
        // Fails once the destructor shuts the listening socket down, which ends the thread.
        if (fd < 0) return;
        char buf[4096];
        (void)::recv(fd, buf, sizeof buf, 0);
        // Announces 1 GiB. At 16 KiB per millisecond at most, that takes over a minute.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
        std::string chunk(16384, 'e');
        // MSG_NOSIGNAL turns a connection closed by the client into a failed send; otherwise
        // SIGPIPE would end the test process.
        bool ok = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        while (ok && !stop_) {
          ok = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
      }
    });
  }
  ~EndlessServer() {
    // Set before the socket is shut down, so both loops see it, and the thread is joined last,
    // since destroying a joinable thread terminates the program.
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless"; }

 private:
  int listen_ = -1;
  int port_ = 0;
  // Atomic, because the destructor writes it while the server thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Linux lists each thread of the process under /proc/self/task, with its name in comm. Only the
// start is compared, as the content ends in a line break.
bool WorkerThreadRuns() {
  for (auto& e : fs::directory_iterator("/proc/self/task")) {
    std::string comm = ReadFile(e.path() / "comm");
    if (comm.rfind("emberlyn-web", 0) == 0) return true;
  }
  return false;
}

TEST_F(WebFileTest, NothingIsWrittenAfterACancelReturnsAndShutdownLeavesNoThread) {
  EndlessServer server;
  TempDir dir;
  struct Case {
    const char* what;
    // Takes the pointer by reference, so a case can drop the test's own hold on the request.
    std::function<void(std::shared_ptr<WebRequest>&)> cancel;
    bool doneAtOnce;  // the request reads as done once the cancel returned
  } cases[] = {
      {"Abort", [](std::shared_ptr<WebRequest>& r) { r->Abort(); }, true},
      {"Dispose", [](std::shared_ptr<WebRequest>& r) { r->Dispose(); }, true},
      {"dropping the request", [](std::shared_ptr<WebRequest>& r) { r.reset(); }, false},
      {"an engine reset (the app quitting)", [](std::shared_ptr<WebRequest>&) { engine::Engine::Reset(); }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = (dir.path() / "endless").string();
    auto req = WebRequest::Get(server.url());
    req->SetDownloadFile(path, false);
    req->SendWebRequest();
    // Waits until data is really flowing, so that the cancel interrupts a running write.
    ASSERT_TRUE(RunUntil([&] { return req->fileLength() > 100000; }));
    c.cancel(req);
    // Measured right after the cancel returned: from here on a single further write would change
    // the size.
    auto size = fs::file_size(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server goes on sending
    EXPECT_EQ(fs::file_size(path), size);
    // Also guards the access, since one of the other cases leaves req null.
    if (c.doneAtOnce) {
      EXPECT_TRUE(req->IsDone());
    }
    engine::Engine::Get().RunFrames(3);
  }
  // The worker outlives the cancelled requests. Seeing it here proves that the check after the
  // shutdown can tell the difference.
  EXPECT_TRUE(WorkerThreadRuns());
  engine::ShutdownWebRequests();
  EXPECT_FALSE(WorkerThreadRuns());
}

}  // namespace
