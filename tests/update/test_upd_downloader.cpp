// The downloader's queue, resume and texts, and the reachability monitor.
#include "tests/update/test_upd_support.h"

#include "update/NetworkMonitor.h"

namespace upd {
namespace {
using K = emberlyn::tools::ContentFault::Kind;

// Sizes in KB are cut to whole units while MB keep their fraction: 1536 gives "1.00KB" but 1572864
// gives "1.50MB". Speeds keep the fraction in KB too, so 1536 gives "1.50KB/s". MB is the largest
// unit, hence 5120.00MB.
TEST(UpdDisplayTexts, SizesAndSpeeds) {
  struct {
    int64_t size;
    const char* text;
  } sizes[] = {{0, "0.00B"},           {1023, "1023.00B"},  {1024, "1.00KB"},    {1536, "1.00KB"},
               {1048575, "1023.00KB"}, {1048576, "1.00MB"}, {1572864, "1.50MB"}, {5368709120, "5120.00MB"}};
  for (auto& c : sizes) EXPECT_EQ(vorn::Downloader::GetDisplaySize(c.size), c.text) << c.size;
  struct {
    float speed;
    const char* text;
  } speeds[] = {{0, "0.00B/s"}, {512, "512.00B/s"}, {1536, "1.50KB/s"}, {2048, "2.00KB/s"}, {3145728, "3.00MB/s"}};
  for (auto& c : speeds) EXPECT_EQ(vorn::Downloader::GetDisplaySpeed(c.speed), c.text) << c.speed;
}

class DownloaderTest : public DownloaderFixture {
 protected:
  // Publishes files on the host (loose, below AndroidRelease) and adds their downloads.
  void Add(const Files& files) {
    for (auto& [name, body] : files) {
      WriteFile(server_ / "AndroidRelease" / name, body);
      // Hash and length are taken from the same body that is served, so an undisturbed download
      // passes its final checks. A test that wants a resume must write the temporary before this
      // call, because its length is counted when the download is added.
      d_->AddDownload(host_->BaseUrl() + "AndroidRelease/" + name, name, dlc_ + name,
                      vorn::Utility::GetCRC32Hash(std::string_view(body)), static_cast<int64_t>(body.size()));
    }
  }
  bool AllIn(const Files& files) {
    // Existence is tested first so that a missing file gives false instead of being read.
    for (auto& [name, body] : files)
      if (!fs::exists(dlc_ + name) || ReadFile(dlc_ + name) != body) return false;
    return true;
  }
};

Files Five() {
  Files f;
  // A different seed per file gives different bytes and so different hashes, which keeps the five
  // temporaries apart.
  for (int i = 0; i < 5; ++i) f["f" + std::to_string(i)] = Bytes(i, 30000);
  return f;
}

TEST_F(DownloaderTest, WindowOfThreeSlidesAndFinishesOnce) {
  Files files = Five();
  Add(files);
  host_->AddFault("*", {K::RateLimit, 150000, -1});  // ~0.2 s per file
  d_->StartDownload();
  // One frame is enough to fill the window, and the rate limit keeps the first three files running
  // while they are counted.
  Frames(1);
  EXPECT_EQ(d_->runningCount(), 3);
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  // The extra frames would let a second finish callback show up.
  Frames(5);
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(AllIn(files));
  EXPECT_EQ(host_->PeakConcurrent(), 3);
  EXPECT_EQ(d_->position(), d_->size());
  for (auto& [name, body] : files) EXPECT_FALSE(fs::exists(Temp(body))) << name;
}

TEST_F(DownloaderTest, TemporaryFilesCountTowardsSizeAndResume) {
  Files files = {{"whole", Bytes(1, 5000)}, {"part", Bytes(2, 8000)}, {"none", Bytes(3, 3000)}};
  WriteFile(Temp(files["whole"]), files["whole"]);
  WriteFile(Temp(files["part"]), files["part"].substr(0, 3000));
  Add(files);
  EXPECT_EQ(d_->size(), 0 + 5000 + 3000);  // len minus what each temporary holds
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  EXPECT_TRUE(AllIn(files));
  EXPECT_TRUE(host_->RequestsFor("AndroidRelease/whole").empty());  // checked and moved without a request
  auto part = host_->RequestsFor("AndroidRelease/part");
  ASSERT_EQ(part.size(), 1u);
  // The request asks only for the bytes after the 3000 already on disk.
  EXPECT_EQ(part[0].range, "bytes=3000-");
  // A download from scratch also sends a range, starting at 0.
  EXPECT_EQ(host_->RequestsFor("AndroidRelease/none")[0].range, "bytes=0-");
}

TEST_F(DownloaderTest, ProgressNeverGoesBelowZero) {
  Files files = {{"part", Bytes(2, 80000)}};
  WriteFile(Temp(files["part"]), files["part"].substr(0, 60000));
  Add(files);
  // The missing 20000 bytes take about 0.1 s at this rate, which leaves time for progress reports
  // while the file is under way.
  host_->AddFault("*", {K::RateLimit, 200000, -1});
  std::vector<int64_t> seen;
  d_->sampleTime = 0;
  d_->onUpdate = [&](int64_t pos, int64_t size, float) { seen.push_back(pos); };
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  ASSERT_FALSE(seen.empty());
  for (int64_t p : seen) {
    EXPECT_GE(p, 0);
    // Progress counts only what was missing when the download was added: 80000 - 60000 = 20000.
    EXPECT_LE(p, 20000);
  }
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(DownloaderTest, StopKeepsBytesAndRestartRunsOnlyWhatIsMissing) {
  Files files = Five();
  Add(files);
  // f0 is practically unlimited, while f1 to f4 need 30000 / 60000 = 0.5 s each, so f0 ends while
  // f1 is still under way. The last number limits the slow rate to one request per file, and the
  // restart runs at full speed.
  host_->AddFault("AndroidRelease/f0", {K::RateLimit, 1000000000, -1});
  for (int i = 1; i < 5; ++i) host_->AddFault("AndroidRelease/f" + std::to_string(i), {K::RateLimit, 60000, 1});
  d_->StartDownload();
  // Downloads keep the order of adding, so index 1 is f1. Waiting for more than 5000 bytes
  // guarantees a partial file to resume.
  ASSERT_TRUE(RunUntil([&] { return d_->finishedCount() >= 1 && d_->downloads()[1]->position > 5000; }));
  d_->Stop();
  EXPECT_FALSE(d_->started());
  EXPECT_EQ(d_->runningCount(), 0);
  EXPECT_TRUE(fs::exists(Temp(files["f1"])));  // kept for the resume
  d_->Restart();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  Frames(5);
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(AllIn(files));
  EXPECT_EQ(host_->RequestsFor("AndroidRelease/f0").size(), 1u);  // finished before the stop: not again
  ASSERT_TRUE(RunUntil([&] { return host_->RequestsFor("AndroidRelease/f1").size() == 2; }, 5000));
  auto f1 = host_->RequestsFor("AndroidRelease/f1");
  // Of the two requests for f1, one started at 0 and exactly one resumed further in. Counting them
  // avoids relying on the order of the log.
  EXPECT_EQ(std::count_if(f1.begin(), f1.end(), [](auto& r) { return r.range != "bytes=0-"; }), 1);
}

TEST_F(DownloaderTest, StartingTwiceBeforeAFrameLosesNoDownload) {
  Files files = Five();
  Add(files);
  d_->StartDownload();
  d_->StartDownload();  // e.g. a second confirm of the carrier prompt
  // A download lost by the second start would keep the finish from coming, and this wait would
  // time out.
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }, 10000));
  Frames(3);
  EXPECT_EQ(finished_, 1);
  EXPECT_TRUE(AllIn(files));
  for (auto& [name, body] : files) EXPECT_EQ(host_->RequestsFor("AndroidRelease/" + name).size(), 1u) << name;
}

// The checks at the end of a download, on temporary files alone (no request is made for them).
TEST_F(DownloaderTest, ChecksOfTheTemporaryFile) {
  const std::string body = Bytes(8, 4000);
  const std::string hash = vorn::Utility::GetCRC32Hash(std::string_view(body));
  struct Case {
    const char* what;
    const char* temp;  // "whole", "longer", "wrong", "none"
    bool start;        // Start() (else Complete(false) on a download that never ran)
    std::string error;
    bool placed;
    bool tempKept;
  } cases[] = {
      {"whole file, never started", "whole", false, "", true, false},
      {"whole file", "whole", true, "", true, false},
      {"longer than its length", "longer", true, "下载文件哈希异常:" + hash, false, false},
      {"same length, other bytes", "wrong", true, "下载文件哈希异常:" + hash, false, false},
      {"no temporary file", "none", false, "文件不存在", false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target = dlc_ + "checked";
    std::error_code ec;
    // The target placed by an earlier case must go, or a case that expects no placement would find
    // it.
    fs::remove(target, ec);
    fs::remove(Temp(body), ec);
    std::string t = c.temp;
    if (t == "whole") WriteFile(Temp(body), body);
    if (t == "longer") WriteFile(Temp(body), body + "x");
    // With the length equal, only the hash can tell these bytes from the right ones.
    if (t == "wrong") WriteFile(Temp(body), Bytes(9, body.size()));
    auto d = std::make_shared<vorn::Download>();
    d->url = host_->BaseUrl() + "AndroidRelease/checked";
    d->savePath = target;
    d->hash = hash;
    d->len = static_cast<int64_t>(body.size());
    // Start() has to drop this old text, since the "whole file" case expects an empty error. In
    // the "none" case it stays set, to show that Complete replaces it.
    d->error = "earlier error";
    int completed = 0;
    d->completed = [&](vorn::Download&) { ++completed; };
    if (c.start) {
      d->Start();
    } else {
      if (t != "none") d->error.clear();
      d->position = d->TempLength();  // as the downloader sets it when the download is added
      d->Complete(false);
    }
    EXPECT_EQ(d->error, c.error);
    EXPECT_EQ(completed, c.placed ? 1 : 0);
    EXPECT_EQ(fs::exists(target) && ReadFile(target) == body, c.placed);
    EXPECT_EQ(fs::exists(Temp(body)), c.tempKept);
  }
  EXPECT_TRUE(host_->RequestsFor("AndroidRelease/checked").empty());
}

TEST_F(DownloaderTest, DownloadsOfTheSameTemporaryNeverRunTogether) {
  std::string body = Bytes(9, 40000);
  Files files = {{"one", body}, {"two", body}};  // same hash: same temporary name
  Add(files);
  // Each file takes about 0.1 s, long enough for an overlap to show in the peak, although the
  // window would allow both at once.
  host_->AddFault("*", {K::RateLimit, 400000, -1});
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  EXPECT_TRUE(AllIn(files));
  EXPECT_EQ(host_->PeakConcurrent(), 1);
}

TEST_F(DownloaderTest, FailureIsRetriedThenReportedWithItsText) {
  Files files = {{"bad", Bytes(5, 10000)}, {"good", Bytes(6, 10000)}};
  Add(files);
  host_->AddFault("AndroidRelease/bad", {K::NotFound, 0, -1});
  d_->StartDownload();
  // Waits for both outcomes, so the checks below don't depend on which file ends first.
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty() && d_->finishedCount() == 1; }));
  Frames(3);
  // One failed download holds back the finish callback, even though the other file is complete.
  EXPECT_EQ(finished_, 0);
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("404"), std::string::npos);
  // The first attempt plus one request per retry. The fault has no end (-1), so each of them gets
  // the 404.
  EXPECT_EQ(host_->RequestsFor("AndroidRelease/bad").size(), 1u + d_->retryLimit);
  EXPECT_FALSE(fs::exists(Temp(files["bad"])) && fs::file_size(Temp(files["bad"])) > 0);  // no error page kept

  // The fault would hit the new attempt as well if it stayed.
  host_->ClearFaults();
  d_->RetryFailed();
  ASSERT_TRUE(RunUntil([&] { return finished_ > 0; }));
  EXPECT_TRUE(AllIn(files));
  EXPECT_EQ(host_->RequestsFor("AndroidRelease/good").size(), 1u);
}

TEST_F(DownloaderTest, RequestThatFailsWithoutCallbacksIsStillFinished) {
  Files files = {{"x", Bytes(7, 1000)}};
  d_->AddDownload("http://127.0.0.1:1/AndroidRelease/x", "x", dlc_ + "x",
                  vorn::Utility::GetCRC32Hash(std::string_view(files["x"])), 1000);  // nothing listens there
  // Without retries the first refused connection is reported at once.
  d_->retryLimit = 0;
  d_->StartDownload();
  ASSERT_TRUE(RunUntil([&] { return !failures_.empty(); }));
  EXPECT_EQ(d_->runningCount(), 0);
  EXPECT_EQ(d_->failedCount(), 1);
}

class MonitorListener : public vorn::INetworkMonitorListener {
 public:
  std::vector<engine::NetworkReachability> seen;
  void OnReachablityChanged(engine::NetworkReachability r) override { seen.push_back(r); }
};

TEST_F(UpdateFixture, ReachabilityChangesAreReportedAtMostEveryHalfSecond) {
  using R = engine::NetworkReachability;
  MonitorListener l;
  auto* m = engine::GameObject::Create("Monitor")->AddComponent<vorn::NetworkMonitor>();
  m->listener = &l;
  Frames(1);  // starts with the current value
  engine::Application::SetInternetReachability(R::ReachableViaCarrierDataNetwork);
  Frames(10);
  engine::Application::SetInternetReachability(R::NotReachable);
  Frames(10);
  // The 21 frames so far stay under half a second, and the 12 that follow pass it. The carrier
  // value was replaced before the poll, so only NotReachable is reported.
  EXPECT_TRUE(l.seen.empty());  // not yet half a second
  Frames(12);
  EXPECT_EQ(l.seen, (std::vector<R>{R::NotReachable}));
  engine::Application::SetInternetReachability(R::ReachableViaLocalAreaNetwork);
  Frames(10);
  engine::Application::SetInternetReachability(R::NotReachable);  // back before the next poll
  Frames(40);
  // The poll compares with the last reported value, so a change that was undone in between leaves
  // no trace.
  EXPECT_EQ(l.seen.size(), 1u);
  m->Stop();
  engine::Application::SetInternetReachability(R::ReachableViaLocalAreaNetwork);
  // More frames than the first report needed, so a monitor still polling would have reported the
  // new value.
  Frames(40);
  EXPECT_EQ(l.seen.size(), 1u);
}

}  // namespace
}  // namespace upd
