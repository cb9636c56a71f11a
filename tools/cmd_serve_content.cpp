#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "tools/CliArgs.h"
#include "tools/ContentHost.h"
#include "tools/Packer.h"
#include "tools/commands.h"

namespace emberlyn::tools {
namespace {
// File scope, because a signal handler gets no context argument. Index 0 is the end that poll
// watches, index 1 the end the handler writes.
int g_stopPipe[2] = {-1, -1};
// Only write is called here, since it is async-signal-safe; printing or stopping the host is not
// allowed in a handler.
void OnSignal(int) {
  char c = 1;
  (void)!::write(g_stopPipe[1], &c, 1);
}
void ServeUsage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: emberlyn serve content DIR [--port P] [--faults SPEC]\n"
               "  DIR     a folder made by `emberlyn pack` (holds gameversion.txt and AndroidRelease/)\n"
               "  --port  port on 127.0.0.1 (default 0: any free port, printed at start)\n"
               "  --faults PATH=KIND[:N][*TIMES],...  KIND: drop:N badlength:D flip:OFFSET norange 404 500\n"
               "          delay:MS rate:BYTES_PER_S; PATH relative to DIR or \"*\"; TIMES limits the fault\n"
               "          to the first TIMES requests of the path\n");
}
}  // namespace

int CmdServeContent(int argc, char** argv) {
  // argv[0] is "content".
  std::string dir, faults;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      try {
        port = ParseCliPort(a, argv[++i], true);
      } catch (const CliError& e) {
        std::fprintf(stderr, "emberlyn serve content: %s\n", e.what());
        return 2;
      }
    } else if (a == "--faults" && i + 1 < argc) {
      faults = argv[++i];
    } else if (a == "-h" || a == "--help") {
      ServeUsage(stdout);
      return 0;
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      ServeUsage();
      return 2;
    }
  }
  if (dir.empty()) {
    ServeUsage();
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "emberlyn serve content: %s is not a folder\n", dir.c_str());
    return 2;
  }
  // What the player would refuse is not served either: it would fail later, at the first request.
  if (std::string why; !IsPackedContent(dir, why)) {
    std::fprintf(stderr, "emberlyn serve content: %s\n", why.c_str());
    return 2;
  }
  std::multimap<std::string, ContentFault> parsed;
  std::string err;
  if (!ParseContentFaults(faults, &parsed, &err)) {
    std::fprintf(stderr, "emberlyn serve content: %s\n", err.c_str());
    return 2;
  }
  ContentHost host(dir);
  host.SetFaults(std::move(parsed));
  std::mutex outMu;
  host.SetRequestObserver([&](const ContentRequestLog& r) {
    std::lock_guard<std::mutex> lock(outMu);
    std::printf("%s /%s range=%s status=%d bytes=%lld concurrent=%d\n", r.method.c_str(), r.path.c_str(),
                r.range.empty() ? "-" : r.range.c_str(), r.status, static_cast<long long>(r.bytesSent),
                host.Concurrent());
    std::fflush(stdout);
  });
  if (::pipe(g_stopPipe) != 0) return 1;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  if (!host.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "emberlyn serve content: cannot listen on 127.0.0.1:%ld: %s\n", port, std::strerror(errno));
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(outMu);
    std::printf("serving %s at %s\n", dir.c_str(), host.BaseUrl().c_str());
    std::fflush(stdout);
  }
  pollfd pfd{g_stopPipe[0], POLLIN, 0};
  while (::poll(&pfd, 1, -1) < 0 && errno == EINTR) {
  }
  host.Stop();
  std::printf("peak concurrent transfers: %d\n", host.PeakConcurrent());
  std::fflush(stdout);
  return 0;
}

}  // namespace emberlyn::tools
