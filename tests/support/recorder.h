// A component that records every lifecycle call as "<object>.<Call>" into a shared log, and a
// frame driver for scenes without physics, drawing or input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/scene.h"

namespace rotunda::test {

using CallLog = std::vector<std::string>;

class Recorder : public Component {
 public:
  explicit Recorder(CallLog* log) : log_(log) {}

  std::function<void()> onAwake;   // runs inside Awake, after the record
  std::function<void()> onEnable;  // runs inside OnEnable, after the record
  std::function<void()> onUpdate;  // runs inside Update, after the record
  bool recordFrames = true;        // Update and FixedUpdate lines

  void Awake() override { Record("Awake", onAwake); }
  void OnEnable() override { Record("OnEnable", onEnable); }
  void Start() override { Record("Start", {}); }
  void FixedUpdate() override {
    if (recordFrames) Record("FixedUpdate", {});
  }
  void Update() override {
    if (recordFrames) Record("Update", onUpdate);
  }
  void OnDisable() override { Record("OnDisable", {}); }
  void OnCollisionEnter2D(const Collision2D& c) override {
    log_->push_back(gameObject()->name() + ".Collision:" + c.gameObject->tag());
  }
  void OnTriggerEnter2D(const Collision2D& c) override {
    log_->push_back(gameObject()->name() + ".Trigger:" + c.gameObject->tag());
  }
  void OnApplicationPause(bool paused) override {
    log_->push_back(gameObject()->name() + (paused ? ".Pause" : ".Resume"));
  }

 private:
  void Record(const char* call, const std::function<void()>& then) {
    log_->push_back(gameObject()->name() + "." + call);
    if (then) then();
  }
  CallLog* log_;  // not owned
};

// Runs one frame of the scene's phases (no physics, no UI, no animation).
inline void RunFrame(Scene& scene, float seconds = 1.0f / 60.0f) {
  scene.BeginFrame(seconds);
  while (scene.FixedStepsDue() > 0) scene.RunFixedUpdate();
  scene.RunUpdate();
  scene.RunRoutines();
}

}  // namespace rotunda::test
