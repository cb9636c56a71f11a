/*
 * Defines the records handed to event listeners through shared pointers. The common base keeps an
 * id and a time stamp; the id starts at 0 and the derived constructors set it, since the event
 * manager finds listeners by it. Derived types add their payload as public fields.
 */
#pragma once
// Event records.
#include <cstdint>
#include <memory>
#include <string>

namespace emberlyn {

class IEventData {
 public:
  virtual ~IEventData() = default;
  virtual std::shared_ptr<IEventData> DeepCopy() const = 0;
  virtual uint32_t GetEventType() const = 0;
  virtual double GetTimeStamp() const = 0;  // Unix seconds
  virtual std::string GetEventName() const = 0;
};

using EventPtr = std::shared_ptr<IEventData>;

class EventData : public IEventData {
 public:
  explicit EventData(double timeStamp) : _timeStamp(timeStamp) {}
  // Types that do not override this, such as ErrorEvent, return null, so a caller has to check the
  // copy.
  std::shared_ptr<IEventData> DeepCopy() const override { return nullptr; }
  uint32_t GetEventType() const final { return _eventType; }
  double GetTimeStamp() const final { return _timeStamp; }
  std::string GetEventName() const override { return "NullEvent"; }

 protected:
  double _timeStamp;
  uint32_t _eventType = 0;
};

class SimpleEventData : public EventData {
 public:
  // The creator chooses the stamp: QueueSimpleEvent passes the current Unix time, AppMgr passes 0.
  SimpleEventData(uint32_t eventType, double timeStamp) : EventData(timeStamp) { _eventType = eventType; }
  std::shared_ptr<IEventData> DeepCopy() const override { return std::make_shared<SimpleEventData>(_eventType, 0); }
  std::string GetEventName() const override { return "SimpleEvent_Type:" + std::to_string(_eventType); }
};

class ErrorEvent : public EventData {
 public:
  // The id is a parameter, so one record type can serve different failures.
  ErrorEvent(std::string msg, uint32_t eventType) : EventData(0), Msg(std::move(msg)) { _eventType = eventType; }
  std::string Msg;
};

class ProgressEvent : public EventData {
 public:
  // Time stamp: the current Unix time.
  ProgressEvent(int curCnt, int totalCnt, uint32_t eventType);
  int CurCnt;
  int TotalCnt;
};

class DoScriptEvent : public EventData {
 public:
  explicit DoScriptEvent(std::string chunk);
  std::string ScriptChunk;
};

}  // namespace emberlyn
