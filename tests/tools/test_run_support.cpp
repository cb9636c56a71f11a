/*
 * Starts a program with its output on a pipe, reads that pipe until it closes or the time limit
 * passes, and turns the wait status into a ChildResult. The demo helpers build on this: they copy
 * the demo, pack it and hand RunChild the player's command line. RunPackedDemo does all of it in
 * one call and serves the content from this process, while DemoCopyTest splits it into steps, so a
 * case must finish its changes to src() before Pack, and Pack before RunPlayer.
 */
#include "tests/tools/test_run_support.h"

#include <filesystem>

#include "tools/ContentHost.h"
#include "tools/Packer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace emberlyn::testing {

std::string ChildResult::Text() const {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// A negative `from` counts as 0 and one past the end finds nothing. With lines a, b, a, Find("a",
// 1) gives 2.
int ChildResult::Find(const std::string& text, int from) const {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<size_t>(i)].find(text) != std::string::npos) return i;
  return -1;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int ChildResult::Count(const std::string& text) const {
  int n = 0;
  for (auto& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

ChildResult RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout and stderr share one pipe, so their lines arrive in the order they were written. The
  // original descriptors can be closed in the child because the duplicates stay open.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (auto& e : options.env) envStore.push_back(e);
  // The pointers go into the strings of envStore and args, so they are taken only once envStore
  // has stopped growing.
  std::vector<char*> envp, argv;
  for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so args[0] must be a path. It returns the error number
  // instead of setting errno.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // The parent's write end is closed next; while it stayed open, read would never report the end
  // of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    result.lines.push_back(std::string("spawn failed: ") + std::strerror(rc));
    return result;
  }
  // The child is reaped only after the loop, so the pid still belongs to it whenever onLine sends
  // a signal.
  auto signal = [pid](int sig) { ::kill(pid, sig); };
  // One deadline for the whole run; new output does not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  std::string pending;
  bool killed = false;
  char buf[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    int p = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (p < 0 && errno == EINTR) continue;
    // A timeout returns 0 and goes back to the top, where the deadline check kills the child.
    if (p <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t pos;
    // A read can end in the middle of a line: after "ab\ncd", "ab" is delivered and "cd" waits for
    // the next read.
    while ((pos = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, pos);
      pending.erase(0, pos + 1);
      result.lines.push_back(line);
      if (options.onLine) options.onLine(line, signal);
    }
  }
  if (!pending.empty()) result.lines.push_back(pending);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Returns before the status is decoded, so exitCode stays -1 and signal 0.
  if (killed) {
    result.lines.push_back("(killed after the time limit)");
    return result;
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ChildResult RunPackedDemo(const std::string& dir, const std::vector<std::string>& extraArgs,
                          const ChildOptions& options) {
  namespace fs = std::filesystem;
  const fs::path root(dir);
  // Existing files are not overwritten and make the copy throw, so dir must be fresh.
  fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", root / "src", fs::copy_options::recursive);
  auto packed = tools::PackContent((root / "src").string(), (root / "content").string(), 1);
  if (!packed.ok) {
    ChildResult failed;
    failed.exitCode = -2;
    failed.lines.push_back("pack failed: " + packed.error);
    return failed;
  }
  tools::ContentHost host((root / "content").string());
  if (!host.Start(0)) {
    ChildResult failed;
    failed.exitCode = -2;
    failed.lines.push_back("the content host did not start");
    return failed;
  }
  std::vector<std::string> args = {
      EMBERLYN_EXE, "run", "--fast", "--content", host.BaseUrl(), "--data", (root / "data").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ChildResult r = RunChild(args, options);
  // The host has to outlive the child, which downloads from it.
  host.Stop();
  return r;
}

ChildOptions QuickChild() {
  ChildOptions o;
  o.timeoutSeconds = 30;
  return o;
}

void DemoCopyTest::SetUp() {
  std::filesystem::copy(std::filesystem::path(EMBERLYN_SOURCE_DIR) / "demo", src(),
                        std::filesystem::copy_options::recursive);
}

// The added Lua runs when Main.lua is loaded, after the demo's own top-level code.
void DemoCopyTest::AppendToMain(const std::string& lua) {
  std::string main = ReadFile(src() / "Lua/Main.lua");
  WriteFile(src() / "Lua/Main.lua", main + "\n" + lua + "\n");
}

// A failed ASSERT leaves only Pack; the calling test goes on unless it checks for the failure.
void DemoCopyTest::Pack() {
  auto p = tools::PackContent(src().string(), content().string(), 1);
  ASSERT_TRUE(p.ok) << p.error;
}

ChildResult DemoCopyTest::RunPlayer(const std::vector<std::string>& extra, const ChildOptions& options, bool fast,
                                    const std::string& contentArg) {
  std::vector<std::string> args = {EMBERLYN_EXE, "run",
                                   "--content",  contentArg.empty() ? content().string() : contentArg,
                                   "--data",     data().string()};
  if (fast) args.push_back("--fast");
  args.insert(args.end(), extra.begin(), extra.end());
  return RunChild(args, options);
}

}  // namespace emberlyn::testing
