#pragma once
// Event of the canvas toolkit (button click, slider value change...). Listeners added from code are
// kept apart from the persistent ones that layout data adds; Invoke calls persistent ones first, then
// the run-time ones, each list in the order added.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class UIEvent {
 public:
  using Fn = std::function<void(Args...)>;
  using Id = uint64_t;

  UIEvent() = default;
  // A copied element keeps the listeners its layout data gave it; run-time ones stay with the original.
  UIEvent(const UIEvent& o) : persistent_(o.persistent_), next_(o.next_) {}
  UIEvent& operator=(const UIEvent& o) {
    if (this != &o) {
      persistent_ = o.persistent_;
      runtime_.clear();
      next_ = o.next_;
    }
    return *this;
  }
  // Moving (a list of events growing) keeps every listener.
  UIEvent(UIEvent&&) noexcept = default;
  UIEvent& operator=(UIEvent&&) noexcept = default;

  Id AddListener(Fn fn) { return Add(runtime_, std::move(fn)); }
  Id AddPersistentListener(Fn fn) { return Add(persistent_, std::move(fn)); }
  bool RemoveListener(Id id) {
    for (auto* list : {&runtime_, &persistent_})
      for (auto it = list->begin(); it != list->end(); ++it)
        if (it->first == id) {
          list->erase(it);
          return true;
        }
    return false;
  }
  // Removes the run-time listeners only, as the toolkit does.
  void RemoveAllListeners() { runtime_.clear(); }
  int GetPersistentEventCount() const { return static_cast<int>(persistent_.size()); }
  int listenerCount() const { return static_cast<int>(runtime_.size() + persistent_.size()); }

  void Invoke(Args... args) const {
    // Copies so a listener may add or remove listeners while the event runs.
    auto all = persistent_;
    all.insert(all.end(), runtime_.begin(), runtime_.end());
    for (auto& [id, fn] : all)
      if (fn) fn(args...);
  }

 private:
  Id Add(std::vector<std::pair<Id, Fn>>& list, Fn fn) {
    Id id = next_++;
    list.emplace_back(id, std::move(fn));
    return id;
  }
  std::vector<std::pair<Id, Fn>> persistent_;
  std::vector<std::pair<Id, Fn>> runtime_;
  Id next_ = 1;
};

}  // namespace engine
