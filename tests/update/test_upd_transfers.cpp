// The downloader on the web worker's file transfers: completions in any order, bodies longer than
// the record, rotten bytes, and stopping or quitting with transfers in flight.
#include "tests/update/test_upd_support.h"

#include <sys/stat.h>

#include "engine/web/WebRequest.h"

namespace upd {
namespace {
using K = emberlyn::tools::ContentFault::Kind;

class TransferTest : public DownloaderFixture {
 protected:
  // Publishes name with body on the host and adds its download declaring len bytes and body's hash.
  void Add(const std::string& name, const std::string& body, const std::string& served = {}, int64_t len = -1) {
    WriteFile(server_ / "AndroidRelease" / name, served.empty() ? body : served);
    d_->AddDownload(host_->BaseUrl() + "AndroidRelease/" + name, name, dlc_ + name,
                    vorn::Utility::GetCRC32Hash(std::string_view(body)),
                    len < 0 ? static_cast<int64_t>(body.size()) : len);
  }
  int64_t SizeOf(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(n);
  }
  // The names in the order their "Complete Download" lines were logged.
  std::vector<std::string> CompletionOrder() {
    std::vector<std::string> out;
    for (auto& l : log_.lines()) {
      auto at = l.find("Complete Download：");
      if (at != std::string::npos) out.push_back(l.substr(l.rfind('/') + 1));
    }
    return out;
  }
};

TEST_F(TransferTest, TransfersFinishingInAnyOrderAllLandAndTheWindowSlides) {
  // Rates that make the first three files finish in the given order; two more wait in the queue.
  const int64_t rate[] = {1500000, 400000, 150000};  // fast, middle, slow (bytes per second)
  struct Case {
    const char* what;
    int speed[3];  // index into rate for f0, f1, f2
    std::vector<std::string> first;
  } cases[] = {
      {"in list order", {0, 1, 2}, {"f0", "f1", "f2"}},
      {"in reverse order", {2, 1, 0}, {"f2", "f1", "f0"}},
      {"the middle one first", {1, 0, 2}, {"f1", "f0", "f2"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    d_->Clear();
    fs::remove_all(dlc_);
    fs::create_directories(dlc_);
    host_->ClearFaults();
    host_->ResetStats();
    log_.Clear();
    finished_ = 0;
    Files files;
    for (int i = 0; i < 5; ++i) files["f" + std::to_string(i)] = Bytes(40 + i, 60000);
    for (auto& [name, body] : files) Add(name, body);
    for (int i = 0; i < 3; ++i)
      host_->AddFault("AndroidRelease/f" + std::to_string(i), {K::RateLimit, rate[c.speed[i]], -1});
    d_->StartDownload();
    ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
    Frames(3);
    EXPECT_EQ(finished_, 1);
    auto order = CompletionOrder();
    ASSERT_EQ(order.size(), 5u);
    order.erase(std::remove_if(order.begin(), order.end(), [](auto& n) { return n == "f3" || n == "f4"; }),
                order.end());
    EXPECT_EQ(order, c.first);
    EXPECT_LE(host_->PeakConcurrent(), 3);
    for (auto& [name, body] : files) {
      EXPECT_TRUE(ReadFile(dlc_ + name) == body) << name;
      EXPECT_EQ(Requests(name).size(), 1u) << name;
      EXPECT_FALSE(fs::exists(Temp(body))) << name;
    }
    EXPECT_EQ(d_->position(), d_->size());
    EXPECT_EQ(log_.Count("OnFinished:5, 5,"), 1u);
  }
}

// The host serves more bytes than the record declares: the temporary file never grows past the
// declared length, the download fails with the length text, is retried and then reported.
TEST_F(TransferTest, ABodyLongerThanDeclaredIsCutAtTheRecordsLength) {
  const std::string body = Bytes(60, 50000);
  const std::string served = body + Bytes(61, 5000);  // a resumed tail of it still fits the body cap
  struct Case {
    const char* what;
    size_t kept;        // bytes of the temporary file before the download
    const char* error;  // start of the reported error
  } cases[] = {
      {"fresh: the announced length is refused before any byte", 0, "Response too large"},
      {"resumed: the tail passes the cap while it is written", 10000, "下载文件长度异常:"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    d_->Clear();
    fs::remove_all(dlc_);
    fs::create_directories(dlc_);
    failures_.clear();
    host_->ResetStats();
    if (c.kept) WriteFile(Temp(body), body.substr(0, c.kept));
    Add("long", body, served);
    std::vector<int64_t> sizes;
    d_->onUpdate = [&](int64_t, int64_t, float) { sizes.push_back(SizeOf(Temp(body))); };
    d_->sampleTime = 0;
    d_->StartDownload();
    ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }));
    ASSERT_EQ(failures_[0].rfind(c.error, 0), 0u) << failures_[0];
    if (c.kept) {
      EXPECT_GT(std::stoll(failures_[0].substr(std::string(c.error).size())), 50000);
    }
    EXPECT_EQ(Requests("long").size(), 1u + d_->retryLimit);
    EXPECT_FALSE(fs::exists(dlc_ + "long"));
    for (int64_t n : sizes) EXPECT_LE(n, 50000);
    EXPECT_LE(SizeOf(Temp(body)), 50000);
    EXPECT_EQ(finished_, 0);
  }
}

TEST_F(TransferTest, RottenBytesFailTheHashCheckAndAreNotKept) {
  const std::string body = Bytes(70, 90000);
  Add("rot", body);
  host_->AddFault("AndroidRelease/rot", {K::FlipByte, 70000, -1});
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0], "下载文件哈希异常:" + vorn::Utility::GetCRC32Hash(std::string_view(body)));
  EXPECT_FALSE(fs::exists(Temp(body)));  // wrong bytes are not resumed
  EXPECT_FALSE(fs::exists(dlc_ + "rot"));
  auto reqs = Requests("rot");
  ASSERT_EQ(reqs.size(), 1u + d_->retryLimit);
  for (auto& r : reqs) EXPECT_EQ(r.range, "bytes=0-");  // every try starts over

  host_->ClearFaults();
  d_->RetryFailed();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  EXPECT_TRUE(ReadFile(dlc_ + "rot") == body);
}

TEST_F(TransferTest, ATemporaryFileThatCannotBeOpenedIsReportedWithoutARequest) {
  WriteFile(dlc_ + "blocked", "a file where the folder should be");
  const std::string body = Bytes(75, 1000);
  WriteFile(server_ / "AndroidRelease" / "x", body);
  d_->AddDownload(host_->BaseUrl() + "AndroidRelease/x", "blocked/x", dlc_ + "blocked/x",
                  vorn::Utility::GetCRC32Hash(std::string_view(body)), 1000);
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(failures_[0], "cannot open " + d_->downloads()[0]->tempPath());
  EXPECT_TRUE(Requests("x").empty());
  EXPECT_EQ(d_->failedCount(), 1);
}

// Stopping the downloader (focus lost) or quitting the app with three transfers in flight: once the
// call returned nothing more is written to the temporary files; the next start resumes from them.
TEST_F(TransferTest, StopOrQuitWithTransfersInFlightWritesNothingAfterwards) {
  struct Case {
    const char* what;
    std::function<void(vorn::Downloader*)> cancel;
  } cases[] = {
      {"Stop", [](vorn::Downloader* d) { d->Stop(); }},
      {"the app quitting", [](vorn::Downloader*) { engine::Engine::Get().Quit(); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine::Reset();
    d_ = engine::GameObject::Create("Downloads")->AddComponent<vorn::Downloader>();
    d_->onFinished = [this] { ++finished_; };
    finished_ = 0;
    fs::remove_all(dlc_);
    fs::create_directories(dlc_);
    host_->ClearFaults();
    host_->ResetStats();
    Files files;
    for (int i = 0; i < 3; ++i) files["s" + std::to_string(i)] = Bytes(80 + i, 400000);
    for (auto& [name, body] : files) Add(name, body);
    host_->AddFault("*", {K::RateLimit, 400000, -1});
    d_->StartDownload();
    ASSERT_TRUE(RunUntil([&] {
      for (auto& [name, body] : files)
        if (SizeOf(Temp(body)) < 20000) return false;
      return true;
    }));
    c.cancel(d_);
    EXPECT_EQ(d_->runningCount(), 0);
    std::vector<int64_t> at;
    for (auto& [name, body] : files) at.push_back(SizeOf(Temp(body)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the host goes on sending
    size_t k = 0;
    for (auto& [name, body] : files) EXPECT_EQ(SizeOf(Temp(body)), at[k++]) << name;
    for (int64_t n : at) EXPECT_LT(n, 400000);
  }
  // The partial files resume: each asks only for its missing tail.
  engine::Engine::Reset();
  host_->ClearFaults();
  host_->ResetStats();
  d_ = engine::GameObject::Create("Downloads")->AddComponent<vorn::Downloader>();
  d_->onFinished = [this] { ++finished_; };
  finished_ = 0;
  Files files;
  for (int i = 0; i < 3; ++i) files["s" + std::to_string(i)] = Bytes(80 + i, 400000);
  for (auto& [name, body] : files)
    d_->AddDownload(host_->BaseUrl() + "AndroidRelease/" + name, name, dlc_ + name,
                    vorn::Utility::GetCRC32Hash(std::string_view(body)), 400000);
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  for (auto& [name, body] : files) {
    EXPECT_TRUE(ReadFile(dlc_ + name) == body) << name;
    ASSERT_EQ(Requests(name).size(), 1u);
    EXPECT_NE(Requests(name)[0].range, "bytes=0-") << name;
  }
  engine::ShutdownWebRequests();  // no worker thread is left behind
}

}  // namespace
}  // namespace upd
