/*
 * Turns raw option text into checked numbers, ports, host pairs and secrets, and throws CliError
 * when one does not fit. The port parser narrows the integer parser's range, and the host parser
 * hands it the part after the colon.
 */
#include "tools/CliArgs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace emberlyn::tools {

long ParseCliInt(const std::string& option, const std::string& text, long lo, long hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  char* end = nullptr;
  errno = 0;
  long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character that is not a digit, so "80x" leaves end at 'x' and is
  // refused; ERANGE catches numbers too large for a long.
  if (text.empty() || !end || *end || errno == ERANGE || v < lo || v > hi)
    throw CliError(option + " wants a number from " + range + ", not \"" + text + "\"");
  return v;
}

int ParseCliPort(const std::string& option, const std::string& text, bool allowAny) {
  return static_cast<int>(ParseCliInt(option, text, allowAny ? 0 : 1, 65535));
}

HostPort ParseCliHostPort(const std::string& option, const std::string& text) {
  auto colon = text.find(':');
  // A second colon is refused, so a bare IPv6 address does not pass.
  if (colon == std::string::npos || colon == 0 || text.find(':', colon + 1) != std::string::npos)
    throw CliError(option + " wants HOST:PORT, not \"" + text + "\"");
  HostPort hp;
  hp.host = text.substr(0, colon);
  hp.port = ParseCliPort(option + " port", text.substr(colon + 1), false);
  return hp;
}

std::string ReadCliSecretFile(const std::string& option, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CliError(option + ": cannot read " + path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) throw CliError(option + ": " + path + " is empty");
  return line;
}

}  // namespace emberlyn::tools
