#pragma once
// Strict parsing of command-line values shared by the subcommands: a value is taken whole or refused
// with a message naming the option ("--port wants a number from 1 to 65535, not 70000").
#include <stdexcept>
#include <string>

namespace emberlyn::tools {

struct CliError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A decimal integer from lo to hi, all of `text`.
long ParseCliInt(const std::string& option, const std::string& text, long lo, long hi);
// A TCP port; zero (any free port) only when allowAny.
int ParseCliPort(const std::string& option, const std::string& text, bool allowAny);
struct HostPort {
  std::string host;
  int port = 0;
};
// "HOST:PORT" with a non-empty host and a port from 1 to 65535.
HostPort ParseCliHostPort(const std::string& option, const std::string& text);
// A secret read from a file (the first line); keeps it out of the process list.
std::string ReadCliSecretFile(const std::string& option, const std::string& path);

}  // namespace emberlyn::tools
