#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/Multicast.h"
#include "net/ActionParam.h"
#include "net/ActionResult.h"
#include "net/Bytes.h"
#include "net/NetReader.h"
#include "net/NetWriter.h"
#include "net/PackageHead.h"

namespace emberlyn {

enum class ActionType : int32_t { Login = 1001, Regist = 1002, CreateRote = 1005, World = 1008 };

// A numbered request with its parameters and the layout of its reply.
class GameAction {
 public:
  using ResultCallback = emberlyn::Callback<std::shared_ptr<ActionResult>>;

  explicit GameAction(int32_t actionId);
  virtual ~GameAction() = default;

  int32_t ActionId() const { return Head.ActionId; }
  // Subscribers of the decoded result, called in order.
  void AddCallback(const ResultCallback& cb);
  void RemoveCallback(const ResultCallback& cb);
  std::size_t CallbackCount() const { return callbacks_.size(); }

  // actionId, then the parameters, then the body; the caller resets the writer.
  Bytes Send(const ActionParam* actionParam, NetWriter& writer);
  bool TryDecodePackage(NetReader& reader);
  void OnCallback(const std::shared_ptr<ActionResult>& result);

  virtual void SetActionHead(NetWriter& writer);
  virtual void SendParameter(NetWriter& writer, const ActionParam* actionParam) = 0;
  virtual void DecodePackage(NetReader& reader) = 0;
  virtual std::shared_ptr<ActionResult> GetResponseData() = 0;

  PackageHead Head;

 private:
  std::vector<ResultCallback> callbacks_;
};

// Base of the built-in actions 1001, 1005 and 1008.
class BaseAction : public GameAction {
 public:
  using GameAction::GameAction;
};

}  // namespace emberlyn
