// A process killed with SIGKILL in the middle of the container repack leaves the old container
// whole, and the next start completes the update.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/update/test_upd_support.h"
#include "engine/web/WebRequest.h"

namespace upd {
namespace {

Files Content(int seed) {
  Files f;
  for (int i = 0; i < 6; ++i) f["bundle" + std::to_string(i) + ".content"] = Bytes(seed * 10 + i, 150000);
  return f;
}

void KillSelf(int) { ::kill(::getpid(), SIGKILL); }

class UpdaterKillTest : public UpdateFixture {
 protected:
  // Runs one update in a child process. The web worker thread is stopped first: a child gets no
  // copy of it and starts its own. Returns the wait status.
  int UpdateInChild(rlim_t fileSizeLimit) {
    engine::ShutdownWebRequests();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (fileSizeLimit) {
        // Writing past the limit raises SIGXFSZ, turned into SIGKILL: a kill at a precise point,
        // in the middle of writing the new container.
        ::signal(SIGXFSZ, KillSelf);
        rlimit lim{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
      }
      Boot();
      bool ok = RunUntilFinished();
      ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(UpdaterKillTest, KillDuringRepackKeepsTheOldContentLoadable) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
  Files v1 = Content(1);
  Publish(1, v1);
  int st = UpdateInChild(0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  ASSERT_EQ(Installed(), v1);

  Files v2 = v1;
  v2["bundle1.content"] = Bytes(91, 150000);
  v2["bundle4.content"] = Bytes(94, 150000);
  Publish(2, v2);
  // Every single download and extracted body stays below the limit; the new container does not.
  st = UpdateInChild(400000);
  ASSERT_TRUE(WIFSIGNALED(st)) << st;
  EXPECT_EQ(WTERMSIG(st), SIGKILL);
  EXPECT_TRUE(fs::exists(dlc_ + "res.new"));  // killed while writing it

  // The installed container is still the old one, whole: every body matches its record.
  Files installed = Installed();
  EXPECT_EQ(installed, v1);
  vorn::VDisk disk;
  ASSERT_TRUE(disk.Load(dlc_ + "res"));
  for (auto& f : disk.files())
    EXPECT_EQ(vorn::Utility::GetCRC32Hash(std::string_view(installed[f->name])), f->hash) << f->name;

  // The next start finishes the job with what the killed run left and fetches nothing twice.
  host_->ResetStats();
  Boot();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(Installed(), v2);
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
  for (auto& r : host_->Requests()) EXPECT_EQ(r.path, "AndroidRelease/ver");
}

}  // namespace
}  // namespace upd
