// Press actions and change events that can be added and removed (buttons, toggles, scene bindings).
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace rotunda {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = int;

  Id AddListener(Listener fn) {
    listeners_.push_back({nextId_, std::move(fn)});
    return nextId_++;
  }
  void RemoveListener(Id id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t size() const { return listeners_.size(); }
  // Calls every listener in the order added; listeners added or removed meanwhile wait for the
  // next call.
  void Invoke(Args... args) {
    const auto snapshot = listeners_;
    for (const auto& e : snapshot) e.fn(args...);
  }

 private:
  struct Entry {
    Id id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  Id nextId_ = 1;
};

using Action = Event<>;

}  // namespace rotunda
