/*
 * Drives one request through its life, leaving parameters and reply layout to derived classes.
 * Send writes the action id and parameters and returns the finished body; TryDecodePackage later
 * reads the reply, and OnCallback passes the result to subscribers. Standard exceptions from
 * decoding or subscribers are logged, while those from Send reach the caller.
 */
#include "net/GameAction.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace emberlyn {

GameAction::GameAction(int32_t actionId) { Head.ActionId = actionId; }

void GameAction::AddCallback(const ResultCallback& cb) {
  if (cb) callbacks_.push_back(cb);
}

// Searches from the back and removes one match: A, B, A becomes A, B. An unknown callback changes
// nothing.
void GameAction::RemoveCallback(const ResultCallback& cb) {
  for (std::size_t i = callbacks_.size(); i-- > 0;) {
    if (callbacks_[i] == cb) {
      callbacks_.erase(callbacks_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void GameAction::SetActionHead(NetWriter& writer) { writer.WriteInt32("actionId", Head.ActionId); }

Bytes GameAction::Send(const ActionParam* actionParam, NetWriter& writer) {
  SetActionHead(writer);
  SendParameter(writer, actionParam);
  return writer.PostData();
}

bool GameAction::TryDecodePackage(NetReader& reader) {
  try {
    DecodePackage(reader);
    return true;
  } catch (const std::exception& e) {
    engine::Debug::Log("Action " + std::to_string(ActionId()) + " decode package error:" + e.what());
    return false;
  }
}

void GameAction::OnCallback(const std::shared_ptr<ActionResult>& result) {
  // Iterating over a copy lets a callback add or remove subscribers; the change counts from the
  // next call.
  auto snapshot = callbacks_;
  for (auto& cb : snapshot) {
    // Caught per callback, so one failure does not keep the result from the rest.
    try {
      cb(result);
    } catch (const std::exception& e) {
      engine::Debug::Log("Action " + std::to_string(ActionId()) + " callback process error:" + e.what());
    }
  }
}

}  // namespace emberlyn
