// A scene driven by the engine's frame loop with the UI system, for tests of overlays that are
// pressed through the pointer as a person presses them (the SDK stand-ins' windows).
#pragma once

#include <gtest/gtest.h>

#include "runtime/frame_input.h"
#include "runtime/frame_loop.h"
#include "runtime/scene.h"
#include "runtime/ui_layout.h"
#include "runtime/ui_system.h"
#include "support/recording_log.h"

namespace rotunda::test {

class UiStage {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  void Frame(float seconds = kFrame) {
    if (!scene.loaded()) scene.Load();
    input.BeginFrame();
    loop.RunFrame(seconds);
  }
  void RunFor(double seconds) {
    if (!scene.loaded()) scene.Load();
    const double end = scene.time() + seconds;
    while (scene.time() < end - 1e-6) Frame();
  }
  // A pointer-down at `at` (canvas pixels) in a frame of its own, released in the next frame.
  void Press(Vec2 at) {
    if (!scene.loaded()) scene.Load();
    input.BeginFrame();
    input.Tap(at);
    loop.RunFrame(kFrame);
    Frame();
  }
  // A pointer-down at the middle of the widget's rectangle.
  void Press(const Component* widget) {
    ASSERT_NE(widget, nullptr);
    const Rect r = LayoutRect(*widget->gameObject());
    Press(Vec2{r.x + r.width / 2, r.y + r.height / 2});
  }

  RecordingLog log;
  Scene scene{Services{&log}};
  FrameInput input;
  UiSystem ui{scene, input};
  FrameLoop loop{FrameSystems{&scene, &input, &ui}};
};

}  // namespace rotunda::test
