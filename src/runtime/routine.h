// Timed routines: C++20 coroutines started on a component with Component::StartCoroutine.
//
//   Routine Blink(SpriteRenderer* r) {
//     for (;;) { r->SetEnabled(!r->enabled()); co_await WaitForSeconds{0.5f}; }
//   }
//
// The first step runs at once, inside StartCoroutine. A routine ends when it returns, when it is
// stopped by handle, or when its host object stops being active.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace rotunda {

// Names one started routine; 0 is no routine. Awaiting a handle waits until that routine ends.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

// What a suspended routine waits for; the scheduler reads it after each step.
struct RoutineWait {
  enum class Kind { Frame, Seconds, Until, Routine };
  Kind kind = Kind::Frame;
  float seconds = 0.0f;             // Seconds: game time to wait
  std::function<bool()> condition;  // Until: resume on the first frame it holds
  RoutineHandle other;              // Routine: resume once it has ended
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // routines do not throw
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Done() const { return !handle_ || handle_.done(); }
  void Resume() { handle_.resume(); }
  const RoutineWait& Wait() const { return handle_.promise().wait; }
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  Handle handle_;
};

namespace detail {
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes in the next frame.
struct NextFrame {
  detail::WaitAwaiter operator co_await() const {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Frame;
    return {std::move(w)};
  }
};

// Resumes on the first frame at or after `seconds` of game time from now (never this frame).
struct WaitForSeconds {
  float seconds = 0.0f;
  detail::WaitAwaiter operator co_await() const {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Seconds;
    w.seconds = seconds;
    return {std::move(w)};
  }
};

// Resumes on the first later frame on which the condition holds.
struct WaitUntil {
  std::function<bool()> condition;
  detail::WaitAwaiter operator co_await() const {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.condition = condition;
    return {std::move(w)};
  }
};

// co_await handle: resumes on the first frame after that routine has ended.
inline detail::WaitAwaiter operator co_await(RoutineHandle other) {
  RoutineWait w;
  w.kind = RoutineWait::Kind::Routine;
  w.other = other;
  return {std::move(w)};
}

}  // namespace rotunda
