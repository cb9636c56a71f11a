/*
 * Builds two of the event records: progress events take their stamp from the clock, script events
 * a stamp of 0.
 */
#include "app/EventData.h"

#include "app/DateUtils.h"
#include "app/Events.h"

namespace emberlyn {

ProgressEvent::ProgressEvent(int curCnt, int totalCnt, uint32_t eventType)
    : EventData(DateUtils::GetUnixStampNow()), CurCnt(curCnt), TotalCnt(totalCnt) {
  _eventType = eventType;
}

DoScriptEvent::DoScriptEvent(std::string chunk) : EventData(0), ScriptChunk(std::move(chunk)) {
  _eventType = Events::DoScript;
}

}  // namespace emberlyn
