// Scripts see every public operation and callback of the client, and the packages it hands over.
// Parameters of Send come as a table (strings and numbers become texts, booleans stay booleans);
// the callback of Send gets the decoded result as a table, or nil.
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "binder/Binder.h"
#include "net/GameNetClient.h"
#include "net/NetClientBindings.h"
#include "net/ScriptHosts.h"

namespace emberlyn {

namespace {
using Value = std::variant<bool, double, std::string>;
using Table = std::map<std::string, Value>;

std::shared_ptr<ActionParam> FromTable(const std::optional<Table>& t) {
  if (!t) return nullptr;
  auto p = std::make_shared<ActionParam>();
  for (const auto& [k, v] : *t) {
    if (auto b = std::get_if<bool>(&v)) {
      p->Set(k, *b);
    } else if (auto d = std::get_if<double>(&v)) {
      char buf[32];
      if (std::floor(*d) == *d && std::fabs(*d) < 1e15) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*d));
      } else {
        std::snprintf(buf, sizeof buf, "%.14g", *d);
      }
      p->Set(k, std::string(buf));
    } else {
      p->Set(k, std::get<std::string>(v));
    }
  }
  return p;
}

std::optional<Table> ToTable(const std::shared_ptr<ActionResult>& r) {
  if (!r) return std::nullopt;
  Table t;
  r->Foreach([&](const std::string& k, const std::any& v) {
    if (auto s = std::any_cast<std::string>(&v)) {
      t[k] = *s;
    } else if (auto b = std::any_cast<bool>(&v)) {
      t[k] = *b;
    } else if (auto i = std::any_cast<int32_t>(&v)) {
      t[k] = static_cast<double>(*i);
    } else if (auto u = std::any_cast<uint8_t>(&v)) {
      t[k] = static_cast<double>(*u);
    } else if (auto l = std::any_cast<int64_t>(&v)) {
      t[k] = static_cast<double>(*l);
    } else if (auto f = std::any_cast<float>(&v)) {
      t[k] = static_cast<double>(*f);
    } else if (auto d = std::any_cast<double>(&v)) {
      t[k] = *d;
    }
    return true;
  });
  return t;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// obj:Send(actionId, callback, param?, showLoading?). The arguments are converted here rather than
// by the binder, so that a refused one still discards the pairs the script wrote for this request.
void SendFromScript(GameNetClient& c, lua::Rest args) {
  try {
    const auto site = [](int arg) { return lua::Site{"GameNetClient", "Send", arg}; };
    lua_State* L = args.L;
    auto actionId = lua::Stack<int32_t>::Get(L, args.index(0), site(1));
    auto callback = lua::Stack<lua::LuaFunction>::Get(L, args.index(1), site(2));
    auto param = lua::Stack<std::optional<Table>>::Get(L, args.index(2), site(3));
    auto showLoading = lua::Stack<std::optional<bool>>::Get(L, args.index(3), site(4));
    GameAction::ResultCallback cb;
    if (callback.valid()) {
      cb = [callback](std::shared_ptr<ActionResult> r) { callback.Call(ToTable(r)); };
    }
    c.Send(actionId, cb, FromTable(param), showLoading.value_or(false));
  } catch (...) {
    c.Writer().ResetData();
    throw;
  }
}
}  // namespace

void RegisterGameNetClientBindings(lua::Binder& b) {
  b.Class<NetPackage>("NetPackage")
      .Field("ActionId", &NetPackage::ActionId)
      .Field("IsOverTime", &NetPackage::IsOverTime)
      .Field("ErrorMsg", &NetPackage::ErrorMsg)
      .Field("ErrorCode", &NetPackage::ErrorCode)
      .Field("Reader", &NetPackage::Reader)
      .Property(
          "UserData",
          [](NetPackage& p) {
            auto r = std::any_cast<lua::Ref>(&p.UserData);
            return r ? *r : lua::Ref();
          },
          [](NetPackage& p, lua::Ref r) { p.UserData = std::move(r); });
  b.Class<SocketPackage>("SocketPackage")
      .Base<NetPackage>()
      .Field("MsgId", &SocketPackage::MsgId)
      .Field("HasLoading", &SocketPackage::HasLoading);
  b.Class<HttpPackage>("HttpPackage")
      .Base<NetPackage>()
      .Property("error", [](HttpPackage& p) { return p.error(); })
      .Function("GetResponse", [](HttpPackage& p) { return AsString(p.GetResponse()); });

  b.Class<GameNetClient>("GameNetClient")
      .StaticFunction("Create", &GameNetClient::Create)
      .StaticProperty("Instance", [] { return GameNetClient::Instance(); })
      .StaticProperty("NetSuccess", [] { return GameNetClient::NetSuccess(); })
      .StaticField("OVER_TIME", &GameNetClient::OVER_TIME)
      .Constant("NETSUCCESS", GameNetClient::NETSUCCESS)
      .Function("SetUrl",
                [](GameNetClient& c, std::optional<std::string> url) {
                  // The login and its password go only where the deployment allows.
                  if (url) ScriptHosts::RequireUrl(*url);
                  c.SetUrl(std::move(url));
                })
      .Function("GetUrl", [](GameNetClient& c) { return c.GetUrl(); })
      .Function("Open", &GameNetClient::Open)
      .Function("Close", &GameNetClient::Close)
      .Function("ReBuildHearbeat", &GameNetClient::ReBuildHearbeat)
      .Function("Send", &SendFromScript)
      .Function("SendCurAction", &GameNetClient::SendCurAction)
      .Function("OnPushCallback", &GameNetClient::OnPushCallback)
      // The package may not be nil: the client reads it at once.
      .Function("OnHttpRespond",
                [](GameNetClient& c, lua::Required<std::shared_ptr<HttpPackage>> p) { c.OnHttpRespond(p); })
      .Function("RequestDelegate", [](GameNetClient& c, GameNetClient::Status s) { c.RequestDelegate(s); })
      .Function("OnNetError", &GameNetClient::OnNetError)
      .Function("OnNetTimeOut", &GameNetClient::OnNetTimeOut)
      .Function("OnSocketRespond", &GameNetClient::OnSocketRespond)
      .Property("Writer", [](GameNetClient& c) { return c.WriterPtr(); })
      .Property("NetSuccess", [](GameNetClient&) { return GameNetClient::NetSuccess(); })
      .Field("IsSocket", &GameNetClient::IsSocket)
      .Field("OnGetMsg", &GameNetClient::OnGetMsg)
      .Field("OnConnected", &GameNetClient::OnConnected)
      .Field("OnDisconnected", &GameNetClient::OnDisconnected)
      .Field("OnSendTimeOut", &GameNetClient::OnSendTimeOut)
      .Field("RequestNotify", &GameNetClient::RequestNotify)
      .Field("NetErrorCallback", &GameNetClient::NetErrorCallback)
      .Field("CommonCallback", &GameNetClient::CommonCallback)
      .Field("HeadFormater", &GameNetClient::HeadFormater);
  // The reference lists the arguments Send converts itself.
  lua::ApiMember send;
  send.kind = lua::ApiMember::Kind::Function;
  send.name = "Send";
  send.args = {lua::ApiTypeOf<int32_t>(), lua::ApiTypeOf<lua::LuaFunction>(), lua::ApiTypeOf<std::optional<Table>>(),
               lua::ApiTypeOf<std::optional<bool>>()};
  lua::ApiCatalog::Instance().Add("GameNetClient", std::move(send));
  b.Enum<GameNetClient::eNetError>("GameNetClient.eNetError", {{"eConnectFailed", GameNetClient::eNetError::eConnectFailed},
                                                               {"eTimeOut", GameNetClient::eNetError::eTimeOut}});
  b.Enum<GameNetClient::Status>("GameNetClient.Status", {{"eStartRequest", GameNetClient::Status::eStartRequest},
                                                         {"eEndRequest", GameNetClient::Status::eEndRequest}});
  b.Enum<GameNetClient::ErrorCode>("GameNetClient.ErrorCode", {{"Success", GameNetClient::ErrorCode::Success},
                                                               {"ConnectError", GameNetClient::ErrorCode::ConnectError},
                                                               {"TimeOutError", GameNetClient::ErrorCode::TimeOutError}});
}

void RegisterNetClientBindings(lua::Binder& b) {
  RegisterGameNetClientBindings(b);
  RegisterSocketConnectBindings(b);
  RegisterHttpHelperBindings(b);
}

}  // namespace emberlyn
