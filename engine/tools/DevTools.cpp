/*
 * Panel requests are recorded in one function-local console state that DebugConsole writes and
 * reads back, while the chat list keeps its own lines.
 */
#include "engine/tools/DevTools.h"

#include "engine/core/Engine.h"

namespace engine {

namespace {
struct Console {
  int requests = 0;
  bool entryCheck = false;
};
Console& C() {
  // The initializer runs once, so the reset callback is registered on first use, not per call.
  static Console c = [] {
    Engine::OnReset(Engine::ResetOrder::Engine, "DevTools", [] { DebugConsole::Reset(); });
    return Console{};
  }();
  return c;
}
}  // namespace

void DebugConsole::ShowPanel(bool entryCheck) {
  C().requests++;
  C().entryCheck = entryCheck;
}
int DebugConsole::panelRequests() { return C().requests; }
bool DebugConsole::lastEntryCheck() { return C().entryCheck; }
void DebugConsole::Reset() { C() = Console{}; }

void ChatListView::AddChat(ChatLine line) {
  lines_.push_back(std::move(line));
  scrolledTo_ = static_cast<int>(lines_.size()) - 1;
}

}  // namespace engine
