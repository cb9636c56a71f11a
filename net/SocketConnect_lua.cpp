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
      .Factory([](const std::string& host, int32_t port, std::shared_ptr<IHeadFormater> formater,
                  std::shared_ptr<NetWriter> writer) {
        // The checked address, so a second lookup cannot lead elsewhere.
        return std::make_shared<SocketConnect>(ScriptHosts::RequireHost(host, port), port, std::move(formater),
                                               std::move(writer));
      })
      .Constant("ErrorMsg", std::string(SocketConnect::ErrorMsg))
      .Function("Connect", &SocketConnect::Connect)
      .Function("Send", [](SocketConnect& s, std::optional<std::string> data, int32_t actionId) {
        if (!data) return;
        s.Send(Bytes(data->begin(), data->end()), actionId);
      })
      .Function("ReBuildHearbeat", &SocketConnect::ReBuildHearbeat)
      .Function("DequeuePush", &SocketConnect::DequeuePush)
      .Function("Close", &SocketConnect::Close)
      .Function("Disconnect", &SocketConnect::Disconnect)
      .Function("IsConnected", &SocketConnect::IsConnected)
      .Function("Dispose", &SocketConnect::Dispose)
      .Property(
          "DiconnectMsg", [](SocketConnect& s) { return s.DiconnectMsg(); },
          [](SocketConnect& s, const std::string& m) { s.SetDiconnectMsg(m); })
      .Property(
          "NewConnection", [](SocketConnect& s) { return s.NewConnection.load(); },
          [](SocketConnect& s, bool v) { s.NewConnection = v; })
      .Property(
          "NewDisconnection", [](SocketConnect& s) { return s.NewDisconnection.load(); },
          [](SocketConnect& s, bool v) { s.NewDisconnection = v; });
}

}  // namespace emberlyn
