// One whole frame through the engine's one-frame step, as every host runs it: the UI press (a
// button acts on the release of a press begun the frame before), the fixed step with its physics
// contact, Update, the due routines, the animation's clip event and the end-of-frame commit, in
// that order. The commit's disk work is the store's writer thread's: the frame hands it over, and
// the writer names the frame when its commit has returned.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "platform/preferences.h"
#include "runtime/animation.h"
#include "runtime/physics.h"
#include "runtime/routine.h"
#include "runtime/ui.h"
#include "support/recorder.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

using test::CallLog;
using test::Recorder;

Routine LogAfterAFrame(CallLog* log) {
  co_await NextFrame{};
  log->push_back("Routine.Resumed");
}

TEST(EngineFrameTest, OneFrameRunsEveryPhaseOnceInOrder) {
  TempFolder folder;
  CallLog log;
  EngineOptions options;
  options.dataDir = folder / "data";
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.quiet = true;
  options.environment = [](const std::string&) { return std::nullopt; };
  std::mutex committedMutex;
  std::vector<std::pair<std::int64_t, int>> committed;  // frame, "Pressed" as it reached the file
  options.afterCommit = [&](std::int64_t frame, const Preferences& values) {
    const std::lock_guard lock(committedMutex);
    committed.emplace_back(frame, values.GetInt("Pressed"));
  };
  Engine engine(options);
  Scene& scene = engine.scene();

  // A button under the pointer; its press writes to the store, which the frame then commits.
  SceneObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* play = scene.CreateObject("Play", canvas);
  auto* rect = play->AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = rect->pivot = {0, 0};
  rect->anchoredPosition = {100, 100};
  rect->sizeDelta = {200, 100};
  play->AddComponent<Button>()->onClick.AddListener([&] {
    log.push_back("Play.Press");
    scene.services().preferences->SetInt("Pressed", 1);
  });
  // Two boxes that overlap: they touch in the first physics step after the box's collider is on.
  SceneObject* ball = scene.CreateObject("Ball");
  ball->SetTag("Ball");
  ball->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
  ball->AddComponent<Rigidbody2D>();
  auto* ballRecorder = ball->AddComponent<Recorder>(&log);
  SceneObject* box = scene.CreateObject("Box");
  box->SetTag("Box");
  box->SetLocalPosition({0.4f, 0.0f, 0.0f});
  auto* boxCollider = box->AddComponent<BoxCollider2D>();
  boxCollider->size = {0.5f, 0.5f};
  boxCollider->SetEnabled(false);
  box->AddComponent<Recorder>(&log);
  // A clip shorter than the frame: its end event comes in this frame's animation update.
  SceneObject* flashObject = scene.CreateObject("Flash");
  flashObject->SetActive(false);
  auto* animator = flashObject->AddComponent<Animator>();
  AnimatorState flash;
  flash.name = "Flash";
  flash.clip.length = 0.01f;
  flash.clip.onEnd = [&log] { log.push_back("Flash.End"); };
  animator->states = {flash};

  RunOptions run;
  run.headless = true;
  run.frameTime = Scene::kFixedDeltaTime;  // one fixed step
  // Frame 1 presses the button; frame 2 releases it, with the contact and the clip ready.
  run.beforeFrame = [&](std::int64_t frame, FrameInput& input) {
    if (frame == 1) input.Tap({200, 150});
    if (frame != 2) return;
    boxCollider->SetEnabled(true);
    flashObject->SetActive(true);
  };
  // Work put off until the first frame is out runs once, at the end of that frame.
  int afterFirstFrame = 0;
  engine.AfterFirstFrame([&] { ++afterFirstFrame; });
  ASSERT_TRUE(engine.Start(run));
  ASSERT_TRUE(engine.Frame());
  EXPECT_EQ(afterFirstFrame, 1);
  ballRecorder->StartCoroutine(LogAfterAFrame(&log));
  log.clear();  // the load's calls and the first frame's

  EXPECT_TRUE(engine.Frame());
  EXPECT_EQ(afterFirstFrame, 1);
  scene.services().preferences->Save();  // waits for the writer
  {
    const std::lock_guard lock(committedMutex);
    for (const auto& [frame, pressed] : committed) {
      if (frame == 2 && pressed == 1) log.push_back("commit");
    }
  }

  EXPECT_EQ(log, (CallLog{"Play.Press", "Ball.FixedUpdate", "Box.FixedUpdate", "Ball.Collision:Box",
                          "Box.Collision:Ball", "Ball.Update", "Box.Update", "Routine.Resumed",
                          "Flash.End", "commit"}));
}

}  // namespace
}  // namespace rotunda
