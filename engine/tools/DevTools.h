#pragma once
// Stand-ins for the platform's developer services: the runtime debug console (its panel is only
// recorded as asked for) and the widget kit's chat list (lines kept in order, scrolled to the last).
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class DebugConsole {
 public:
  // Asks the console to show its panel; `entryCheck`: its entry check requested.
  static void ShowPanel(bool entryCheck);
  static int panelRequests();
  static bool lastEntryCheck();
  static void Reset();
};

enum class ChatKind { System, User };

struct ChatLine {
  std::string userName;
  std::string message;
  std::string time;  // local time, "HH:MM:SS"
  ChatKind kind = ChatKind::User;
};

class ChatListView : public Component {
 public:
  void AddChat(ChatLine line);
  const std::vector<ChatLine>& lines() const { return lines_; }
  int scrolledTo() const { return scrolledTo_; }  // index of the line shown last, -1 when empty

 private:
  std::vector<ChatLine> lines_;
  int scrolledTo_ = -1;
};

}  // namespace engine
