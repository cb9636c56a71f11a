#pragma once
// Runs the emberlyn executable as a child process, collecting its stdout and stderr line by line.
#include <functional>
#include <string>
#include <vector>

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

}  // namespace emberlyn::testing
