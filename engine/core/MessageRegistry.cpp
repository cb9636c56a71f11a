/*
 * Maps a method name to a list of invokers and tries them on a component until one accepts it.
 * Invoke copies the list under the lock and calls it after unlocking, so an invoked method may use
 * the registry again.
 */
#include "engine/core/MessageRegistry.h"

#include <map>
#include <mutex>
#include <vector>

namespace engine {
namespace {
struct Registry {
  std::mutex mu;
  // std::less<> allows lookup by string_view without building a string.
  std::map<std::string, std::vector<MessageRegistry::Invoker>, std::less<>> methods;
};
Registry& R() {
  static Registry* r = new Registry();
  return *r;
}
}  // namespace

void MessageRegistry::Add(std::string method, Invoker invoker) {
  // Calling an empty std::function throws, so none may enter the list.
  if (!invoker) return;
  auto& r = R();
  std::lock_guard<std::mutex> g(r.mu);
  r.methods[std::move(method)].push_back(std::move(invoker));
}

void MessageRegistry::Unregister(std::string_view method) {
  auto& r = R();
  std::lock_guard<std::mutex> g(r.mu);
  auto it = r.methods.find(method);
  if (it != r.methods.end()) r.methods.erase(it);
}

bool MessageRegistry::Has(std::string_view method) {
  auto& r = R();
  std::lock_guard<std::mutex> g(r.mu);
  return r.methods.find(method) != r.methods.end();
}

bool MessageRegistry::Invoke(Component* c, std::string_view method, const std::string& arg) {
  if (!c) return false;
  std::vector<Invoker> invokers;
  {
    auto& r = R();
    std::lock_guard<std::mutex> g(r.mu);
    auto it = r.methods.find(method);
    if (it == r.methods.end()) return false;
    invokers = it->second;
  }
  // Later registrations (usually the more derived class) come first.
  for (auto it = invokers.rbegin(); it != invokers.rend(); ++it)
    if ((*it)(c, arg)) return true;
  // The name is registered, but every invoker refused this component.
  return false;
}

}  // namespace engine
