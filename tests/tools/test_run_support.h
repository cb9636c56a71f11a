#pragma once
// Runs the emberlyn executable as a child process, collecting its stdout and stderr line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace emberlyn::testing {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not exit by itself in time (it was killed)
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::vector<std::string> lines;
  std::string Text() const;
  // Index of the first line containing text at or after `from`, or -1.
  int Find(const std::string& text, int from = 0) const;
  int Count(const std::string& text) const;
};

// onLine is called for every line as it arrives; it may send the child a signal through `signal`.
struct ChildOptions {
  int timeoutSeconds = 120;
  std::vector<std::string> env;  // extra NAME=VALUE entries
  std::function<void(const std::string& line, const std::function<void(int sig)>& signal)> onLine;
};

ChildResult RunChild(const std::vector<std::string>& args, const ChildOptions& options = {});

// Copies demo/ to <dir>/src, packs it into <dir>/content, serves it on loopback and runs
// `emberlyn run --fast --content URL --data <dir>/data` with the extra arguments. A failed pack comes
// back as exit code -2 with the reason as its only line.
ChildResult RunPackedDemo(const std::string& dir, const std::vector<std::string>& extraArgs = {},
                          const ChildOptions& options = {});

// A child that answers at once (options, help, the content tools): a shorter time limit.
ChildOptions QuickChild();

// A copy of demo/ in a fresh folder (src/), packed into content/ and played on data/; a case changes
// the copy where it needs to.
class DemoCopyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::filesystem::path src() const { return dir.path() / "src"; }
  std::filesystem::path content() const { return dir.path() / "content"; }
  std::filesystem::path data() const { return dir.path() / "data"; }
  void AppendToMain(const std::string& lua);
  // Packs src() into content() as version 1.
  void Pack();
  // `emberlyn run [--fast] --content C --data data()` and the extra arguments; C is content()
  // unless given.
  ChildResult RunPlayer(const std::vector<std::string>& extra, const ChildOptions& options = {}, bool fast = true,
                        const std::string& contentArg = "");
  TempDir dir;
};

}  // namespace emberlyn::testing
