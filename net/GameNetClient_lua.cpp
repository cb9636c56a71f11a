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

// A nil table gives a null ActionParam, which Send passes on to the action as a null pointer; an
// empty table gives an object without values, so the two stay distinct. Table is a std::map, so
// Set is called in key order, not in the order the script wrote the entries.
std::shared_ptr<ActionParam> FromTable(const std::optional<Table>& t) {
  if (!t) return nullptr;
  auto p = std::make_shared<ActionParam>();
  for (const auto& [k, v] : *t) {
    if (auto b = std::get_if<bool>(&v)) {
      p->Set(k, *b);
    } else if (auto d = std::get_if<double>(&v)) {
      // 32 bytes hold either format: %lld prints at most a sign and 15 digits here, and a long
      // %.14g result such as -1.2345678901234e-308 takes 21 characters.
      char buf[32];
      // Whole numbers must reach the server without a fraction or an exponent: 5.0 becomes "5",
      // and 123456789012345 keeps all its digits, where %.14g would round it to exponent form. The
      // bound also guards the cast, because infinity equals its own floor but fails the 1e15 test.
      // NaN fails the first test; 2.5 goes the other way too and becomes "2.5".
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

// A null result becomes nil for the script. The pointer form of any_cast matches the exact stored
// type and yields null otherwise, so a value of a type without a branch here is left out of the
// table and no error is raised. A new value type in ActionResult therefore needs its own branch.
// Numbers become double, which holds whole numbers exactly up to 2^53.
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

// Copies byte for byte, zero bytes included, with no change of encoding.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// obj:Send(actionId, callback, param?, showLoading?). The arguments are converted here rather than
// by the binder, so that a refused one still discards the pairs the script wrote for this request.
void SendFromScript(GameNetClient& c, lua::Rest args) {
  try {
    // Names the argument for a conversion error. Site counts arguments from 1 while args.index
    // counts from 0, so the table at index(2) is reported as argument 3.
    const auto site = [](int arg) { return lua::Site{"GameNetClient", "Send", arg}; };
    lua_State* L = args.L;
    auto actionId = lua::Stack<int32_t>::Get(L, args.index(0), site(1));
    auto callback = lua::Stack<lua::LuaFunction>::Get(L, args.index(1), site(2));
    auto param = lua::Stack<std::optional<Table>>::Get(L, args.index(2), site(3));
    auto showLoading = lua::Stack<std::optional<bool>>::Get(L, args.index(3), site(4));
    GameAction::ResultCallback cb;
    if (callback.valid()) {
      // The function handle is captured by value because the reply comes after this call has
      // returned. The client runs cb only once a reply is decoded; a failed HTTP request goes to
      // NetErrorCallback instead.
      cb = [callback](std::shared_ptr<ActionResult> r) { callback.Call(ToTable(r)); };
    }
    // Without a fourth argument showLoading is false, and RequestNotify is then not called for
    // this request. The flag matters in HTTP mode only, since the socket branch of Send returns
    // before using it.
    c.Send(actionId, cb, FromTable(param), showLoading.value_or(false));
  } catch (...) {
    // Send has a WriterCycle of its own, but that starts only once Send is entered. A conversion
    // that throws above never gets there, and without this reset its pairs would go out with the
    // next request. When Send itself threw, the reset simply repeats. The rethrow keeps the
    // original exception for the script.
    c.Writer().ResetData();
    throw;
  }
}
}  // namespace

// Each Doc belongs to the member registered just before it, so move the two together. NetPackage
// comes first because both other package classes name it as their base. Send has no Doc in the
// chain; its entry is built by hand further down.
void RegisterGameNetClientBindings(lua::Binder& b) {
  // IsOverTime is set in HttpSendRoutine, by a request time-out or by comparing whole elapsed
  // seconds with OVER_TIME. With the default of 30, a reply after 30.9 s counts as 30 and is not
  // over time.
  b.Class<NetPackage>("NetPackage")
      .About(
          "A reply (or a push) of the game server as the client hands it over: its action, its error and a reader "
          "positioned on its body.")
      .Field("ActionId", &NetPackage::ActionId)
      .Doc("The number of the action the package belongs to.")
      .Field("IsOverTime", &NetPackage::IsOverTime)
      .Doc("True when an HTTP request took longer than 30 seconds.")
      .Field("ErrorMsg", &NetPackage::ErrorMsg)
      .Doc("The server's message (the reply's description), or the error text.")
      .Field("ErrorCode", &NetPackage::ErrorCode)
      .Doc("The reply's status: 0 is success; the server's own error numbers otherwise.")
      .Field("Reader", &NetPackage::Reader)
      .Doc("The `NetReader` over the reply's body, ready to read its fields.")
      .Property(
          "UserData",
          [](NetPackage& p) {
            // UserData is a std::any, and the pointer cast gives null when it is empty or holds
            // something other than a lua::Ref. The script then gets an empty Ref instead of an
            // exception.
            auto r = std::any_cast<lua::Ref>(&p.UserData);
            return r ? *r : lua::Ref();
          },
          [](NetPackage& p, lua::Ref r) { p.UserData = std::move(r); })
      .Doc("Any value the scripts want to keep with the package; the client never sets it.");
  // A successful SendCurAction reply over HTTP is turned into this type by
  // SocketPackage::FromReader, so an OnGetMsg handler sees one package type in both modes.
  b.Class<SocketPackage>("SocketPackage")
      .About(
          "A package received over the socket (or a successful reply of a script-written HTTP request), as the "
          "client's message callback or `SocketConnect:DequeuePush` hands it over.")
      .Base<NetPackage>()
      .Field("MsgId", &SocketPackage::MsgId)
      .Doc("The message id of the request this answers, or of the push.")
      .Field("HasLoading", &SocketPackage::HasLoading)
      .Doc("A flag free for the scripts (for example, whether a loading screen waits on this reply).");
  // OnHttpRespond looks at error first and calls GetResponse only when it is empty; a script that
  // handles the package itself can follow the same order.
  b.Class<HttpPackage>("HttpPackage")
      .About("The reply of a request sent over HTTP.")
      .Base<NetPackage>()
      .Property("error", [](HttpPackage& p) { return p.error(); })
      .Doc("\"http request over time\" after a time-out, else the request's error text (empty when it succeeded).")
      .Function("GetResponse", [](HttpPackage& p) { return AsString(p.GetResponse()); })
      .Doc(
          "The reply's body as a string of bytes, un-gzipped when the server sent it gzip-encoded (a damaged gzip body "
          "is a script error).");

  // OVER_TIME is bound by address and the NETSUCCESS constant by value. A new OVER_TIME gives
  // later requests a new time-out, for example 10 makes it (10 + 1) * 1000 = 11000 ms, while a
  // request already under way keeps its time-out but is compared with the new value when it ends.
  // MaxPushesPerFrame and MaxReplyBytes are not registered here, so these bindings give scripts no
  // way to change them.
  b.Class<GameNetClient>("GameNetClient")
      .About(
          "The game-server client: one numbered action per request over a TCP socket (4-byte length frames and a "
          "heartbeat) or by HTTP PUT, chosen by the URL. Make it once with `GameNetClient.Create()`, `SetUrl`, then "
          "`Open` (socket mode) and `Send`.")
      .StaticFunction("Create", &GameNetClient::Create)
      .Doc(
          "Makes the client's scene object and returns it; call it once (each call makes a new one and `Instance` "
          "names the last).")
      .StaticProperty("Instance", [] { return GameNetClient::Instance(); })
      .Doc("The client `Create` made last, or nil.")
      .StaticProperty("NetSuccess", [] { return GameNetClient::NetSuccess(); })
      .Doc("0, the status of a successful reply.")
      .StaticField("OVER_TIME", &GameNetClient::OVER_TIME)
      .Doc("Seconds an HTTP request may take before it counts as over time (default 30).")
      .Constant("NETSUCCESS", GameNetClient::NETSUCCESS)
      .Doc("0, the status of a successful reply.")
      .Function("SetUrl",
                [](GameNetClient& c, std::optional<std::string> url) {
                  // The login and its password go only where the deployment allows.
                  if (url) ScriptHosts::RequireUrl(*url);
                  // Runs after the host check, so a URL that check throws on leaves the previous
                  // URL and mode in place. Nil skips the check and clears the URL, which also
                  // turns socket mode off.
                  c.SetUrl(std::move(url));
                })
      .Doc(
          "Sets the server: \"host:port\" selects the socket, an \"http://\" or \"https://\" URL selects HTTP (the "
          "host must be one the deployment allows, see the README's sandbox table).",
          {"url"})
      .Function("GetUrl", [](GameNetClient& c) { return c.GetUrl(); })
      .Doc("The URL `SetUrl` set, or nil.")
      .Function("Open", &GameNetClient::Open)
      .Doc(
          "Socket mode: connects and starts the heartbeat (every 10 s; it also re-opens a dropped connection). "
          "`OnConnected` is called once connected.")
      .Function("Close", &GameNetClient::Close)
      .Doc("Closes the socket connection, if one is open.")
      .Function("ReBuildHearbeat", &GameNetClient::ReBuildHearbeat)
      .Doc("Restarts the socket's heartbeat timer.")
      .Function("Send", &SendFromScript)
      .Function("SendCurAction", &GameNetClient::SendCurAction)
      .Doc(
          "Sends what the script wrote into `Writer` as action `actionId`; the reply reaches `OnGetMsg`. A send that "
          "fails discards what was written.",
          {"actionId"})
      .Function("OnPushCallback", &GameNetClient::OnPushCallback)
      .Doc("Decodes a package the server pushed, with the action of its number.", {"package"})
      // The package may not be nil: the client reads it at once.
      .Function("OnHttpRespond",
                [](GameNetClient& c, lua::Required<std::shared_ptr<HttpPackage>> p) { c.OnHttpRespond(p); })
      .Doc("Handles the reply of an HTTP request sent with `Send`.", {"package"})
      .Function("RequestDelegate", [](GameNetClient& c, GameNetClient::Status s) { c.RequestDelegate(s); })
      .Doc("Does nothing: the default `RequestNotify`.", {"status"})
      .Function("OnNetError", &GameNetClient::OnNetError)
      .Doc("Reports a connect error for `actionId` to `NetErrorCallback`.", {"actionId", "message"})
      .Function("OnNetTimeOut", &GameNetClient::OnNetTimeOut)
      .Doc("Reports a time-out for `actionId` to `NetErrorCallback`.", {"actionId"})
      .Function("OnSocketRespond", &GameNetClient::OnSocketRespond)
      .Doc("Handles a reply package received over the socket.", {"package"})
      .Property("Writer", [](GameNetClient& c) { return c.WriterPtr(); })
      .Doc("The request writer: write \"key=value\" pairs with it before `SendCurAction`.")
      .Property("NetSuccess", [](GameNetClient&) { return GameNetClient::NetSuccess(); })
      .Doc("0, the status of a successful reply.")
      .Field("IsSocket", &GameNetClient::IsSocket)
      .Doc("True in socket mode (set by `SetUrl`).")
      .Field("OnGetMsg", &GameNetClient::OnGetMsg)
      .Doc(
          "`fn(package)`: every package the socket receives and every successful reply of a `SendCurAction` over HTTP.")
      .Field("OnConnected", &GameNetClient::OnConnected)
      .Doc("`fn()`: called after the socket connected.")
      .Field("OnDisconnected", &GameNetClient::OnDisconnected)
      .Doc("`fn(message)`: called after the socket connection dropped (the heartbeat re-opens it).")
      .Field("OnSendTimeOut", &GameNetClient::OnSendTimeOut)
      .Doc("`fn()`: an HTTP `SendCurAction` request took longer than `OVER_TIME`.")
      .Field("RequestNotify", &GameNetClient::RequestNotify)
      .Doc(
          "`fn(status)`: `GameNetClient.Status.eStartRequest` and `eEndRequest` around each HTTP `Send` (show and hide "
          "a loading mark).")
      .Field("NetErrorCallback", &GameNetClient::NetErrorCallback)
      .Doc(
          "`fn(kind, actionId, message)`: a network error after a request was sent (kind is "
          "`GameNetClient.eNetError.eConnectFailed`); the default logs \"Net error:...\" at error level.")
      .Field("CommonCallback", &GameNetClient::CommonCallback)
      .Doc("`fn(reader)` run on every reply before its action decodes it; return false to stop the decoding.")
      .Field("HeadFormater", &GameNetClient::HeadFormater)
      .Doc("Reads the reply heads (the default one reads this server's binary head).");
  // The reference lists the arguments Send converts itself.
  lua::ApiMember send;
  send.kind = lua::ApiMember::Kind::Function;
  send.name = "Send";
  // SendFromScript takes its arguments as lua::Rest, so their types are spelled out here. These
  // four types, the four names below and index(0) to index(3) in SendFromScript match by position
  // and must change together.
  send.args = {lua::ApiTypeOf<int32_t>(), lua::ApiTypeOf<lua::LuaFunction>(), lua::ApiTypeOf<std::optional<Table>>(),
               lua::ApiTypeOf<std::optional<bool>>()};
  send.params = {"actionId", "callback", "params", "showLoading"};
  send.doc =
      "Sends action `actionId` (1001 login, 1002 register, 1005 role, 1008 world, ...) with `params` (a table of "
      "strings, numbers and booleans) and calls `callback(result)` with the decoded reply as a table, or nil. Raises a "
      "script error when the action id is unknown or the socket cannot connect (the server is down): wrap it in "
      "`pcall` where that may happen; errors after sending reach `NetErrorCallback`.";
  // The class name must be the one registered above, so that the entry joins the same class. The
  // move leaves send unusable for further reading.
  lua::ApiCatalog::Instance().Add("GameNetClient", std::move(send));
  // NetErrorCallback receives the kind as a plain int32_t, 0 or 1, not as a value of this enum
  // type.
  b.Enum<GameNetClient::eNetError>(
      "GameNetClient.eNetError",
      {{"eConnectFailed", GameNetClient::eNetError::eConnectFailed}, {"eTimeOut", GameNetClient::eNetError::eTimeOut}});
  b.About("GameNetClient.eNetError",
          "Kinds of network error `NetErrorCallback` receives (every reported error is `eConnectFailed`).");
  // The start status comes before the request is sent, the end status after it finished but before
  // its reply is handled. If the start handler destroys the client, the request is not sent and no
  // end status follows.
  b.Enum<GameNetClient::Status>("GameNetClient.Status", {{"eStartRequest", GameNetClient::Status::eStartRequest},
                                                         {"eEndRequest", GameNetClient::Status::eEndRequest}});
  b.About("GameNetClient.Status", "What `RequestNotify` receives around an HTTP request.");
  b.Enum<GameNetClient::ErrorCode>("GameNetClient.ErrorCode",
                                   {{"Success", GameNetClient::ErrorCode::Success},
                                    {"ConnectError", GameNetClient::ErrorCode::ConnectError},
                                    {"TimeOutError", GameNetClient::ErrorCode::TimeOutError}});
  b.About("GameNetClient.ErrorCode", "Status codes of a reply's head.");
}

// Single entry point for the three groups of network bindings; a further group needs its call
// here.
void RegisterNetClientBindings(lua::Binder& b) {
  RegisterGameNetClientBindings(b);
  RegisterSocketConnectBindings(b);
  RegisterHttpHelperBindings(b);
}

}  // namespace emberlyn
