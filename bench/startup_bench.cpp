// Start-up of the player from process start: every iteration spawns `emberlyn run --fast` of the
// installed demo (the update finds it up to date) and times from just before the spawn to the moment
// its "player: Main returned" line arrives on the pipe; then it spawns the bare `luajit` interpreter
// on the demo's same Main.lua with the stand-ins of bench/startup_stubs.lua, timed the same way up to
// its "Main returned" line.
//
// Counters: player_ms and bare_ms (medians of the iterations), time_vs_luajit = player / bare (lower
// is better) and speed_vs_luajit = bare / player (higher is better). Before the first run it prints
// once where the player's time goes: the dynamic loader, process start to main, and the player's own
// steps up to Main.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/ContentHost.h"
#include "tools/Packer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLineTimeoutMs = 20000;

struct Line {
  std::string text;
  double seconds;  // arrival, from just before the spawn
};

// A spawned process with its stdout and stderr on one pipe.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Finish(true); }

  bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
             const std::string& cwd = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    start_ = Clock::now();
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return false;
    }
    fd_ = fds[0];
    return true;
  }

  // Reads lines until one contains `key` (true) or the output ends or stalls (false).
  bool WaitFor(const char* key) {
    while (true) {
      for (; scanned_ < lines_.size(); ++scanned_)
        if (lines_[scanned_].text.find(key) != std::string::npos) {
          ++scanned_;
          return true;
        }
      if (!ReadMore()) return false;
    }
  }

  // Stops the process (SIGTERM when `terminate`), reads the rest of its output and reaps it.
  int Finish(bool terminate) {
    if (pid_ < 0) return exitCode_;
    if (terminate) ::kill(pid_, SIGTERM);
    while (ReadMore()) {
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
  }

  const std::vector<Line>& lines() const { return lines_; }
  const Line* Last() const { return scanned_ > 0 ? &lines_[scanned_ - 1] : nullptr; }
  const Line* Find(const char* text) const {
    for (const Line& l : lines_)
      if (l.text.find(text) != std::string::npos) return &l;
    return nullptr;
  }
  std::string Text() const {
    std::string all;
    for (const Line& l : lines_) all += l.text + "\n";
    return all;
  }

 private:
  bool ReadMore() {
    if (fd_ < 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    int p = ::poll(&pfd, 1, kLineTimeoutMs);
    if (p < 0 && errno == EINTR) return true;
    char buf[8192];
    ssize_t n = p > 0 ? ::read(fd_, buf, sizeof(buf)) : 0;
    if (n < 0 && errno == EINTR) return true;
    const double now = std::chrono::duration<double>(Clock::now() - start_).count();
    if (n <= 0) {
      if (!pending_.empty()) lines_.push_back({pending_, now});
      pending_.clear();
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    size_t at;
    while ((at = pending_.find('\n')) != std::string::npos) {
      lines_.push_back({pending_.substr(0, at), now});
      pending_.erase(0, at + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -1;
  Clock::time_point start_;
  std::string pending_;
  std::vector<Line> lines_;
  size_t scanned_ = 0;
};

// The player's in-process stamp of a log line "[f12 0.034s] ...", in seconds; -1 without one.
double Stamp(const std::string& line) {
  const size_t sp = line.find(' ');
  if (line.rfind("[f", 0) != 0 || sp == std::string::npos) return -1;
  return std::atof(line.c_str() + sp + 1);
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return {};
}

// The demo packed, served on loopback and installed into a data folder by one full run.
struct Installed {
  fs::path root;
  std::unique_ptr<emberlyn::tools::ContentHost> host;
  std::vector<std::string> playerArgs;
  std::vector<std::string> bareArgs;
  std::string bareCwd;
  std::string error;

  Installed() {
    root = fs::temp_directory_path() / ("emberlyn-startup-bench-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "bare");
    fs::copy(fs::path(EMBERLYN_SOURCE_DIR) / "demo", root / "src", fs::copy_options::recursive);
    auto packed = emberlyn::tools::PackContent((root / "src").string(), (root / "content").string(), 1);
    if (!packed.ok) {
      error = "pack failed: " + packed.error;
      return;
    }
    host = std::make_unique<emberlyn::tools::ContentHost>((root / "content").string());
    if (!host->Start(0)) {
      error = "the content host did not start";
      return;
    }
    playerArgs = {EMBERLYN_EXE, "run", "--fast", "--content", host->BaseUrl(), "--data", (root / "data").string()};
    // Both are spawned by their full path: no search of PATH on either side.
    const std::string luajit = FindOnPath("luajit");
    if (luajit.empty()) {
      error = "no luajit on PATH (the Debian package luajit; scripts/setup.sh installs it)";
      return;
    }
    bareArgs = {luajit, std::string(EMBERLYN_SOURCE_DIR) + "/bench/startup_stubs.lua", (root / "src" / "Lua").string()};
    bareCwd = (root / "bare").string();
    // The install: a whole run that downloads the demo.
    Child install;
    if (!install.Spawn(playerArgs)) {
      error = std::string("cannot start ") + EMBERLYN_EXE;
      return;
    }
    if (install.Finish(false) != 0 || !install.Find("player: Main returned")) {
      error = "the install run failed:\n" + install.Text();
      return;
    }
    Child bare;
    if (!bare.Spawn(bareArgs, {}, bareCwd) || !bare.WaitFor("Main returned")) {
      error = "the bare interpreter did not reach Main:\n" + bare.Text();
      return;
    }
    PrintBreakdown();
  }
  ~Installed() {
    if (host) host->Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Where one start of the player goes, printed once.
  void PrintBreakdown() {
    Child loader;
    if (loader.Spawn({EMBERLYN_EXE, "--version"}, {"LD_DEBUG=statistics,libs"})) loader.Finish(false);
    int inits = 0;
    std::string cycles = "?", relocations = "?";
    for (const Line& l : loader.lines()) {
      if (l.text.find("calling init:") != std::string::npos) ++inits;
      auto after = [&](const char* what, std::string& out) {
        size_t at = l.text.find(what);
        if (at != std::string::npos && out == "?") out = l.text.substr(at + std::strlen(what));
      };
      after("total startup time in dynamic loader: ", cycles);
      after("                 number of relocations: ", relocations);
    }
    // A command that only prints its version: the start and the exit of the process.
    double versionRun = -1;
    {
      Child version;
      if (version.Spawn({EMBERLYN_EXE, "--version"}) && version.WaitFor("emberlyn")) {
        version.Finish(false);
        versionRun = version.Last()->seconds;
      }
    }
    Child run;
    if (!run.Spawn(playerArgs) || !run.WaitFor("player: Main returned")) return;
    run.Finish(true);
    const double total = run.Last()->seconds;
    double beforeRun = -1;
    for (const Line& l : run.lines())
      if (Stamp(l.text) >= 0) {
        beforeRun = l.seconds - Stamp(l.text);
        break;
      }
    auto at = [&](const char* text) {
      const Line* l = run.Find(text);
      return l ? Stamp(l->text) * 1000 : -1.0;
    };
    std::fprintf(stderr,
                 "where the player's start-up goes (one run, ms):\n"
                 "  dynamic loader of emberlyn: %d objects initialised, %s relocations, %s\n"
                 "  emberlyn --version, spawn to its output (process start and exit)  %6.2f\n"
                 "  spawn to the player's first log line (its clock starts)          %6.2f\n"
                 "  the player's clock (its log stamps, in 1 ms steps):\n"
                 "    update done (event StartApp)                                   %6.1f\n"
                 "    script engine starting (manifest loaded)                       %6.1f\n"
                 "    first script line (state, bindings, bundles, Main.lua run)     %6.1f\n"
                 "    Main returned                                                  %6.1f\n"
                 "  spawn to Main returned                                           %6.2f\n",
                 inits, relocations.c_str(), cycles.c_str(), versionRun * 1000, beforeRun * 1000,
                 at("player: event StartApp"), at("player: starting the script engine"), at("] lua: "),
                 at("player: Main returned"), total * 1000);
  }
};

Installed& Demo() {
  static Installed d;
  return d;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartupToMain(benchmark::State& state) {
  Installed& demo = Demo();
  if (!demo.error.empty()) {
    state.SkipWithError(demo.error.c_str());
    return;
  }
  std::vector<double> player, bare;
  for (auto _ : state) {
    Child run;
    if (!run.Spawn(demo.playerArgs) || !run.WaitFor("player: Main returned")) {
      state.SkipWithError(("the player did not reach Main:\n" + run.Text()).c_str());
      return;
    }
    const double p = run.Last()->seconds;
    run.Finish(true);
    const Line* summary = run.Find("player: summary");
    if (!summary || summary->text.find(" downloaded=0 ") == std::string::npos) {
      state.SkipWithError(("the installed demo was not up to date:\n" + run.Text()).c_str());
      return;
    }
    Child ref;
    if (!ref.Spawn(demo.bareArgs, {}, demo.bareCwd) || !ref.WaitFor("Main returned")) {
      state.SkipWithError(("the bare interpreter did not reach Main:\n" + ref.Text()).c_str());
      return;
    }
    const double b = ref.Last()->seconds;
    ref.Finish(false);
    player.push_back(p);
    bare.push_back(b);
    state.SetIterationTime(p);
  }
  const double pm = Median(player), bm = Median(bare);
  state.counters["player_ms"] = pm * 1000;
  state.counters["bare_ms"] = bm * 1000;
  state.counters["time_vs_luajit"] = bm > 0 ? pm / bm : 0;
  state.counters["speed_vs_luajit"] = pm > 0 ? bm / pm : 0;
}
BENCHMARK(BM_StartupToMain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
