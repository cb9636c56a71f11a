/*
 * Runs SaveHelper's uploads and downloads against a scriptable object store and checks what the
 * caller, the disk and the log get to see. A test writes local saves through SaveHelper or places
 * objects in the bucket, starts a transfer with a recording callback, then calls Finish so that
 * the store ends its work and the main thread delivers the result. Delays, failing paths and
 * throwing calls have to be set before the transfer they should affect. The Results object is
 * captured by reference, so it must outlive the delivery.
 */
#include <filesystem>
#include <optional>

#include "engine/cloud/ObjectStore.h"
#include "engine/core/Log.h"
#include "engine/phone/Java.h"
#include "engine/save/SaveFile.h"
#include "platform/SaveHelper.h"
#include "tests/platform/save_ads_fixture.h"

using emberlyn::SaveHelper;
using engine::cloud::ObjectStore;
namespace fs = std::filesystem;

namespace {

// The store is told to expect these values, the transfers send them, and the log test searches for
// them as plain substrings. They must therefore stay distinctive enough not to turn up in a log
// line by chance.
constexpr const char* kSecretId = "AKIDsecretid-7c1e";
constexpr const char* kSecretKey = "sk-d41d8cd98f00b204";
constexpr const char* kToken = "tok-e9800998ecf8427e";

class CloudSaveTest : public platformtest::SaveAdsTest {
 protected:
  void SetUp() override {
    SaveAdsTest::SetUp();
    SaveHelper::Init();
    ObjectStore::ExpectCredentials(kSecretId, kSecretKey, kToken);
  }

  // Every result with the thread it arrived on.
  struct Results {
    // Grows by one entry per callback, so comparing it with {true} checks the result and also that
    // the callback ran exactly once.
    std::vector<bool> values;
    // Stays true when no callback arrives at all, so it proves something only next to a check on
    // values.
    bool allOnMain = true;
  };
  SaveHelper::FinishCallback Recorder(Results& r) {
    return [this, &r](bool ok) {
      r.values.push_back(ok);
      // Once false it stays false; a later callback on the main thread can't hide an earlier one
      // elsewhere.
      r.allOnMain = r.allOnMain && OnMain();
    };
  }

  // The secretKey parameter lets a test send a key other than the one SetUp told the store to
  // expect.
  void Upload(const std::vector<std::string>& local, const std::vector<std::string>& remote, Results& r,
              const std::string& secretKey = kSecretKey) {
    SaveHelper::StartUploadFile(local, remote, 1000, 5000, kSecretId, secretKey, kToken, "ap-test", "saves-1",
                                Recorder(r));
  }
  void Download(const std::vector<std::string>& local, const std::vector<std::string>& remote, Results& r) {
    SaveHelper::StartDownloadFile(local, remote, 1000, 5000, kSecretId, kSecretKey, kToken, "ap-test", "saves-1",
                                  Recorder(r));
  }
  // Runs until the transfers of the object store are over and their results delivered.
  void Finish() {
    // The order matters: draining first lets the transfers post their results, and settling then
    // delivers them. The other way round, a result posted during the drain would stay undelivered.
    ObjectStore::Drain();
    Settle();
  }
  std::string Object(const std::string& remote) {
    return emberlyn::testing::ReadFile(ObjectStore::ObjectPath("saves-1", remote));
  }
  // Builds the object by writing a real save file in a staging folder and copying it into the
  // bucket, so a download receives the format SaveHelper reads. It relies on SetString having
  // written the file by the time of the copy.
  void PutObject(const std::string& remote, const std::string& key, const std::string& value) {
    engine::SaveFileSettings s((dir / "staging" / remote).string());
    s.SetString(key, value);
    // copy_file doesn't create folders, so the parent of the object has to exist first.
    fs::create_directories(fs::path(ObjectStore::ObjectPath("saves-1", remote)).parent_path());
    fs::copy_file(s.fullPath(), ObjectStore::ObjectPath("saves-1", remote), fs::copy_options::overwrite_existing);
  }
  // Pass a relative path: joining an absolute one would drop the data folder from the result.
  fs::path Persistent(const std::string& rel) const {
    return fs::path(engine::Application::persistentDataPath()) / rel;
  }
};

TEST_F(CloudSaveTest, UploadOfAllFilesReportsTrueOnceOnTheMainThread) {
  SaveHelper::SaveString("hero", "Ember", "s/a.sav");
  SaveHelper::SaveNumber("gold", 42, "s/b.sav");
  Results r;
  Upload({"s/a.sav", "s/b.sav"}, {"u1/a.sav", "u1/b.sav"}, r);
  ASSERT_TRUE(RunUntil([&] { return !r.values.empty(); }));
  // The wait above ends with the first result; this gives a second, unwanted one the chance to
  // arrive before values is compared.
  Finish();
  EXPECT_EQ(r.values, std::vector<bool>{true});
  EXPECT_TRUE(r.allOnMain);
  // The two saves differ in content, so a swapped pairing of local and remote paths would fail
  // here.
  EXPECT_EQ(Object("u1/a.sav"), emberlyn::testing::ReadFile(Persistent("s/a.sav")));
  EXPECT_EQ(Object("u1/b.sav"), emberlyn::testing::ReadFile(Persistent("s/b.sav")));
}

TEST_F(CloudSaveTest, UploadWithOneFailingFileReportsFalseOnceWithItsOwnCounts) {
  for (const char* f : {"a.sav", "b.sav", "c.sav"}) SaveHelper::SaveString("k", f, f);
  ObjectStore::FailRemotePath("u/b.sav");
  Results r;
  Upload({"a.sav", "b.sav", "c.sav"}, {"u/a.sav", "u/b.sav", "u/c.sav"}, r);
  // Taken before Finish, because currentUpload() is empty once the upload has ended; the counts
  // are then read through this handle.
  auto t = SaveHelper::currentUpload();
  ASSERT_TRUE(t);
  Finish();
  EXPECT_EQ(r.values, std::vector<bool>{false});
  EXPECT_TRUE(r.allOnMain);
  EXPECT_EQ(t->total, 3);
  // Only files that arrived are counted: three listed, u/b.sav fails, so total is 3 and finished
  // is 2.
  EXPECT_EQ(t->finished, 2);
  EXPECT_FALSE(SaveHelper::currentUpload());
}

TEST_F(CloudSaveTest, WrongCredentialsFailEveryFile) {
  SaveHelper::SaveString("k", "v", "a.sav");
  Results r;
  // The same local save goes to two remote paths, so two failures must still give a single false.
  Upload({"a.sav", "a.sav"}, {"w/a.sav", "w/b.sav"}, r, "wrong-key");
  Finish();
  EXPECT_EQ(r.values, std::vector<bool>{false});
  EXPECT_FALSE(fs::exists(ObjectStore::ObjectPath("saves-1", "w/a.sav")));
}

TEST_F(CloudSaveTest, TransfersThatCannotRunReportFalse) {
  SaveHelper::SaveString("k", "v", "a.sav");
  struct Case {
    const char* name;
    std::string remote;
    const char* throwing;
  };
  const Case cases[] = {
      {"remote path leaving the bucket", "../../outside.sav", nullptr},
      {"absolute remote path", "/tmp/outside.sav", nullptr},
      {"the layer throws", "ok/a.sav", "StartUpload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry isn't taken out again inside the loop, so the throwing case stands last; a case
    // after it would run with the throw still armed.
    if (c.throwing) engine::phone::AndroidLayer::script().throwing.insert(c.throwing);
    Results r;
    Upload({"a.sav"}, {c.remote}, r);
    Finish();
    EXPECT_EQ(r.values, std::vector<bool>{false});
    EXPECT_TRUE(r.allOnMain);
  }
  // Seen from a bucket folder directly under Root, "../../outside.sav" resolves to Root's parent.
  // The next check covers a path that climbs one level less.
  EXPECT_FALSE(fs::exists(fs::path(ObjectStore::Root()).parent_path() / "outside.sav"));
  EXPECT_FALSE(fs::exists(fs::path(ObjectStore::Root()) / "outside.sav"));
}

TEST_F(CloudSaveTest, EmptyOrMissingListsStartNothingAndNeverCallBack) {
  Results r;
  Upload({"a.sav"}, {}, r);
  Upload({}, {"x"}, r);
  Download({}, {}, r);
  Upload({"a.sav", "b.sav"}, {"x"}, r);  // unpaired lists are refused with an error line
  Finish();
  EXPECT_TRUE(r.values.empty());
  // An empty result list alone could also mean a lost callback; the count shows that no transfer
  // was started.
  EXPECT_EQ(ObjectStore::startedCount(), 0);
}

TEST_F(CloudSaveTest, ASecondUploadReplacesTheFirstWithoutMixingCounts) {
  for (const char* f : {"a.sav", "b.sav", "c.sav"}) SaveHelper::SaveString("k", f, f);
  // The delay keeps the first upload under way while the second, started without one, takes its
  // place.
  ObjectStore::SetDelayMs(40);
  Results first, second;
  Upload({"a.sav", "b.sav"}, {"r/a.sav", "r/b.sav"}, first);
  ObjectStore::SetDelayMs(0);
  Upload({"c.sav"}, {"r/c.sav"}, second);
  auto t = SaveHelper::currentUpload();
  Finish();
  // A replaced upload doesn't report at all, not even false.
  EXPECT_TRUE(first.values.empty());
  EXPECT_EQ(second.values, std::vector<bool>{true});
  EXPECT_EQ(t->total, 1);
  // Had the two files of the first upload been counted here as well, finished would be 3 instead
  // of 1.
  EXPECT_EQ(t->finished, 1);
}

TEST_F(CloudSaveTest, DownloadReplacesTheSaveAndTheNextReadSeesTheNewValues) {
  SaveHelper::SaveString("hero", "old", "p/main.sav");
  // Cached now, under two spellings of the path.
  ASSERT_EQ(SaveHelper::GetString("hero", "p/main.sav", ""), "old");
  // Same file, different string: a cache keyed by the path as written could hold a second entry,
  // and the download must not leave either one stale.
  ASSERT_EQ(SaveHelper::GetString("hero", "p/./main.sav", ""), "old");
  PutObject("cloud/main.sav", "hero", "new");
  // p/extra.sav has no local save yet, so the download has to create one file and replace another.
  PutObject("cloud/extra.sav", "level", "9");
  Results r;
  Download({"p/main.sav", "p/extra.sav"}, {"cloud/main.sav", "cloud/extra.sav"}, r);
  ASSERT_TRUE(RunUntil([&] { return !r.values.empty(); }));
  Finish();
  EXPECT_EQ(r.values, std::vector<bool>{true});
  EXPECT_TRUE(r.allOnMain);
  EXPECT_EQ(SaveHelper::GetString("hero", "p/main.sav", ""), "new");
  EXPECT_EQ(SaveHelper::GetString("hero", "p/./main.sav", ""), "new");
  EXPECT_EQ(SaveHelper::GetString("level", "p/extra.sav", ""), "9");
  EXPECT_FALSE(fs::exists(Persistent("p/main.sav_temp")));
  EXPECT_FALSE(fs::exists(Persistent("p/extra.sav_temp")));
  // A later save keeps the downloaded values.
  SaveHelper::SaveString("more", "1", "p/main.sav");
  // Restarts the engine and points it at the same folder again, so the value has to survive in the
  // file and not just in memory.
  engine::Engine::Reset();
  engine::Application::SetDataFolder(dir.str());
  EXPECT_EQ(SaveHelper::GetString("hero", "p/main.sav", ""), "new");
}

// A download is all or nothing: c/a.sav arrives, but since c/b.sav fails it must not be moved over
// its save.
TEST_F(CloudSaveTest, DownloadWithAFailingFileLeavesEverySaveUntouched) {
  SaveHelper::SaveString("hero", "one", "p/a.sav");
  SaveHelper::SaveString("hero", "two", "p/b.sav");
  std::string beforeA = emberlyn::testing::ReadFile(Persistent("p/a.sav"));
  std::string beforeB = emberlyn::testing::ReadFile(Persistent("p/b.sav"));
  PutObject("c/a.sav", "hero", "cloud-one");
  PutObject("c/b.sav", "hero", "cloud-two");
  ObjectStore::FailRemotePath("c/b.sav");
  Results r;
  Download({"p/a.sav", "p/b.sav"}, {"c/a.sav", "c/b.sav"}, r);
  Finish();
  EXPECT_EQ(r.values, std::vector<bool>{false});
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("p/a.sav")), beforeA);
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("p/b.sav")), beforeB);
  EXPECT_EQ(SaveHelper::GetString("hero", "p/a.sav", ""), "one");
  // The temporary of the file that arrived sits next to its save (the folder not repeated).
  EXPECT_TRUE(fs::is_regular_file(Persistent("p/a.sav_temp")));
  // Joining the folder twice would put the temporary at p/p/a.sav_temp and create this folder.
  EXPECT_FALSE(fs::exists(Persistent("p/p")));
}

TEST_F(CloudSaveTest, CredentialsNeverReachTheLog) {
  engine::LogCapture log;
  SaveHelper::SaveString("k", "v", "a.sav");
  PutObject("x/a.sav", "k", "w");
  Results up, down, bad;
  Upload({"a.sav"}, {"x/up.sav"}, up);
  // Each transfer ends before the next begins, because a new upload would replace a running one
  // and leave its results empty.
  Finish();
  Download({"a.sav"}, {"x/a.sav"}, down);
  Finish();
  Upload({"a.sav"}, {"x/up.sav"}, bad, "wrong-secret-key-value");
  Finish();
  ASSERT_EQ(up.values, std::vector<bool>{true});
  ASSERT_EQ(down.values, std::vector<bool>{true});
  ASSERT_EQ(bad.values, std::vector<bool>{false});
  // Without these two lines in the log, the search below could pass simply because nothing had
  // been captured.
  ASSERT_TRUE(log.Contains("开始上传:"));
  ASSERT_TRUE(log.Contains("移动临时文件:"));
  for (const auto& line : log.lines()) {
    // The rejected key is searched for too, as a failure message could echo it.
    for (const char* secret : {kSecretId, kSecretKey, kToken, "wrong-secret-key-value"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // Nor the bridge's record of its calls.
  bool sawService = false;
  for (const auto& call : engine::phone::JavaBridge::calls()) {
    sawService = sawService || call.member == "CreateCosService";
    for (const auto& a : call.args) {
      for (const char* secret : {kSecretId, kSecretKey, kToken, "wrong-secret-key-value"}) {
        EXPECT_EQ(a.text().find(secret), std::string::npos) << call.member;
      }
    }
  }
  // Guards against an empty record: the CreateCosService call must have been among those searched.
  EXPECT_TRUE(sawService);
}

}  // namespace
