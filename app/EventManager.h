#pragma once
// The event bus: handlers per event id, immediate delivery (TriggerEvent) and a queue dispatched by
// Update within a time budget. Two lists: queued events go to the active one; Update switches lists
// and dispatches the old one, so events queued meanwhile wait for the next call; events left over when
// the budget runs out go back to the front of the active list, in order.
// Handlers that throw are logged; the other handlers and events still run.
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "app/IEventMgr.h"

namespace emberlyn {

class EventManager : public IEventMgr {
 public:
  static constexpr int MaxEventQueue = 2;

  EventManager() = default;
  bool AddListener(uint32_t eventType, const EventHandler& handler) override;
  bool RemoveListener(uint32_t eventType, const EventHandler& handler) override;
  bool TriggerEvent(const EventPtr& eventData) override;
  bool QueueEvent(const EventPtr& eventData) override;
  bool QueueSimpleEvent(uint32_t eventType) override;
  bool AbortEvent(uint32_t eventType, bool allOfType) override;
  bool Update(int64_t maxMillis) override;

  // Inspection.
  bool IsListened(uint32_t eventType) const;
  int activeQueue() const { return _activeQueue; }
  size_t queuedCount() const { return _eventQueueList[_activeQueue].size(); }

 private:
  std::unordered_map<uint32_t, Multicast<const EventPtr&>> _listenerMap;
  std::deque<EventPtr> _eventQueueList[MaxEventQueue];
  int _activeQueue = 0;
};

}  // namespace emberlyn
