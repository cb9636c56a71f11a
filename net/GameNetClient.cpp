#include "net/GameNetClient.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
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
  return req;
}

int64_t GameNetClient::ElapsedSeconds(std::chrono::system_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(engine::Clock::Now() - start).count();
}

void GameNetClient::ReportError(int32_t actionId, const std::string& text) {
  if (NetErrorCallback) NetErrorCallback(static_cast<int32_t>(eNetError::eConnectFailed), actionId, text);
}

void GameNetClient::Send(int32_t actionId, ResultCallback callback, std::shared_ptr<ActionParam> actionParam,
                         bool showLoading) {
  auto action = ActionFactory::Create(actionId);
  if (!action) throw std::invalid_argument(NotFoundText(actionId));
  action->AddCallback(callback);
  if (IsSocket) {
    Open();
    action->Head.MsgId = _writer->MsgId() - 1;
    Bytes bytes = action->Send(actionParam.get(), *_writer);
    _writer->ResetData();
    if (mSocket) mSocket->Send(bytes, actionId);  // without one the bad URL is logged already
    return;
  }
  // The body is built now, so errors in the parameters reach the caller.
  Bytes body = action->Send(actionParam.get(), *_writer);
  auto package = std::make_shared<HttpPackage>();
  package->WwwObject = MakePut(body);
  package->ActionId = action->ActionId();
  package->Action = action;
  package->Reader = std::make_shared<NetReader>(HeadFormater);
  StartRoutine(HttpSendRoutine(package, showLoading));
  _writer->ResetData();
}

void GameNetClient::SendCurAction(int32_t actionId) {
  if (IsSocket) {
    Open();
    Bytes bytes = _writer->PostData();
    _writer->ResetData();
    if (mSocket) mSocket->Send(bytes, actionId);
    return;
  }
  auto request = MakePut(_writer->PostData());
  StartRoutine(HttpSendCurRoutine(request, actionId));
  _writer->ResetData();
}

engine::Routine GameNetClient::HttpSendRoutine(std::shared_ptr<HttpPackage> package, bool showLoading) {
  auto start = engine::Clock::Now();
  if (RequestNotify && showLoading) RequestNotify(Status::eStartRequest);
  package->WwwObject->SendWebRequest();
  co_await package->WwwObject;
  if (RequestNotify && showLoading) RequestNotify(Status::eEndRequest);
  const std::string& err = package->WwwObject->error();
  if (ElapsedSeconds(start) > OVER_TIME || err == "Request timeout") package->IsOverTime = true;
  try {
    OnHttpRespond(package);
  } catch (const std::exception& e) {
    // A reply that cannot be read (damaged gzip, a head running past its end) ends the request.
    engine::Debug::LogException(e.what());
    ReportError(package->ActionId, e.what());
  }
}

void GameNetClient::OnHttpRespond(std::shared_ptr<HttpPackage> package) {
  std::string err = package->error();
  if (!err.empty()) {
    ReportError(package->ActionId, err);
    return;
  }
  Bytes bytes = package->GetResponse();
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
  if (reader && (!CommonCallback || CommonCallback(*reader)) && package->Action &&
      package->Action->TryDecodePackage(*reader)) {
    package->Action->OnCallback(package->Action->GetResponseData());
    return;
  }
  engine::Debug::Log("Decode package fail.");
}

engine::Routine GameNetClient::HttpSendCurRoutine(std::shared_ptr<engine::WebRequest> request, int32_t actionId) {
  request->SendWebRequest();
  auto start = engine::Clock::Now();
  co_await request;
  bool noReply = request->error() == "Request timeout";
  if ((ElapsedSeconds(start) > OVER_TIME || noReply) && OnSendTimeOut) {
    OnSendTimeOut();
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
      if (OnGetMsg) OnGetMsg(package);
    } else {
      ReportError(actionId, reader->Description());
    }
  } catch (const std::exception& e) {
    engine::Debug::LogException(e.what());
    ReportError(actionId, e.what());
  }
}

void GameNetClient::OnPushCallback(std::shared_ptr<SocketPackage> package) {
  if (!package || package->ActionId == 1) return;
  try {
    auto action = ActionFactory::Create(package->ActionId);
    if (!action) throw std::invalid_argument(NotFoundText(package->ActionId));
    // A package without reader (not one the connection made) has nothing to decode.
    if (!package->Reader || (CommonCallback && !CommonCallback(*package->Reader)) ||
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
  if (NetErrorCallback) NetErrorCallback(static_cast<int32_t>(eNetError::eTimeOut), nActionId, "timeout.");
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
  if (OnGetMsg) {
    while (auto package = mSocket->DequeuePush()) {
      try {
        OnGetMsg(package);
      } catch (const std::exception& e) {
        engine::Debug::LogException(e.what());
      }
      if (!OnGetMsg) break;  // a handler cleared it
    }
  }
  if (mSocket->NewConnection && OnConnected) {
    mSocket->NewConnection = false;
    OnConnected();
  }
  if (mSocket->NewDisconnection && OnDisconnected) {
    mSocket->NewDisconnection = false;
    OnDisconnected(mSocket->DiconnectMsg());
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
