#pragma once
// Results that SDKs deliver on their own threads reach framework code on the main thread.
#include <functional>

namespace emberlyn {

// Through the application object's action queue; before the application object exists (tools,
// early start-up) through the engine's own delivery point, which is on the main thread as well.
void RunOnMainThread(std::function<void()> fn);

}  // namespace emberlyn
