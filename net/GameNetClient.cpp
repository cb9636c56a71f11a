#include "net/GameNetClient.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "net/ActionFactory.h"
#include "net/DefaultHeadFormater.h"

namespace emberlyn {

namespace {
std::string NotFoundText(int32_t actionId) {
  return "Not found " + std::to_string(actionId) + " of GameAction object.";
}

// One request owns the shared writer from its first pair to its body. Commit hands the body over and
// starts the next request clean; leaving without commit (a parameter error, a connect error) rolls the
// pairs back, so nothing of this request can ride along with the next one.
class WriterCycle {
 public:
  explicit WriterCycle(NetWriter& w) : w_(w) {}
  ~WriterCycle() {
    if (!done_) w_.ResetData();
  }
  WriterCycle(const WriterCycle&) = delete;
  WriterCycle& operator=(const WriterCycle&) = delete;
  void Commit() {
    w_.ResetData();
    done_ = true;
  }

 private:
  NetWriter& w_;
  bool done_ = false;
};
}  // namespace

void GameNetClient::DefaultNetError(int32_t, int32_t actionId, const std::string& strMsg) {
  engine::Debug::LogError("Net error:" + std::to_string(actionId) + "-" + strMsg);
}

GameNetClient::GameNetClient()
    : RequestNotify([this](Status s) { RequestDelegate(s); }),
      NetErrorCallback(&GameNetClient::DefaultNetError),
      HeadFormater(std::make_shared<DefaultHeadFormater>()) {}

GameNetClient* GameNetClient::Create() {
  auto* go = engine::GameObject::Create("GameNetClient");
  auto* client = go->AddComponent<GameNetClient>();
  s_instance = client;  // the constructor set the initial handlers and formatter
  engine::Object::DontDestroyOnLoad(go);
  client->_writer = std::make_shared<NetWriter>();
  return client;
}

void GameNetClient::SetUrl(std::optional<std::string> url) {
  s_strUrl = std::move(url);
  IsSocket = s_strUrl && s_strUrl->find("http") == std::string::npos;
  _writer->SetIsSocket(IsSocket);
}

void GameNetClient::Open() {
  if (mSocket) return;
  std::string url = s_strUrl.value_or("");
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    auto at = url.find(':', from);
    parts.push_back(url.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  if (parts.size() != 2) {
    engine::Debug::LogError("Url is error:" + url);
    return;
  }
  std::size_t used = 0;
  int port = std::stoi(parts[1], &used);  // not a number: the error reaches the caller
  if (used != parts[1].size()) throw std::invalid_argument("Url port is not a number:" + parts[1]);
  mSocket = std::make_unique<SocketConnect>(parts[0], port, HeadFormater, _writer);
  mSocket->Connect();
}

void GameNetClient::Close() {
  if (mSocket) mSocket->Close();
}

void GameNetClient::ReBuildHearbeat() {
  if (mSocket) mSocket->ReBuildHearbeat();
}

std::shared_ptr<engine::WebRequest> GameNetClient::MakePut(const Bytes& body) const {
  auto req = engine::WebRequest::Put(s_strUrl.value_or(""), body);
  // Without a reply in time the request ends and is reported as over time.
  req->SetTimeoutMs((static_cast<long>(OVER_TIME) + 1) * 1000L);
  engine::WebLimits limits;
  limits.maxBodyBytes = MaxReplyBytes;
  req->SetLimits(limits);
  return req;
}

int64_t GameNetClient::ElapsedSeconds(std::chrono::system_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(engine::Clock::Now() - start).count();
}

void GameNetClient::ReportError(int32_t actionId, const std::string& text) {
  engine::SafeInvoke(NetErrorCallback, static_cast<int32_t>(eNetError::eConnectFailed), actionId, text);
}

void GameNetClient::Send(int32_t actionId, ResultCallback callback, std::shared_ptr<ActionParam> actionParam,
                         bool showLoading) {
  WriterCycle cycle(*_writer);  // an unknown id discards the pairs written for it as well
  auto action = ActionFactory::Create(actionId);
  if (!action) throw std::invalid_argument(NotFoundText(actionId));
  action->AddCallback(callback);
  if (IsSocket) {
    Open();
    action->Head.MsgId = _writer->MsgId() - 1;
    Bytes bytes = action->Send(actionParam.get(), *_writer);
    cycle.Commit();
    if (mSocket) mSocket->Send(bytes, actionId, engine::Time::frameCount());  // no socket: the bad URL is logged
    return;
  }
  // The body is built now, so errors in the parameters reach the caller.
  Bytes body = action->Send(actionParam.get(), *_writer);
  cycle.Commit();  // before the routine: its RequestNotify may send a request of its own
  auto package = std::make_shared<HttpPackage>();
  package->WwwObject = MakePut(body);
  package->ActionId = action->ActionId();
  package->Action = action;
  package->Reader = std::make_shared<NetReader>(HeadFormater);
  StartRoutine(HttpSendRoutine(package, showLoading));
}

void GameNetClient::SendCurAction(int32_t actionId) {
  WriterCycle cycle(*_writer);
  if (IsSocket) {
    Open();
    Bytes bytes = _writer->PostData();
    cycle.Commit();
    if (mSocket) mSocket->Send(bytes, actionId, engine::Time::frameCount());
    return;
  }
  auto request = MakePut(_writer->PostData());
  cycle.Commit();
  StartRoutine(HttpSendCurRoutine(request, actionId));
}

engine::Routine GameNetClient::HttpSendRoutine(std::shared_ptr<HttpPackage> package, bool showLoading) {
  // Every callback below may destroy this client: nothing of it is touched once the handle is null.
  engine::Handle<GameNetClient> self(this);
  auto start = engine::Clock::Now();
  if (showLoading && !engine::InvokeOn(self, RequestNotify, Status::eStartRequest)) co_return;
  package->WwwObject->SendWebRequest();
  co_await package->WwwObject;
  if (showLoading && !engine::InvokeOn(self, RequestNotify, Status::eEndRequest)) co_return;
  if (ElapsedSeconds(start) > OVER_TIME || package->WwwObject->errorKind() == engine::WebErrorKind::Timeout)
    package->IsOverTime = true;
  try {
    OnHttpRespond(package);
  } catch (const std::exception& e) {
    // A reply that cannot be read (damaged gzip, a head running past its end) ends the request.
    engine::Debug::LogException(e.what());
    if (self) ReportError(package->ActionId, e.what());
  }
}

void GameNetClient::OnHttpRespond(std::shared_ptr<HttpPackage> package) {
  if (!package) return;
  std::string err = package->error();
  if (!err.empty()) {
    ReportError(package->ActionId, err);
    return;
  }
  Bytes bytes = package->GetResponse();
  // A script may have cleared the reader: nothing to read the reply with.
  if (!package->Reader) {
    ReportError(package->ActionId, "reply head error");
    return;
  }
  if (!package->Reader->PushNetStream(bytes, NetworkType::Http, ResponseContentType::Stream)) {
    ReportError(package->ActionId, "reply head error");
    return;
  }
  if (package->Reader->Success()) {
    OnRespond(package);
  } else {
    ReportError(package->ActionId, package->Reader->Description());
  }
}

void GameNetClient::OnRespond(const std::shared_ptr<NetPackage>& package) {
  auto& reader = package->Reader;
  if (reader && (!CommonCallback || engine::SafeInvoke(CommonCallback, *reader)) && package->Action &&
      package->Action->TryDecodePackage(*reader)) {
    package->Action->OnCallback(package->Action->GetResponseData());
    return;
  }
  engine::Debug::Log("Decode package fail.");
}

engine::Routine GameNetClient::HttpSendCurRoutine(std::shared_ptr<engine::WebRequest> request, int32_t actionId) {
  engine::Handle<GameNetClient> self(this);
  request->SendWebRequest();
  auto start = engine::Clock::Now();
  co_await request;
  bool noReply = request->errorKind() == engine::WebErrorKind::Timeout;
  if ((ElapsedSeconds(start) > OVER_TIME || noReply) && OnSendTimeOut) {
    engine::SafeInvoke(OnSendTimeOut);
    co_return;
  }
  // Without OnSendTimeOut a late reply is handled like any other.
  try {
    auto reader = std::make_shared<NetReader>(HeadFormater);
    if (!request->error().empty()) {
      ReportError(actionId, noReply ? std::string(HttpPackage::OverTimeError) : request->error());
      co_return;
    }
    HttpPackage view;
    view.WwwObject = request;
    Bytes bytes = view.GetResponse();
    if (!reader->PushNetStream(bytes, NetworkType::Http, ResponseContentType::Stream)) {
      ReportError(actionId, "reply head error");
      co_return;
    }
    if (reader->Success()) {
      auto package = SocketPackage::FromReader(reader);
      engine::SafeInvoke(OnGetMsg, package);
    } else {
      ReportError(actionId, reader->Description());
    }
  } catch (const std::exception& e) {
    engine::Debug::LogException(e.what());
    if (self) ReportError(actionId, e.what());
  }
}

void GameNetClient::OnPushCallback(std::shared_ptr<SocketPackage> package) {
  if (!package || package->ActionId == 1) return;
  try {
    auto action = ActionFactory::Create(package->ActionId);
    if (!action) throw std::invalid_argument(NotFoundText(package->ActionId));
    // A package without reader (not one the connection made) has nothing to decode.
    if (!package->Reader || (CommonCallback && !engine::SafeInvoke(CommonCallback, *package->Reader)) ||
        !action->TryDecodePackage(*package->Reader)) {
      engine::Debug::Log("Decode package fail.");
      return;
    }
    action->OnCallback(action->GetResponseData());
  } catch (const std::exception& e) {
    engine::Debug::LogException(e.what());
  }
}

void GameNetClient::OnNetError(int32_t nActionId, const std::string& str) { ReportError(nActionId, str); }

void GameNetClient::OnNetTimeOut(int32_t nActionId) {
  engine::SafeInvoke(NetErrorCallback, static_cast<int32_t>(eNetError::eTimeOut), nActionId, "timeout.");
}

void GameNetClient::OnSocketRespond(std::shared_ptr<SocketPackage> package) {
  if (!package) return;
  if (package->ErrorCode < 10000) {
    OnRespond(package);
  } else {
    ReportError(package->ActionId, package->ErrorMsg);
  }
}

void GameNetClient::Update() {
  if (!mSocket) return;
  // A handler may destroy this client: after each one, stop unless the handle still reads it.
  engine::Handle<GameNetClient> self(this);
  if (OnGetMsg) {
    // What arrives while this frame's packages are handled waits for the next frame, so how many a
    // frame takes does not depend on how fast the peer answers.
    // A reply to a request of this very frame waits for the next one too, however fast it came.
    const auto queued = static_cast<int>(std::min<std::size_t>(mSocket->QueuedCount(), MaxPushesPerFrame));
    const int thisFrame = engine::Time::frameCount();
    for (int n = 0; n < queued; ++n) {
      auto package = mSocket->DequeueBefore(thisFrame);
      if (!package) break;
      try {
        if (!engine::InvokeOn(self, OnGetMsg, package)) return;
      } catch (const std::exception& e) {
        engine::Debug::LogException(e.what());
        if (!self) return;
      }
      if (!OnGetMsg) break;  // a handler cleared it
    }
  }
  if (mSocket->NewConnection && OnConnected) {
    mSocket->NewConnection = false;
    if (!engine::InvokeOn(self, OnConnected)) return;
  }
  if (mSocket && mSocket->NewDisconnection && OnDisconnected) {
    mSocket->NewDisconnection = false;
    engine::InvokeOn(self, OnDisconnected, mSocket->DiconnectMsg());
  }
}

void GameNetClient::OnApplicationQuit() {
  if (mSocket) mSocket->Shutdown();
}

void GameNetClient::OnDestroy() {
  if (mSocket) mSocket->Shutdown();
  if (s_instance == this) s_instance = nullptr;
}

}  // namespace emberlyn
