// Scripts can make and drive a connection directly: constructor, Connect, Send, ReBuildHearbeat,
// DequeuePush, Close, Disconnect, IsConnected, Dispose and the connection flags. Bytes are strings.
#include <string>

#include "binder/Binder.h"
#include "net/NetClientBindings.h"
#include "net/ScriptHosts.h"
#include "net/SocketConnect.h"

namespace emberlyn {

void RegisterSocketConnectBindings(lua::Binder& b) {
  b.Class<SocketConnect>("SocketConnect")
      .About(
          "A TCP connection to a game server that speaks the framework's framing (a 4-byte little-endian length before "
          "each package), with a heartbeat every 10 seconds. Received packages wait in a queue for the main thread; "
          "the host must be one the scripts are allowed to reach.")
      .Factory([](const std::string& host, int32_t port, std::shared_ptr<IHeadFormater> formater,
                  std::shared_ptr<NetWriter> writer) {
        // The checked address, so a second lookup cannot lead elsewhere.
        return std::make_shared<SocketConnect>(ScriptHosts::RequireHost(host, port), port, std::move(formater),
                                               std::move(writer));
      })
      .Doc(
          "Makes a connection to `host`:`port` (not yet connected) that parses replies with `formater` and builds the "
          "heartbeat with `writer`; a host the scripts may not reach is a script error.",
          {"host", "port", "formater", "writer"})
      .Constant("ErrorMsg", std::string(SocketConnect::ErrorMsg))
      .Doc("\"Error\", the `DiconnectMsg` of a dropped connection.")
      .Function("Connect", &SocketConnect::Connect)
      .Doc(
          "Connects (blocking), dropping an earlier socket first; starts the heartbeat on the first success. A failure "
          "is a script error.")
      .Function("Send",
                [](SocketConnect& s, std::optional<std::string> data, int32_t actionId) {
                  if (!data) return;
                  s.Send(Bytes(data->begin(), data->end()), actionId);
                })
      .Doc(
          "Sends bytes as they are (build them with `NetWriter:PostData`, which adds the length), connecting first "
          "when needed; nil sends nothing and errors are only logged.",
          {"data", "actionId"})
      .Function("ReBuildHearbeat", &SocketConnect::ReBuildHearbeat)
      .Doc(
          "Rebuilds the heartbeat from the writer's present session fields (do it after logging in); it uses up one "
          "message id.")
      .Function("DequeuePush", &SocketConnect::DequeuePush)
      .Doc("Takes the oldest received package (a `SocketPackage`), or nil when none is waiting.")
      .Function("Close", &SocketConnect::Close)
      .Doc("Closes the connection and stops the heartbeat; no disconnect flag is set.")
      .Function("Disconnect", &SocketConnect::Disconnect)
      .Doc(
          "Closes the socket when connected, keeps `message` as `DiconnectMsg` and sets `NewDisconnection`; the "
          "heartbeat keeps trying to reconnect.",
          {"message"})
      .Function("IsConnected", &SocketConnect::IsConnected)
      .Doc("True while a socket exists and is connected.")
      .Function("Dispose", &SocketConnect::Dispose)
      .Doc("Marks the connection as disposed; it does not close it (call `Close`).")
      .Property(
          "DiconnectMsg", [](SocketConnect& s) { return s.DiconnectMsg(); },
          [](SocketConnect& s, const std::string& m) { s.SetDiconnectMsg(m); })
      .Doc("The message of the last disconnection (\"Error\" when the connection dropped).")
      .Property(
          "NewConnection", [](SocketConnect& s) { return s.NewConnection.load(); },
          [](SocketConnect& s, bool v) { s.NewConnection = v; })
      .Doc("Set when a connect succeeded; clear it once you have handled it.")
      .Property(
          "NewDisconnection", [](SocketConnect& s) { return s.NewDisconnection.load(); },
          [](SocketConnect& s, bool v) { s.NewDisconnection = v; })
      .Doc("Set when the connection dropped; clear it once you have handled it.");
}

}  // namespace emberlyn
