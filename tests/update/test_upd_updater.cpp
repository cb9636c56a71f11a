// The updater end to end against the loopback content host.
#include <sys/stat.h>

#include "tests/update/test_upd_support.h"

#include "engine/ui/EventSystem.h"
#include "tools/Packer.h"

namespace upd {
namespace {
using emberlyn::Events;
using K = emberlyn::tools::ContentFault::Kind;

// The tests call this again to get the expected content, so Bytes has to return the same bytes for
// the same arguments. The names cover a subfolder, a space, non-ASCII letters and a number sign,
// and the bodies add up to 105000 bytes.
Files V1() {
  return {
      {"a.content", Bytes(1, 40000)},      {"b.content", Bytes(2, 30000)},
      {"c.content", Bytes(3, 20000)},      {"lua.content", Bytes(4, 5000)},
      {"ui/menu.content", Bytes(5, 7000)}, {"ui/主 菜单#1.content", Bytes(6, 3000)}};  // percent-encoded in the address
}

// A second Boot() within a test plays another start of the app on the folder the first one filled;
// that is how the tests get from an installed version to an update.
class UpdaterTest : public UpdateFixture {};

TEST_F(UpdaterTest, FirstInstallFetchesTheWholeContainer) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  EXPECT_EQ(ReadFile(dlc_ + "ver"), ReadFile(server_ / "AndroidRelease/ver"));
  auto res = Requests("res");
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].range, "bytes=0-");
  EXPECT_TRUE(Requests("a.content").empty());  // only the container, and it is not repacked
  EXPECT_TRUE(Leftovers().empty());
  // UpdateSuccess is queued before StartApp, once each.
  auto s = std::find(events_.begin(), events_.end(), Events::UpdateSuccess);
  auto a = std::find(events_.begin(), events_.end(), Events::StartApp);
  ASSERT_NE(s, events_.end());
  // Were StartApp missing, its iterator would be the end and this comparison would still hold; the
  // count of one below rules that out.
  EXPECT_LT(s, a);
  EXPECT_EQ(Count(Events::StartApp), 1u);
  EXPECT_FALSE(Has(Events::UpdateFail));
  // The boot screen's texts in order.
  auto lines = log_.lines();
  // Finds the first line with the text, or the end when there is none. The end compares greater
  // than every line, so a missing middle text fails the order check against the last one.
  auto pos = [&](const std::string& t) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(t) != std::string::npos; });
  };
  auto checking = pos("[BootScreen] text: 正在获取版本信息...");
  auto prepared = pos("[BootScreen] text: 正在检查版本信息...");
  auto done = pos("[BootScreen] text: 更新完成");
  ASSERT_NE(checking, lines.end());
  ASSERT_NE(done, lines.end());
  EXPECT_LT(checking, prepared);
  EXPECT_LT(prepared, done);
  EXPECT_TRUE(log_.Contains("[BootScreen] progress: 100%"));
  EXPECT_TRUE(log_.Contains("Msg:更新完成"));
  EXPECT_EQ(vorn::Versions::disk().files().size(), V1().size());  // the container is loaded at the end
}

TEST_F(UpdaterTest, DownloadProgressText) {
  Publish(1, V1());
  // The limit stretches the transfer: 105000 bytes of bodies at 400000 bytes a second last about a
  // quarter of a second, enough for several samples 0.05 s apart.
  host_->AddFault("*", {K::RateLimit, 400000, -1});
  // Boot(false) leaves Init to the test, so the sample time can be set before any download starts.
  vorn::Updater* u = Boot(false);
  u->gameObject()->GetComponent<vorn::Downloader>()->sampleTime = 0.05f;
  u->Init();
  ASSERT_TRUE(RunUntilFinished());
  std::string total =
      vorn::Downloader::GetDisplaySize(static_cast<int64_t>(fs::file_size(server_ / "AndroidRelease/res")));
  std::vector<std::string> texts;
  for (auto& l : log_.lines())
    if (l.find("[BootScreen] text: 下载中...") != std::string::npos) texts.push_back(l);
  ASSERT_FALSE(texts.empty());
  // Every progress line must name the full size of the container after the slash and end in a
  // speed, whichever moment it was sampled at.
  for (auto& t : texts) {
    EXPECT_NE(t.find("/" + total + ", 速度："), std::string::npos) << t;
    EXPECT_TRUE(t.ends_with("B/s")) << t;
  }
}

TEST_F(UpdaterTest, InstallsWhatThePackerPublishes) {
  // Runs the packing tool's own output through the updater, so a change to the format on just one
  // of the two sides shows up here.
  auto packed = emberlyn::tools::PackContent(std::string(EMBERLYN_SOURCE_DIR) + "/demo", server_.string(), 3);
  ASSERT_TRUE(packed.ok) << packed.error;
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(ReadFile(dlc_ + "res"), ReadFile(server_ / "AndroidRelease/res"));
  EXPECT_EQ(vorn::Versions::disk().files().size(), packed.bundles.size());
  EXPECT_TRUE(log_.Contains("[BootScreen] text: 更新完成"));
}

TEST_F(UpdaterTest, IncrementalUpdateFetchesOnlyTheChangedFilesAndRepacks) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // The first install requested the container, so its requests are dropped; otherwise the check
  // below that res was not fetched again would fail.
  host_->ResetStats();
  events_.clear();

  Files v2 = V1();
  v2["b.content"] = Bytes(20, 31000);
  v2["ui/menu.content"] = Bytes(50, 6000);
  v2["ui/主 菜单#1.content"] = Bytes(60, 3100);
  v2.erase("c.content");  // dropped by the new list
  Publish(2, v2);
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // Comparing the whole set covers three things at once: new bytes for the changed files, old
  // bytes for the untouched ones, and no c.content any more.
  EXPECT_EQ(Installed(), v2);
  EXPECT_EQ(Requests("b.content").size(), 1u);
  EXPECT_EQ(Requests("ui/menu.content").size(), 1u);
  EXPECT_EQ(Requests("ui/主 菜单#1.content").size(), 1u);
  for (const char* same : {"res", "a.content", "lua.content", "c.content"}) EXPECT_TRUE(Requests(same).empty()) << same;
  EXPECT_TRUE(Leftovers().empty());  // loose downloads went into the container, no res.new
  EXPECT_TRUE(log_.Contains("Msg:更新本地版本信息"));

  // Nothing changed: no download at all, straight to the end.
  host_->ResetStats();
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(host_->Requests().size(), 1u);  // the list only
  EXPECT_EQ(Installed(), v2);
}

TEST_F(UpdaterTest, ResumesAfterADroppedTransfer) {
  Files v1 = V1();
  Publish(1, v1);
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  Files v2 = v1;
  v2["a.content"] = Bytes(10, 300000);
  Publish(2, v2);
  host_->AddFault("AndroidRelease/a.content", {K::Drop, 120000, 1});
  // Clears the request log but leaves the fault in place: the drop added just above still has to
  // hit the coming run.
  host_->ResetStats();
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), v2);
  auto reqs = Requests("a.content");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].range, "bytes=0-");
  EXPECT_EQ(reqs[1].range, "bytes=120000-");  // the kept prefix is not fetched again
  // Of 300000 bytes the first try left 120000 in the temporary file, so the second sends the
  // remaining 180000.
  EXPECT_EQ(reqs[1].bytesSent, 300000 - 120000);
  EXPECT_FALSE(Has(Events::DownLoadFail));  // an automatic retry, no prompt
}

// Every fault mode, once on a changed file, converges without a prompt.
struct FaultCase {
  const char* name;
  // The kind, a number whose meaning depends on the kind (a byte offset for Drop, bytes per second
  // for RateLimit), and how many requests are hit; -1 hits them all until the faults are cleared.
  emberlyn::tools::ContentFault fault;
  bool partialTemp;  // start with part of the file already in its temporary
};

// Tests with parameters need a fixture class of their own, since one suite cannot mix TEST_F and
// TEST_P.
class UpdaterFaultTest : public UpdateFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdaterFaultTest, ConvergesAfterAOneOffFault) {
  const FaultCase& c = GetParam();
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  Files v2 = V1();
  v2["a.content"] = Bytes(77, 200000);
  Publish(2, v2);
  // The temporary file is named after the hash of the finished body, so 5000 correct bytes under
  // that name look like an earlier interrupted try. The ignored range needs this: from byte zero,
  // a full answer would be the right one anyway.
  if (c.partialTemp) {
    std::string hash = vorn::Utility::GetCRC32Hash(std::string_view(v2["a.content"]));
    WriteFile(fs::path(dlc_) / hash, v2["a.content"].substr(0, 5000));
  }
  host_->AddFault("AndroidRelease/a.content", c.fault);
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntilFinished()) << c.name;
  EXPECT_EQ(Installed(), v2);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Has(Events::DownLoadFail));
}

// Every offset lies inside the 200000-byte body, so each fault really strikes. The rate limit is
// the one row that stays on for all requests; at 2000000 bytes per second it adds about 0.1 s.
INSTANTIATE_TEST_SUITE_P(Faults, UpdaterFaultTest,
                         ::testing::Values(FaultCase{"drop", {K::Drop, 1000, 1}, false},
                                           FaultCase{"longer length", {K::BadLength, 100, 1}, false},
                                           FaultCase{"shorter length", {K::BadLength, -100, 1}, false},
                                           FaultCase{"flipped byte", {K::FlipByte, 150000, 1}, false},
                                           FaultCase{"range ignored", {K::IgnoreRange, 0, 1}, true},
                                           FaultCase{"not found", {K::NotFound, 0, 1}, false},
                                           FaultCase{"server error", {K::ServerError, 0, 1}, false},
                                           FaultCase{"slow headers", {K::Delay, 100, 1}, false},
                                           FaultCase{"rate limit", {K::RateLimit, 2000000, -1}, true}),
                         [](const ::testing::TestParamInfo<FaultCase>& i) {
                           std::string n = i.param.name;
                           // Test names may hold only letters, digits and underscores, so "longer
                           // length" becomes "longer_length". The cast is needed because isalnum
                           // is undefined for negative char values.
                           for (auto& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST_F(UpdaterTest, PersistentFaultIsReportedAndTheRetryButtonRestartsIt) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  Files v2 = V1();
  v2["a.content"] = Bytes(78, 50000);
  v2["b.content"] = Bytes(79, 50000);
  Publish(2, v2);
  // A count of -1 spoils every try, the automatic retries included. The other changed file arrives
  // intact, which must not be enough for the update to succeed.
  host_->AddFault("AndroidRelease/a.content", {K::FlipByte, 10, -1});
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::DownLoadFail); }));
  // Lets a few more frames pass, so an UpdateSuccess that came late would still be caught by the
  // next check.
  Frames(5);
  EXPECT_FALSE(Has(Events::UpdateSuccess));
  // The log was not reset after the first install, but that run fetched only the container, so all
  // three requests belong to this one.
  EXPECT_EQ(Requests("a.content").size(), 3u);  // the first try and two automatic retries
  EXPECT_TRUE(log_.Contains("[BootScreen] download error: 下载文件哈希异常:"));
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt: 下载过程中出现错误,点击确定重新下载,点击取消退出游戏"));
  ASSERT_TRUE(view_->tipBox() && view_->tipBox()->shown());

  // The fault has to go before the click, because confirming restarts the failed download and it
  // would fail again.
  host_->ClearFaults();
  engine::EventSystem::GetOrCreate()->ClickObject(view_->tipBox()->ConfirmBtn.get());
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), v2);
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt answered: confirm"));
}

TEST_F(UpdaterTest, AtMostThreeTransfersAtOnce) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  Files v2;
  // None of these names occurs in the first version, so all eight have to be downloaded and the
  // queue is longer than the limit of three.
  for (int i = 0; i < 8; ++i) v2["f" + std::to_string(i) + ".content"] = Bytes(100 + i, 20000);
  Publish(2, v2);
  host_->AddFault("*", {K::RateLimit, 200000, -1});  // ~0.1 s per file, so transfers overlap
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), v2);
  EXPECT_LE(host_->PeakConcurrent(), 3);
  // The lower bound gives the upper one its meaning: had the transfers run one after another, a
  // peak of one would also satisfy the limit.
  EXPECT_GE(host_->PeakConcurrent(), 2);
}

TEST_F(UpdaterTest, CarrierNetworkAsksFirstAndAClickOnConfirmStartsTheDownloads) {
  Publish(1, V1());
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::RetryNotInWifi); }));
  // Nobody answers the prompt during these frames, so a download that did not wait for consent
  // would show up as a request.
  Frames(20);
  EXPECT_TRUE(Requests("res").empty());
  // On a first install the whole container is fetched, so its size on the host is the amount the
  // prompt must announce.
  std::string size =
      vorn::Downloader::GetDisplaySize(static_cast<int64_t>(fs::file_size(server_ / "AndroidRelease/res")));
  std::string tip = "将使用移动网络进行内容更新，总计需要下载 " + size + " 内容";
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt: " + tip));
  ASSERT_NE(view_->tipBox(), nullptr);
  EXPECT_EQ(view_->tipBox()->TipText->text(), tip);

  engine::EventSystem::GetOrCreate()->ClickObject(view_->tipBox()->ConfirmBtn.get());
  // No frame runs between the click and this check: the box closes within the click itself.
  EXPECT_FALSE(view_->tipBox()->shown());
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
}

TEST_F(UpdaterTest, UnreachableListAsksToRetry) {
  Publish(1, V1());
  host_->AddFault("AndroidRelease/ver", {K::NotFound, 0, -1});
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::UpdateFail); }));
  EXPECT_TRUE(log_.Contains("获取服务器版本失败："));
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt: 点击确定重新尝试更新,点击取消退出游戏"));
  EXPECT_TRUE(log_.Contains("[BootScreen] text: 游戏更新失败,请检查网络正常后,点击确定重新下载"));
  EXPECT_FALSE(fs::exists(dlc_ + "ver"));  // an error page never becomes the list
  // The step stays where the failure happened, at fetching the list, and the retry below has to
  // get going again from there.
  EXPECT_EQ(updater_->step(), vorn::Updater::Step::Versions);

  host_->ClearFaults();
  // On this prompt confirm triggers RetryUpdate. The fault is cleared first, since it would
  // otherwise refuse the list again.
  engine::EventSystem::GetOrCreate()->ClickObject(view_->tipBox()->ConfirmBtn.get());
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_TRUE(Has(Events::ResumeUpdate));
  EXPECT_EQ(Installed(), V1());
}

TEST_F(UpdaterTest, NoNetworkThenTheNetworkComesBack) {
  Publish(1, V1());
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::NetNotConnect); }));
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt: 无法连接网络,点击确定重试,点击取消退出游戏"));
  // While offline the updater does not even try: the prompt comes from the reachability state, not
  // from a failed request.
  EXPECT_TRUE(host_->Requests().empty());
  // The monitor notices the change within half a second and the update goes on by itself.
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt closed"));  // ResumeUpdate hid the box
}

TEST_F(UpdaterTest, FocusLossStopsAndFocusGainResumesFromThePartialFile) {
  Publish(1, V1());
  // A count of 1 slows just the first transfer, leaving time to interrupt it; the resumed one runs
  // at full speed.
  host_->AddFault("AndroidRelease/res", {K::RateLimit, 400000, 1});  // the first transfer is slow
  Boot();
  // The step is tested first because the list of downloads may be empty before it. Waiting for
  // more than 20000 bytes makes sure that there is a partial file to resume from.
  ASSERT_TRUE(RunUntil([&] {
    return updater_->step() == vorn::Updater::Step::Download &&
           updater_->downloader()->downloads()[0]->position > 20000;
  }));
  engine::Engine::Get().SendApplicationFocus(false);
  Frames(2);
  EXPECT_EQ(updater_->downloader()->runningCount(), 0);
  engine::Engine::Get().SendApplicationFocus(true);
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  // The stopped transfer is logged once the host notices the closed connection.
  ASSERT_TRUE(RunUntil([&] { return Requests("res").size() == 2; }, 5000));
  auto reqs = Requests("res");
  // Exactly one of the two requests may start at byte zero. They are counted instead of read by
  // index, because the stopped transfer can be logged after the one that resumed it.
  EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(), [](auto& r) { return r.range == "bytes=0-"; }), 1);
  EXPECT_TRUE(Has(Events::ResumeUpdate));
}

TEST_F(UpdaterTest, RestartWhileTheListIsFetchedStartsOverWithoutDoubleDownloads) {
  Publish(1, V1());
  // The delay applies to the first list request alone and holds it open while the restart comes
  // in; the second request is answered normally.
  host_->AddFault("AndroidRelease/ver", {K::Delay, 300, 1});
  Boot();
  ASSERT_TRUE(RunUntil([&] { return updater_->step() == vorn::Updater::Step::Versions; }));
  Frames(3);
  engine::Engine::Get().SendApplicationFocus(true);  // back from the background mid-request
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  // Two answers to the list may now arrive. One container request and one StartApp prove that just
  // a single run carried on to the end.
  EXPECT_EQ(Requests("res").size(), 1u);
  EXPECT_EQ(Count(Events::StartApp), 1u);
}

TEST_F(UpdaterTest, DamagedInstalledContainerIsFetchedAgainWhole) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  std::string res = ReadFile(dlc_ + "res");
  // The installed list stays intact and equals the server's, so comparing versions alone would
  // find nothing to do; the damage shows only in the container itself.
  WriteFile(dlc_ + "res", res.substr(0, res.size() / 2));  // truncated
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  EXPECT_EQ(Requests("res").size(), 1u);
}

TEST_F(UpdaterTest, PackagedContainerIsCopiedAndOnlyDifferencesDownloaded) {
  PackageContent(1, V1());
  Files v2 = V1();
  v2["c.content"] = Bytes(30, 9000);
  Publish(2, v2);
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), v2);
  EXPECT_TRUE(Requests("res").empty());
  EXPECT_EQ(Requests("c.content").size(), 1u);
  EXPECT_TRUE(Requests("a.content").empty());
  // V1 is the version of the installed list, -1 when there is none, and V2 that of the package.
  // The package is newer here, so its container is copied.
  EXPECT_TRUE(log_.Contains("V1:-1,V2:1"));
  EXPECT_TRUE(log_.Contains("UpdateCopy:res"));

  // A file put back to its packaged bytes after the repack is still fetched: the installed
  // container, not the package, decides.
  Publish(3, V1());
  // The copied container has made every request of the first run unnecessary except c.content, so
  // its count must start again from zero for the check below.
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_TRUE(log_.Contains("V1:2,V2:1"));  // the list installed by the run before
  EXPECT_EQ(Requests("c.content").size(), 1u);
  EXPECT_EQ(Installed(), V1());
}

// The file's inode number, 0 when it is missing: a file replaced by a rename gets a new one.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The packaged list copied at each start is left alone when it has not changed (no rename, no
// sync), and replaced when the package brings a new one.
TEST_F(UpdaterTest, PackagedListCopyIsReplacedOnlyWhenItChanged) {
  PackageContent(1, V1());
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  const std::string copy = dlc_ + "ver.tmp";
  const ino_t first = Inode(copy);
  // Inode returns 0 for a missing file, so without this check two missing copies would compare
  // equal and the test would pass for the wrong reason.
  ASSERT_NE(first, 0u);

  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Inode(copy), first);  // the same file, not a renamed fresh copy

  Files v2 = V1();
  v2["c.content"] = Bytes(30, 9000);
  PackageContent(2, v2);
  Publish(2, v2);
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // Checks the version instead of the inode number, because a file system may give a freed number
  // to the new file.
  EXPECT_EQ(vorn::Versions::LoadVersion(copy), 2);
}

// The server's list is written over the installed one only when its bytes changed: a start that
// finds everything up to date neither renames nor syncs it; a new version replaces it.
TEST_F(UpdaterTest, InstalledListIsReplacedOnlyWhenTheServersChanged) {
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  const std::string ver = dlc_ + "ver";
  const ino_t first = Inode(ver);
  ASSERT_NE(first, 0u);

  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Inode(ver), first);      // the same file, not a renamed fresh copy
  EXPECT_TRUE(Leftovers().empty());  // the fetched copy is gone

  // A body of the same length: the new list has the old one's size, only its bytes differ.
  const std::string before = ReadFile(ver);
  Files v2 = V1();
  v2["c.content"] = Bytes(31, 20000);
  Publish(2, v2);
  // Makes sure the case is what it claims to be: c.content keeps its 20000 bytes, so both lists
  // have the same size and a comparison by size alone would miss the change.
  ASSERT_EQ(ReadFile(server_ / "AndroidRelease/ver").size(), before.size());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(ReadFile(ver), ReadFile(server_ / "AndroidRelease/ver"));
  EXPECT_EQ(vorn::Versions::LoadVersion(ver), 2);
  EXPECT_EQ(Installed(), v2);
  EXPECT_TRUE(Leftovers().empty());
}

// A version list written by hand (record names, lengths and hashes of the given bodies).
std::string VerOf(int32_t version, const Files& files) {
  std::string b;
  auto put32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  // A single byte holds the length, so "p1.content" is written as the byte 10 and then its ten
  // characters. Texts must therefore stay short; a longer size would be cut to its low byte.
  auto putStr = [&](const std::string& t) {
    b.push_back(static_cast<char>(t.size()));
    b += t;
  };
  // The order is part of the format: version and record count as four bytes each, then for every
  // record its name, an eight-byte length and the hash.
  put32(version);
  put32(static_cast<int32_t>(files.size()));
  for (auto& [name, body] : files) {
    putStr(name);
    int64_t len = static_cast<int64_t>(body.size());
    b.append(reinterpret_cast<const char*>(&len), 8);
    putStr(vorn::Utility::GetCRC32Hash(std::string_view(body)));
  }
  return b;
}

TEST_F(UpdaterTest, PackageOfLooseFilesIsCopiedFileByFile) {
  Files loose = {{"p1.content", Bytes(41, 3000)}, {"p2.content", Bytes(42, 2000)}, {"sub/p3.content", Bytes(43, 1000)}};
  for (auto& [name, body] : loose) WriteFile(package_ / name, body);
  WriteFile(package_ / "ver", VerOf(1, loose));
  Publish(2, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // The server's list does not name these three files, yet they are still in the folder after the
  // update.
  for (auto& [name, body] : loose) EXPECT_EQ(ReadFile(dlc_ + name), body) << name;
  EXPECT_TRUE(log_.Contains("V1:-1,V2:1"));
  auto lines = log_.lines();
  std::vector<std::string> copied;
  // The full-width colon takes three bytes in UTF-8, hence the step of 3 to the counter behind it.
  // The ordinary colon after "text" is a different character and is not found.
  for (auto& l : lines)
    if (l.find("[BootScreen] text: 正在复制文件：") != std::string::npos) copied.push_back(l.substr(l.find("：") + 3));
  // The text gives the files already copied before the current one, so three files run from 0/3 to
  // 2/3 and 3/3 is not shown.
  EXPECT_EQ(copied, (std::vector<std::string>{"0/3", "1/3", "2/3"}));
  EXPECT_EQ(Installed(), V1());

  // The installed list is as new as the package's: nothing is copied.
  WriteFile(package_ / "ver", VerOf(2, loose));
  // The copy texts of the first start are still in the log and would break the checks below that
  // nothing was copied.
  log_.Clear();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_TRUE(log_.Contains("V1:2,V2:2"));
  EXPECT_FALSE(log_.Contains("UpdateCopy:"));
  EXPECT_FALSE(log_.Contains("正在复制文件"));
}

TEST_F(UpdaterTest, FetchesCutShortEarlierAreRemovedOtherFilesKept) {
  // The leftovers end in ".download" and a number and are also looked for in subfolders. The third
  // name merely contains that word, so it has to survive.
  WriteFile(dlc_ + "ver.download3", "cut");
  WriteFile(dlc_ + "ui/menu.content.download12", "cut");
  WriteFile(dlc_ + "notes.download.txt", "kept");
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_FALSE(fs::exists(dlc_ + "ver.download3"));
  EXPECT_FALSE(fs::exists(dlc_ + "ui/menu.content.download12"));
  EXPECT_EQ(ReadFile(dlc_ + "notes.download.txt"), "kept");
}

TEST_F(UpdaterTest, BrokenPackageCopyPromptsDiskFullAndGoesOnWithTheServer) {
  PackageContent(1, V1());
  // The package still has its list, which promises a container that is no longer there, so the
  // copy begins and fails.
  fs::remove(package_ / "res");
  Publish(1, V1());
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::DickFull); }));
  EXPECT_TRUE(log_.Contains("[BootScreen] prompt: 存储空间不足,请清理后再重新打开游戏!"));
  // No button is clicked: the prompt does not hold the update up, and the server delivers what the
  // package could not.
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), V1());
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UpdaterTest, EmptyServerListFinishesAtOnce) {
  fs::create_directories(server_ / "AndroidRelease");
  // Version 7 and a count of zero, both little-endian. The explicit length of 8 is needed because
  // a string made from the bare literal would end at the first zero byte.
  WriteFile(server_ / "AndroidRelease/ver", std::string("\x07\0\0\0\0\0\0\0", 8));
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_TRUE(Has(Events::UpdateSuccess));
  EXPECT_TRUE(log_.Contains("[BootScreen] text: 更新完成"));
}

TEST_F(UpdaterTest, UnsafeNamesInTheServerListFailTheUpdate) {
  auto put32 = [](std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto put64 = [](std::string& b, int64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); };
  auto putStr = [](std::string& b, const std::string& t) {
    b.push_back(static_cast<char>(t.size()));
    b += t;
  };
  std::string ver;
  put32(ver, 5);
  put32(ver, 2);
  // The first name is a proper one. That res is not requested either shows that one bad name
  // rejects the whole list, not just its own record.
  for (const char* name : {"res", "../../evil.content"}) {
    putStr(ver, name);
    put64(ver, 4);
    putStr(ver, "0a1b2c3d");
  }
  fs::create_directories(server_ / "AndroidRelease");
  WriteFile(server_ / "AndroidRelease/ver", ver);
  WriteFile(server_ / "evil.content", "evil");
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::UpdateFail); }));
  // Gives the run a few more frames to go on by mistake, so the checks below do not pass merely
  // because they came too early.
  Frames(5);
  EXPECT_FALSE(Has(Events::UpdateSuccess));
  EXPECT_FALSE(fs::exists(dlc_ + "ver"));  // never installed
  EXPECT_TRUE(Requests("res").empty());
  EXPECT_FALSE(fs::exists(fs::path(engine::Application::persistentDataPath()) / "evil.content"));
}

TEST_F(UpdaterTest, AppVersionCheck) {
  Publish(1, V1());
  engine::Application::SetVersion("1.0.0");
  // The prompt needs both a different version name and ForceUpdate: the first two rows lack one of
  // them and go on. The last two are stopped, but only a web address is opened.
  struct Case {
    std::string reply;
    bool goesOn;
    bool opens;
  } cases[] = {
      {R"({"Name":"1.0.0","ForceUpdate":true,"DownloadUrl":"https://apps.invalid/a.apk"})", true, false},
      {R"({"Name":"2.0.0","ForceUpdate":false,"DownloadUrl":"https://apps.invalid/a.apk"})", true, false},
      {R"({"Name":"2.0.0","ForceUpdate":true,"DownloadUrl":"https://apps.invalid/a.apk"})", false, true},
      {R"({"Name":"2.0.0","ForceUpdate":true,"DownloadUrl":"file:///etc/passwd"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Runs the fixture's cleanup and setup by hand, so each reply meets an empty folder and no
    // events of the case before. Content and app version have to be set again afterwards.
    TearDown();
    SetUp();
    Publish(1, V1());
    engine::Application::SetVersion("1.0.0");
    WriteFile(server_ / "gameversion.txt", c.reply);
    // The version check is switched on between Boot(false) and Init, before the run starts.
    vorn::Updater* u = Boot(false);
    u->openAppCheck = true;
    u->Init();
    if (c.goesOn) {
      ASSERT_TRUE(RunUntilFinished());
      continue;
    }
    ASSERT_TRUE(RunUntil([&] { return Has(Events::NeedUpdateApp); }));
    EXPECT_TRUE(log_.Contains("[BootScreen] prompt: 有新版本游戏需要下载!"));
    // On this prompt Cancel opens the address too, instead of quitting as it does on the other
    // prompts.
    engine::EventSystem::GetOrCreate()->ClickObject(view_->tipBox()->CancelBtn.get());
    Frames(5);
    EXPECT_EQ(engine::Application::openedUrls().size(), c.opens ? 1u : 0u);
    EXPECT_FALSE(Has(Events::UpdateSuccess));
    // The check comes before the content update: as long as a new app is demanded, not even the
    // list is requested.
    EXPECT_TRUE(Requests("ver").empty());
    EXPECT_NE(view_->screen(), nullptr);  // the boot screen stays
  }
}

}  // namespace
}  // namespace upd
