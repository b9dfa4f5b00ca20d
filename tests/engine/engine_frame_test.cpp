// One whole frame through the engine's one-frame step, as every host runs it: the pending
// Starts, the UI press, the fixed step with its physics contact, Update, the due routines, the
// animation's clip event and the end-of-frame commit, in that order.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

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
  // The store's writer commits off the frame: the frame hands it the press's write, marked with
  // the frame's number.
  std::atomic<std::int64_t> committedFrame{-1};
  options.afterCommit = [&committedFrame](std::int64_t frame, const Preferences& committed) {
    if (committed.GetInt("Pressed", 0) == 1) {
      std::int64_t none = -1;
      committedFrame.compare_exchange_strong(none, frame);
    }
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
  // Two boxes that overlap: they touch in the first physics step.
  SceneObject* ball = scene.CreateObject("Ball");
  ball->SetTag("Ball");
  ball->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
  ball->AddComponent<Rigidbody2D>();
  auto* ballRecorder = ball->AddComponent<Recorder>(&log);
  SceneObject* box = scene.CreateObject("Box");
  box->SetTag("Box");
  box->SetLocalPosition({0.4f, 0.0f, 0.0f});
  box->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
  box->AddComponent<Recorder>(&log);
  // A clip shorter than the frame: its end event comes in this frame's animation update.
  auto* animator = scene.CreateObject("Flash")->AddComponent<Animator>();
  AnimatorState flash;
  flash.name = "Flash";
  flash.clip.length = 0.01f;
  flash.clip.onEnd = [&log] { log.push_back("Flash.End"); };
  animator->states = {flash};

  RunOptions run;
  run.headless = true;
  run.frameTime = Scene::kFixedDeltaTime;  // one fixed step
  run.beforeFrame = [](std::int64_t, FrameInput& input) { input.PointerDown({200, 150}); };
  ASSERT_TRUE(engine.Start(run));
  ballRecorder->StartCoroutine(LogAfterAFrame(&log));
  log.clear();  // the load's Awake and OnEnable calls

  EXPECT_TRUE(engine.Frame());

  EXPECT_EQ(log, (CallLog{"Ball.Start", "Box.Start", "Play.Press", "Ball.FixedUpdate",
                          "Box.FixedUpdate", "Ball.Collision:Box", "Box.Collision:Ball",
                          "Ball.Update", "Box.Update", "Routine.Resumed", "Flash.End"}));
  engine.EndScene();  // waits for the writer
  EXPECT_EQ(committedFrame.load(), 1);
}

}  // namespace
}  // namespace rotunda
