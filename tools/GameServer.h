#pragma once
// Loopback test game server: the numbered-action protocol over TCP frames and over HTTP PUT.
// Listens on 127.0.0.1 only. Used by `emberlyn serve game` and started in-process by tests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/Bytes.h"

namespace emberlyn::tools {

struct GameServerOptions {
  int port = 0;                                 // TCP frames; 0 = ephemeral
  int httpPort = 0;                             // HTTP PUT; 0 = ephemeral, -1 = off
  std::string signKey;                          // the request signing key
  std::string passwordKey = "12345678";         // key of the login password cipher
  std::map<std::string, std::string> accounts;  // Pid -> password; empty: any non-empty password
  int pushIntervalMs = 0;                       // > 0: a push to every socket client this often
  int32_t pushActionId = 1008;
  std::string roleName = "勇者";
  std::string tlsCertFile;  // both set: the HTTP side speaks https
  std::string tlsKeyFile;
  std::function<void(const std::string&)> log;  // one line per request; null: quiet
  // Per connection: bytes of an unfinished request, and how long a connection may stay silent
  // while it holds one (or any connection at all, for HTTP heads).
  std::size_t maxPendingBytes = std::size_t(4) << 20;
  std::size_t maxHeadBytes = 16 << 10;  // an HTTP head up to its blank line
  int idleTimeoutMs = 30000;
  std::size_t maxLoggedValue = 120;  // longer values are cut in the log
};

// Fault modes; they hold until changed.
struct GameServerFaults {
  bool splitBytes = false;         // replies written one byte per write
  int extraPushesPerWrite = 0;     // this many pushes written together with each reply in one write
  bool gzipReplies = false;        // socket bodies gzipped; HTTP with Content-Encoding: gzip
  bool wrongLength = false;        // the package's own length field is one short
  bool shortLength = false;        // a frame length below 4 instead of the reply
  bool hugeLength = false;         // a frame length of 0x7fffffff instead of the reply
  bool truncatedHead = false;      // a package whose head fields run past its end
  bool dropOnRequest = false;      // close the connection instead of answering
  bool refuseConnections = false;  // accept and close at once
  bool stallReading = false;       // stop reading requests
  int delayMs = 0;                 // wait before every reply
};

struct GameRequestRecord {
  bool http = false;
  int32_t actionId = 0;
  int32_t msgId = 0;
  bool signatureOk = false;
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in order
  std::string Param(const std::string& key) const;
};

class GameServer {
 public:
  explicit GameServer(GameServerOptions options = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  int port() const;
  int httpPort() const;
  std::string socketUrl() const;  // "127.0.0.1:P"
  std::string httpUrl() const;    // "http(s)://127.0.0.1:P/"

  void SetFaults(const GameServerFaults& f);
  GameServerFaults faults() const;
  // Closes every open socket connection (the clients see the server go away).
  void DropAll();
  // Sends one push to every socket client now.
  void PushNow();
  // Stops accepting (connects are refused) / accepts again on the same port.
  void StopListening();
  void StartListening();

  std::vector<GameRequestRecord> requests() const;
  int requestCount(int32_t actionId) const;
  int connectionCount() const;  // accepted so far
  int openConnections() const;

  // The reply package: [len][status][msgId][descLen][desc][actionId][timeLen][time][body].
  static Bytes BuildPackage(int32_t status, int32_t msgId, const std::string& desc, int32_t actionId,
                            const std::string& time, const Bytes& body);
  // Parses "?d=..." / "d=..." request text; false when it is not one.
  static bool ParseRequest(const std::string& text, const std::string& signKey, GameRequestRecord& out);
  static std::string UrlDecode(std::string_view s);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace emberlyn::tools
