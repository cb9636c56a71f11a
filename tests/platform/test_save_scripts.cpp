// The save store and its cloud copies as scripts use them: text that is not UTF-8, temporaries of
// killed writers, a transfer layer that answers a file twice, and a download whose files cannot all
// be put in place.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/files/ReplaceFile.h"
#include "engine/phone/AndroidLayer.h"
#include "engine/save/SaveFile.h"
#include "platform/SaveHelper.h"
#include "tests/platform/save_ads_fixture.h"
#include "tests/platform/script_host.h"

namespace {

namespace fs = std::filesystem;
namespace ph = engine::phone;
using emberlyn::SaveHelper;

class SaveScripts : public platformtest::WithScripts<platformtest::SaveAdsTest> {
 protected:
  void SetUp() override {
    WithScripts::SetUp();
    ASSERT_TRUE(Run("SaveHelper.Init()"));
  }
  fs::path Persistent(const std::string& rel) const {
    return fs::path(engine::Application::persistentDataPath()) / rel;
  }
  // A restarted app: the cache is gone, the next read comes from the file.
  void Restart() {
    engine::Engine::Reset();
    engine::Application::SetDataFolder(dir.str());
  }
};

TEST_F(SaveScripts, TextThatIsNotUtf8IsRefusedAndTheCacheAgreesWithTheFile) {
  ASSERT_TRUE(Run(R"(
    SaveHelper.SaveString("name", "café", "s.sav")
    badText = select(2, pcall(SaveHelper.SaveString, "name", "caf\xE9", "s.sav"))
    badKey = select(2, pcall(SaveHelper.SaveNumber, "k\xFF", 1, "s.sav"))
    badKeyText = select(2, pcall(SaveHelper.SaveString, "\xC0\xAF", "x", "s.sav"))
  )"));
  EXPECT_NE(Eval("badText").find("SaveHelper.SaveString: the text is not valid UTF-8"), std::string::npos)
      << Eval("badText");
  EXPECT_NE(Eval("badKey").find("SaveHelper.SaveNumber: the key is not valid UTF-8"), std::string::npos);
  EXPECT_NE(Eval("badKeyText").find("the key is not valid UTF-8"), std::string::npos);
  EXPECT_EQ(Eval("SaveHelper.GetString('name', 's.sav', '?')"), "café");
  EXPECT_EQ(Eval("#SaveHelper.GetKeys('s.sav')"), "1");
  Restart();
  EXPECT_EQ(Eval("SaveHelper.GetString('name', 's.sav', '?')"), "café");
  // C++ callers get false, and the cache keeps what the file holds.
  engine::SaveFileSettings settings(Persistent("s.sav").string());
  EXPECT_FALSE(settings.SetString("name", "caf\xE9"));
  EXPECT_EQ(settings.GetString("name"), "café");
  settings.Reload();
  EXPECT_EQ(settings.GetString("name"), "café");
}

TEST_F(SaveScripts, TemporariesOfKilledWritersGoAtTheNextStartThoseOfLiveWritersStay) {
  ASSERT_TRUE(Run("SaveHelper.SaveNumber('gold', 5, 'slot.sav')"));
  // A writer that is gone: a child that ended.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const fs::path dead = Persistent("slot.sav.wr" + std::to_string(child) + "~");
  const fs::path live = Persistent("slot.sav.wr" + std::to_string(::getppid()) + "~");
  const fs::path other = Persistent("other.sav.wr" + std::to_string(child) + "~");
  for (const auto& p : {dead, live, other}) emberlyn::testing::WriteFile(p, "{\"torn");
  Restart();
  EXPECT_EQ(Eval("SaveHelper.GetNumber('gold', 'slot.sav', -1)"), "5");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));   // its writer still runs
  EXPECT_TRUE(fs::exists(other));  // another save's: removed when that save is read
  EXPECT_TRUE(engine::IsReplacementTemporaryOf(dead.filename().string(), "slot.sav"));
  EXPECT_FALSE(engine::IsReplacementTemporaryOf("slot.sav.wrx~", "slot.sav"));
  EXPECT_FALSE(engine::IsReplacementTemporaryOf("slot.sav.wr12", "slot.sav"));
}

// A transfer layer that answers as told: per remote path, the answers it gives (true = success,
// after writing the download's file).
class ScriptedBackend : public ph::CosBackend {
 public:
  std::map<std::string, std::vector<bool>> answers;
  std::map<std::string, std::string> bytes;
  void Start(const ph::CosSession&, const ph::CosTransfer& t) override {
    auto list = answers[t.remotePath];
    std::string file = (fs::path(t.localFolder) / t.localName).string();
    std::string body = bytes[t.remotePath];
    ph::JValue listener = t.listener;
    ph::JavaBridge::RunOnLayerThread([=] {
      for (bool ok : list) {
        if (ok) engine::ReplaceFileContents(file, body, engine::Durability::kUnsynced);
        if (ok) {
          ph::JavaBridge::Invoke(listener, "OnSuccess", {ph::JValue(t.localName)});
        } else {
          ph::JavaBridge::Invoke(listener, "OnError", {ph::JValue(t.localName), ph::JValue("failed")});
        }
      }
    });
  }
};

class SaveTransferScripts : public SaveScripts {
 protected:
  void SetUp() override {
    SaveScripts::SetUp();
    backend = std::make_shared<ScriptedBackend>();
    ph::AndroidLayer::SetCosBackend(backend);
    ASSERT_TRUE(Run(R"(
      SaveHelper.SaveString("hero", "old-a", "p/a.sav")
      SaveHelper.SaveString("hero", "old-b", "p/b.sav")
      results = {}
      function Transfer(start, locals, remotes)
        start(locals, remotes, 1000, 5000, "id", "key", "tok", "ap-test", "saves-1",
              function(ok) results[#results + 1] = ok end)
      end
    )"));
    oldA = emberlyn::testing::ReadFile(Persistent("p/a.sav"));
    oldB = emberlyn::testing::ReadFile(Persistent("p/b.sav"));
  }
  std::string Save(const std::string& key, const std::string& value) {
    engine::SaveFileSettings s((dir / "staging" / key).string());
    s.SetString("hero", value);
    return emberlyn::testing::ReadFile(s.fullPath());
  }
  void Finish() {
    ph::JavaBridge::WaitLayerIdle();
    Settle();
  }
  std::shared_ptr<ScriptedBackend> backend;
  std::string oldA, oldB;
};

TEST_F(SaveTransferScripts, AFileAnsweredTwiceCountsOnceAndAStaleTemporaryIsNeverMovedIn) {
  // An earlier download that failed left b's temporary behind.
  emberlyn::testing::WriteFile(Persistent("p/b.sav_temp"), Save("stale", "stale-b"));
  backend->answers = {{"c/a", {true, true}}, {"c/b", {false}}};
  backend->bytes = {{"c/a", Save("a", "new-a")}};
  ASSERT_TRUE(Run("Transfer(SaveHelper.StartDownloadFile, {'p/a.sav', 'p/b.sav'}, {'c/a', 'c/b'})"));
  Finish();
  EXPECT_EQ(Eval("#results .. ' ' .. tostring(results[1])"), "1 false");
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("p/a.sav")), oldA);
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("p/b.sav")), oldB);
  EXPECT_EQ(Eval("SaveHelper.GetString('hero', 'p/b.sav', '?')"), "old-b");

  // Uploads: the first file answered twice does not stand in for the second.
  backend->answers = {{"u/a", {true, true}}, {"u/b", {}}};
  ASSERT_TRUE(Run("results = {}; Transfer(SaveHelper.StartUploadFile, {'p/a.sav', 'p/b.sav'}, {'u/a', 'u/b'})"));
  Finish();
  EXPECT_EQ(Eval("#results"), "0");
  EXPECT_EQ(SaveHelper::currentUpload()->finished, 1);
}

TEST_F(SaveTransferScripts, ADownloadWhoseSecondFileCannotBePutInPlaceReplacesNone) {
  backend->answers = {{"c/a", {true}}, {"c/b", {true}}};
  backend->bytes = {{"c/a", Save("a", "new-a")}, {"c/b", Save("b", "new-b")}};
  ASSERT_TRUE(Run("Transfer(SaveHelper.StartDownloadFile, {'p/a.sav', 'p/b.sav'}, {'c/a', 'c/b'})"));
  // b's save turns into a folder before the results are handled on the main thread.
  ph::JavaBridge::WaitLayerIdle();
  fs::remove(Persistent("p/b.sav"));
  fs::create_directories(Persistent("p/b.sav/inside"));
  Settle();
  EXPECT_EQ(Eval("#results .. ' ' .. tostring(results[1])"), "1 false");
  EXPECT_EQ(emberlyn::testing::ReadFile(Persistent("p/a.sav")), oldA);
  EXPECT_EQ(Eval("SaveHelper.GetString('hero', 'p/a.sav', '?')"), "old-a");
  EXPECT_TRUE(fs::is_directory(Persistent("p/b.sav")));
  EXPECT_TRUE(fs::exists(Persistent("p/a.sav_temp")));

  // Once both can be replaced, both are.
  fs::remove_all(Persistent("p/b.sav"));
  ASSERT_TRUE(Run("results = {}; Transfer(SaveHelper.StartDownloadFile, {'p/a.sav', 'p/b.sav'}, {'c/a', 'c/b'})"));
  Finish();
  EXPECT_EQ(Eval("#results .. ' ' .. tostring(results[1])"), "1 true");
  EXPECT_EQ(Eval("SaveHelper.GetString('hero', 'p/a.sav', '?') .. SaveHelper.GetString('hero', 'p/b.sav', '?')"),
            "new-anew-b");
  EXPECT_FALSE(fs::exists(Persistent("p/a.sav.old")));
  EXPECT_FALSE(fs::exists(Persistent("p/a.sav_temp")));
}

}  // namespace
