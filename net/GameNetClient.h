#pragma once
// The game-server client the scripts use: socket mode (one persistent TCP connection) or HTTP mode
// (one PUT per request), chosen by the URL. Everything here runs on the main thread; the socket's
// I/O and timer threads meet it only through the package queue and the connect/disconnect flags.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "net/ActionParam.h"
#include "net/GameAction.h"
#include "net/HttpPackage.h"
#include "net/IHeadFormater.h"
#include "net/IHttpCallback.h"
#include "net/NetWriter.h"
#include "net/SocketConnect.h"
#include "net/SocketPackage.h"

namespace emberlyn {

class GameNetClient : public engine::Component, public IHttpCallback {
 public:
  static constexpr int32_t NETSUCCESS = 0;
  // HTTP over-time limit in seconds; also the time-out of every HTTP request (plus one second).
  static inline int32_t OVER_TIME = 30;
  // Packages handed to OnGetMsg per frame; the rest wait for the next frame, so scripts keep running.
  static inline int MaxPushesPerFrame = 256;
  // Bytes of one HTTP reply; a longer one fails the request.
  static inline std::uint64_t MaxReplyBytes = std::uint64_t(64) << 20;

  enum class eNetError : int32_t { eConnectFailed = 0, eTimeOut = 1 };
  enum class Status : int32_t { eStartRequest = 0, eEndRequest = 1 };
  enum class ErrorCode : int32_t { Success = 0, ConnectError = -1, TimeOutError = -2 };

  using NetError = std::function<void(int32_t nType, int32_t actionId, const std::string& strMsg)>;
  using RequestNotifyDelegate = std::function<void(Status)>;
  using CommonDataCallback = std::function<bool(NetReader&)>;
  using CanRequestDelegate = std::function<bool(int32_t actionId, const std::shared_ptr<ActionParam>&)>;
  using NetPushCallback = std::function<void(std::shared_ptr<SocketPackage>)>;
  using MsgCallback = std::function<void(std::shared_ptr<SocketPackage>)>;
  using ResultCallback = GameAction::ResultCallback;

  // Starts with the initial handlers and formatter; Create also makes the writer.
  GameNetClient();

  // A new persistent scene object "GameNetClient" with the client; it becomes the instance.
  static GameNetClient* Create();
  static GameNetClient* Instance() { return s_instance; }

  void SetUrl(std::optional<std::string> url);
  std::optional<std::string> GetUrl() const { return s_strUrl; }
  void Open();
  void Close();
  void ReBuildHearbeat();
  // Throws std::invalid_argument for an id without action class.
  void Send(int32_t actionId, ResultCallback callback, std::shared_ptr<ActionParam> actionParam, bool showLoading);
  void SendCurAction(int32_t actionId);
  void OnPushCallback(std::shared_ptr<SocketPackage> package);
  void OnHttpRespond(std::shared_ptr<HttpPackage> package) override;
  void RequestDelegate(Status) {}
  void OnNetError(int32_t nActionId, const std::string& str);
  void OnNetTimeOut(int32_t nActionId);
  void OnSocketRespond(std::shared_ptr<SocketPackage> package);

  NetWriter& Writer() { return *_writer; }
  const std::shared_ptr<NetWriter>& WriterPtr() const { return _writer; }
  static int32_t NetSuccess() { return NETSUCCESS; }
  SocketConnect* Socket() const { return mSocket.get(); }

  // Callbacks (the scripts set them).
  MsgCallback OnGetMsg = [](std::shared_ptr<SocketPackage>) {};
  std::function<void()> OnConnected;
  std::function<void(const std::string&)> OnDisconnected;
  std::function<void()> OnSendTimeOut;
  RequestNotifyDelegate RequestNotify;
  NetError NetErrorCallback;
  CommonDataCallback CommonCallback;
  std::shared_ptr<IHeadFormater> HeadFormater;
  bool IsSocket = false;

  // The default error handler: logs "Net error:{0}-{1}" at error level.
  static void DefaultNetError(int32_t nType, int32_t actionId, const std::string& strMsg);

  void Update() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  engine::Routine HttpSendRoutine(std::shared_ptr<HttpPackage> package, bool showLoading);
  engine::Routine HttpSendCurRoutine(std::shared_ptr<engine::WebRequest> request, int32_t actionId);
  std::shared_ptr<engine::WebRequest> MakePut(const Bytes& body) const;
  void OnRespond(const std::shared_ptr<NetPackage>& package);
  static int64_t ElapsedSeconds(std::chrono::system_clock::time_point start);
  void ReportError(int32_t actionId, const std::string& text);

  static inline GameNetClient* s_instance = nullptr;
  std::shared_ptr<NetWriter> _writer;
  std::unique_ptr<SocketConnect> mSocket;
  std::optional<std::string> s_strUrl;
};

}  // namespace emberlyn
