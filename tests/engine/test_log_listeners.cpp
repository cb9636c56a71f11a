// Log listeners with worker threads logging: once removal returns, the listener runs no more.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/Log.h"

using engine::Debug;
using engine::LogType;

TEST(LogListeners, RemovalWaitsForCallsRunningOnOtherThreads) {
  bool console = Debug::consoleOutput();
  Debug::SetConsoleOutput(false);
  std::atomic<bool> stop{false};
  std::thread logger([&] {
    while (!stop.load()) Debug::Log("from a worker");
  });
  for (int round = 0; round < 100; ++round) {
    // The listener raises inside on entry and lowers it on exit, so a non-zero value after removal
    // would mean a call is still running.
    auto inside = std::make_shared<std::atomic<int>>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    // What the listener captures by pointer is freed right after removal.
    auto* owned = new int(round);
    uint64_t id = Debug::AddLogListener([inside, calls, owned](LogType, const std::string&) {
      inside->fetch_add(1);
      // The volatile sink keeps the loop from being optimised away, so a call lasts long enough
      // for removal to overlap it.
      volatile int sink = 0;
      for (int i = 0; i < 200; ++i) sink = sink + *owned;
      calls->fetch_add(1);
      inside->fetch_sub(1);
    });
    while (calls->load() == 0) std::this_thread::yield();
    Debug::RemoveLogListener(id);
    ASSERT_EQ(0, inside->load()) << "round " << round;
    int after = calls->load();
    delete owned;
    // The yields give the worker time to log more lines, which would raise calls if the listener
    // were still attached.
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    ASSERT_EQ(after, calls->load()) << "called after removal, round " << round;
  }
  stop = true;
  logger.join();
  Debug::SetConsoleOutput(console);
}

TEST(LogListeners, AListenerMayRemoveItselfWhileRunning) {
  uint64_t id = 0;
  int calls = 0;
  // The lambda takes id by reference because its value is known only once AddLogListener has
  // returned. A removal that waited for this very call would never come back.
  id = Debug::AddLogListener([&](LogType, const std::string&) {
    ++calls;
    Debug::RemoveLogListener(id);
  });
  Debug::Log("one");
  Debug::Log("two");
  EXPECT_EQ(1, calls);
}
