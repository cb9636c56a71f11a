#include "app/EventManager.h"

#include <chrono>

#include "engine/core/Time.h"

#include "app/DateUtils.h"
#include "app/ListUtils.h"
#include "app/LogUtils.h"

namespace emberlyn {

bool EventManager::IsListened(uint32_t eventType) const {
  auto it = _listenerMap.find(eventType);
  return it != _listenerMap.end() && !it->second.empty();
}

bool EventManager::AddListener(uint32_t eventType, const EventHandler& handler) {
  auto& list = _listenerMap[eventType];
  if (list.ContainsSame(handler)) {
    LogUtils::LogWarning("AddListener-Repeat Event Handler On Event:{0},Handler:{1}", eventType, handler.Describe());
    return false;
  }
  list.Add(handler);
  return true;
}

bool EventManager::RemoveListener(uint32_t eventType, const EventHandler& handler) {
  auto it = _listenerMap.find(eventType);
  if (it == _listenerMap.end()) {
    LogUtils::LogWarning("RemoveListener-No this Event:{0}", eventType);
    return false;
  }
  it->second.Remove(handler);
  return true;
}

bool EventManager::TriggerEvent(const EventPtr& eventData) {
  if (!eventData) {
    LogUtils::LogError("Invalid event in TriggerEvent()");
    return false;
  }
  uint32_t id = eventData->GetEventType();
  auto it = _listenerMap.find(id);
  if (it == _listenerMap.end() || it->second.empty()) {
    LogUtils::Log("TriggerEvent-No One is listening this Event:{0}", id);
    return false;
  }
  it->second.Invoke(eventData);
  return true;
}

bool EventManager::QueueEvent(const EventPtr& eventData) {
  if (!eventData) {
    LogUtils::LogError("Invalid event in QueueEvent()");
    return false;
  }
  uint32_t id = eventData->GetEventType();
  if (!IsListened(id)) {
    LogUtils::LogError("SkipEvent No One is listening this Event:{0}", id);
    return false;
  }
  _eventQueueList[_activeQueue].push_back(eventData);
  return true;
}

bool EventManager::QueueSimpleEvent(uint32_t eventType) {
  return QueueEvent(std::make_shared<SimpleEventData>(eventType, DateUtils::GetUnixStampNow()));
}

bool EventManager::AbortEvent(uint32_t eventType, bool allOfType) {
  if (!IsListened(eventType)) return false;
  auto& active = _eventQueueList[_activeQueue];
  auto match = [eventType](const EventPtr& e) { return e && e->GetEventType() == eventType; };
  if (allOfType)
    std::erase_if(active, match);
  else
    ListUtils::RemoveFirstMatch(&active, match);
  return true;
}

bool EventManager::Update(int64_t maxMillis) {
  if (_eventQueueList[_activeQueue].empty()) return true;
  // The other list is empty here, unless a handler runs Update while an outer call is dispatching:
  // then it holds that call's undelivered events, which must not be dropped.
  int old = _activeQueue;
  _activeQueue = (_activeQueue + 1) % MaxEventQueue;
  auto& oldList = _eventQueueList[old];
  // The engine clock: real time in the player, driven by tests in deterministic mode.
  const double start = engine::Time::realtimeSinceStartupAsDouble();
  while (!oldList.empty()) {
    EventPtr e = std::move(oldList.front());
    oldList.pop_front();
    auto it = _listenerMap.find(e->GetEventType());
    if (it != _listenerMap.end() && !it->second.empty()) it->second.Invoke(e);
    if (maxMillis != 0) {
      const double elapsedMs = (engine::Time::realtimeSinceStartupAsDouble() - start) * 1000.0;
      if (elapsedMs >= static_cast<double>(maxMillis)) {
        if (oldList.empty()) return true;
        // Carry the rest over, ahead of what was queued meanwhile. The active list may be the other
        // list again if a handler ran Update itself; always insert into the current active one.
        auto& active = _eventQueueList[_activeQueue];
        if (&active == &oldList) return false;
        active.insert(active.begin(), std::make_move_iterator(oldList.begin()), std::make_move_iterator(oldList.end()));
        oldList.clear();
        return false;
      }
    }
  }
  return true;
}

}  // namespace emberlyn
