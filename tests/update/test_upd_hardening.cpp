// The update against hosts and lists that misbehave: stalls, lists it must refuse, rotten bytes in
// an installed container, partial files of versions gone by.
#include "tests/update/test_upd_support.h"

#include "resources/ContainerStamp.h"
#include "resources/RecordIO.h"
#include "update/UpdateLimits.h"

namespace upd {
namespace {
using emberlyn::Events;
using K = emberlyn::tools::ContentFault::Kind;

Files Small() {
  return {{"a.content", Bytes(1, 40000)}, {"b.content", Bytes(2, 30000)}, {"ui/c.content", Bytes(3, 7000)}};
}

class UpdateHardeningTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    saved_ = vorn::UpdateLimits::Current();
  }
  void TearDown() override {
    vorn::UpdateLimits::Current() = saved_;
    UpdateFixture::TearDown();
  }
  // Writes a version list by hand (records as given, in order).
  void PublishList(int version, const std::vector<vorn::VFile>& records) {
    std::string out;
    vorn::io::PutInt32(out, version);
    vorn::io::PutInt32(out, static_cast<int32_t>(records.size()));
    for (auto& r : records) vorn::io::PutRecord(out, r);
    fs::create_directories(server_ / "AndroidRelease");
    WriteFile(server_ / "AndroidRelease/ver", out);
  }
  vorn::UpdateLimits saved_;
};

TEST_F(UpdateHardeningTest, AStalledHostEndsInTheFailurePrompt) {
  auto& l = vorn::UpdateLimits::Current();
  l.lowSpeedBytesPerSec = 1000;
  l.lowSpeedSeconds = 1;
  Publish(1, Small());
  // Accepts, then sends nothing: the list request gives up and the prompt comes.
  host_->AddFault("AndroidRelease/ver", {K::Delay, 60000, -1});
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::UpdateFail); }, 15000));
  EXPECT_TRUE(log_.Contains("获取服务器版本失败：Request timeout"));
  EXPECT_FALSE(Has(Events::StartApp));

  // A download that trickles below the limit fails like a network error: retries, then its prompt.
  engine::Object::DestroyImmediate(updater_->gameObject());
  host_->ClearFaults();
  host_->AddFault("AndroidRelease/res", {K::RateLimit, 100, -1});
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::DownLoadFail); }, 30000));
  EXPECT_GE(Requests("res").size(), 2u);  // retried before the prompt
  EXPECT_FALSE(Has(Events::StartApp));
}

// Lists that would install part of a version, fill the disk or overwrite the update's own files.
TEST_F(UpdateHardeningTest, UnreadableServerListsAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> publish;
    const char* why;
  };
  std::vector<Case> cases = {
      {"record 0 is not the container",
       [this] {
         Publish(1, Small());
         PublishList(1, {{"a.content", 40000, vorn::Utility::GetCRC32Hash(Bytes(1, 40000))},
                         {"b.content", 30000, vorn::Utility::GetCRC32Hash(Bytes(2, 30000))}});
       },
       "not the container"},
      {"a record over the size limit",
       [this] {
         vorn::UpdateLimits::Current().maxFileBytes = 35000;
         Publish(1, Small());
       },
       "declares"},
      {"a record named like the update's own list",
       [this] {
         Publish(1, {{"a.content", Bytes(1, 100)}, {"ver.tmp", Bytes(2, 100)}});
       },
       "takes a name the update uses itself"},
      {"a record named like a temporary",
       [this] {
         Publish(1, {{"a.content", Bytes(1, 100)}, {"b.download7", Bytes(2, 100)}});
       },
       "takes a name the update uses itself"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::UpdateLimits::Current() = saved_;
    fs::remove_all(server_);
    fs::remove_all(dlc_);
    events_.clear();
    log_.Clear();
    c.publish();
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Has(Events::UpdateFail); }, 10000));
    EXPECT_TRUE(log_.Contains(c.why));
    EXPECT_FALSE(Has(Events::StartApp));
    EXPECT_TRUE(Requests("res").empty());
    EXPECT_FALSE(fs::exists(dlc_ + "res"));
    engine::Object::DestroyImmediate(updater_->gameObject());
  }
}

TEST_F(UpdateHardeningTest, AnEndlessListIsCutAtItsCap) {
  vorn::UpdateLimits::Current().maxListBytes = 64;
  Publish(1, Small());  // its list is longer than 64 bytes
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::UpdateFail); }, 10000));
  EXPECT_TRUE(log_.Contains("Response too large"));
  EXPECT_FALSE(fs::exists(dlc_ + "ver"));
}

TEST_F(UpdateHardeningTest, ADeclaredSizeBeyondTheFreeSpaceRaisesDiskFull) {
  vorn::UpdateLimits::Current().maxFileBytes = std::numeric_limits<int64_t>::max();
  PublishList(1, {{"res", int64_t(1) << 50, "0badc0de"}});
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(Events::DickFull); }, 10000));
  EXPECT_TRUE(log_.Contains("not enough free space"));
  EXPECT_TRUE(Requests("res").empty());  // nothing written
  EXPECT_FALSE(Has(Events::StartApp));
}

TEST_F(UpdateHardeningTest, RottenBytesInAWholeContainerAreFetchedAgain) {
  Publish(1, Small());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // One bit inside a body: the structure still loads, the bytes are wrong.
  std::string res = ReadFile(dlc_ + "res");
  res[res.size() - 100] ^= 0x10;
  WriteFile(dlc_ + "res", res);
  ASSERT_TRUE(vorn::VDisk().Load(dlc_ + "res"));
  host_->ResetStats();
  events_.clear();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Requests("res").size(), 1u);
  EXPECT_EQ(Installed(), Small());
  EXPECT_EQ(ReadFile(dlc_ + "res"), ReadFile(server_ / "AndroidRelease/res"));

  // A whole container of another version with the same size is not mistaken for a rotten one.
  Files v2 = Small();
  v2["b.content"] = Bytes(22, 30000);
  Publish(2, v2);
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_TRUE(Requests("res").empty());
  EXPECT_EQ(Requests("b.content").size(), 1u);
  // The repack follows the list, so the result is the published container byte for byte.
  EXPECT_EQ(ReadFile(dlc_ + "res"), ReadFile(server_ / "AndroidRelease/res"));
}

// A start reads the installed container whole only when it has no stamp of an earlier sound read
// for the same file and record, or a bundle failed to open since.
TEST_F(UpdateHardeningTest, AnUnchangedVerifiedContainerIsNotReadAgain) {
  using namespace std::chrono_literals;
  Publish(1, Small());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  const std::string res = dlc_ + "res";
  const std::string stamp = dlc_ + vorn::Updater::kVerifiedStamp;
  const std::string published = ReadFile(server_ / "AndroidRelease/res");
  const vorn::VFile record("res", static_cast<int64_t>(published.size()),
                           vorn::Utility::GetCRC32Hash(std::string_view(published)));
  auto damage = [&] {
    std::string bytes = ReadFile(res);
    bytes[bytes.size() - 100] ^= 0x10;
    WriteFile(res, bytes);
  };
  auto restart = [&] {
    host_->ResetStats();
    events_.clear();
    Boot();
    return RunUntilFinished();
  };

  // Written a moment ago: a write in place within the same clock tick would keep its times, so the
  // read leaves no stamp.
  ASSERT_TRUE(restart());
  EXPECT_FALSE(fs::exists(stamp));
  // Installed an hour ago: read once, stamped.
  fs::last_write_time(res, fs::file_time_type::clock::now() - 1h);
  ASSERT_TRUE(restart());
  ASSERT_TRUE(fs::exists(stamp));
  EXPECT_TRUE(Requests("res").empty());

  // Bytes written in place with the old modification time put back: the change time differs, the
  // container is read, found rotten and fetched again.
  auto mtime = fs::last_write_time(res);
  damage();
  fs::last_write_time(res, mtime);
  ASSERT_TRUE(restart());
  EXPECT_EQ(Requests("res").size(), 1u);
  EXPECT_EQ(ReadFile(res), published);

  // Rot no file time shows (here: a stamp made for the damaged file): the start trusts the stamp and
  // does not read the container...
  damage();
  fs::last_write_time(res, fs::file_time_type::clock::now() - 1h);
  auto id = vorn::ContainerStamp::Describe(res, record);
  ASSERT_TRUE(id);
  vorn::ContainerStamp::Record(stamp, res, record, *id, vorn::ContainerStamp::NowNs());
  ASSERT_TRUE(vorn::ContainerStamp::Matches(stamp, res, record));
  ASSERT_TRUE(restart());
  EXPECT_TRUE(Requests("res").empty());
  // ...until a bundle fails to open and asks for the check: then it is caught.
  vorn::ContainerStamp::RequestCheck();
  ASSERT_TRUE(restart());
  EXPECT_EQ(Requests("res").size(), 1u);
  EXPECT_EQ(ReadFile(res), published);

  // Another record for the same file (a new version of the same size) is read again.
  fs::last_write_time(res, fs::file_time_type::clock::now() - 1h);
  ASSERT_TRUE(restart());
  ASSERT_TRUE(vorn::ContainerStamp::Matches(stamp, res, record));
  vorn::VFile other = record;
  other.hash = "0badc0de";
  EXPECT_FALSE(vorn::ContainerStamp::Matches(stamp, res, other));
}

TEST_F(UpdateHardeningTest, PartialFilesNoRecordNamesAreRemoved) {
  Publish(1, Small());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  // Partials of a version gone by (named by hashes the list no longer has) and one of a current
  // record, which a later download resumes.
  WriteFile(dlc_ + "deadbeef", "stale");
  WriteFile(dlc_ + "ui/0badf00d", "stale");
  Files v2 = Small();
  v2["a.content"] = Bytes(11, 40000);
  Publish(2, v2);
  std::string hash = vorn::Utility::GetCRC32Hash(std::string_view(v2["a.content"]));
  WriteFile(dlc_ + hash, v2["a.content"].substr(0, 1000));
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_FALSE(fs::exists(dlc_ + "deadbeef"));
  EXPECT_FALSE(fs::exists(dlc_ + "ui/0badf00d"));
  auto a = Requests("a.content");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].range, "bytes=1000-");  // the current partial was kept and resumed
  EXPECT_EQ(Installed(), v2);
}

}  // namespace
}  // namespace upd

namespace upd {
namespace {

TEST_F(UpdateHardeningTest, AnOlderServerVersionIsRefusedAndAFirstInstallLogsNoError) {
  Publish(2, Small());
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_FALSE(log_.Contains("LoadVersion: cannot open"));  // no list yet is normal on a first start
  Files old = Small();
  old["a.content"] = Bytes(9, 40000);
  Publish(1, old);
  events_.clear();
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntil([&] { return Has(emberlyn::Events::UpdateFail); }, 10000));
  EXPECT_TRUE(log_.Contains("the server offers version 1, older than the installed version 2"));
  EXPECT_TRUE(Requests("a.content").empty());
  EXPECT_EQ(Installed(), Small());
  EXPECT_EQ(vorn::Versions::LoadVersion(dlc_ + "ver"), 2);
}

}  // namespace
}  // namespace upd
