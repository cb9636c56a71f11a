/*
 * Declares the event bus interface, which lets AppMgr hold and replace a manager without its users
 * knowing the concrete class.
 */
#pragma once
#include <cstdint>

#include "app/EventData.h"
#include "app/Multicast.h"

namespace emberlyn {

using EventHandler = Callback<const EventPtr&>;

class IEventMgr {
 public:
  virtual ~IEventMgr() = default;
  virtual bool AddListener(uint32_t eventType, const EventHandler& handler) = 0;
  virtual bool RemoveListener(uint32_t eventType, const EventHandler& handler) = 0;
  virtual bool TriggerEvent(const EventPtr& eventData) = 0;
  virtual bool QueueEvent(const EventPtr& eventData) = 0;
  virtual bool QueueSimpleEvent(uint32_t eventType) = 0;
  virtual bool AbortEvent(uint32_t eventType, bool allOfType) = 0;
  // Takes a time budget in milliseconds; in EventManager 0 means no limit, and false means events
  // were left over.
  virtual bool Update(int64_t maxMillis) = 0;
};

}  // namespace emberlyn
