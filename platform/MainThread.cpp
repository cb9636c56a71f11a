/*
 * Queues work with the application object, or posts it to the engine when that fails.
 */
#include "platform/MainThread.h"

#include "app/AppBehaviour.h"
#include "engine/core/Engine.h"

namespace emberlyn {

void RunOnMainThread(std::function<void()> fn) {
  if (AppBehaviour::Instance() && AppBehaviour::QueueAction(fn)) return;
  engine::Engine::Get().Post(std::move(fn));
}

}  // namespace emberlyn
