// The camera shaker: the envelope of one shake, overlapping shakes adding up, the camera back
// exactly at rest, and shakes that move nothing.
#include "sdk/camera_shaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/drawing.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

// Runs a shaker and a camera on one object of a real scene in fixed steps of a sixtieth of a
// second, and judges the shaker by the offset and rotation it leaves on the camera and by its
// counters. Fixture owns the scene and loads it before a test starts a shake; tests then move time
// forward with RunUntil or Frame. The overlap test steps three fixtures together, so that samples
// of the same age can be compared.
constexpr float kFrame = 1.0f / 60.0f;

struct Fixture {
  RecordingLog log;
  Scene scene{Services{&log}};
  Camera* camera = nullptr;
  CameraShaker* shaker = nullptr;

  Fixture() {
    SceneObject* object = scene.CreateObject("Main Camera");
    camera = object->AddComponent<Camera>();
    shaker = object->AddComponent<CameraShaker>();
    scene.Load();
  }
  double time() const { return scene.time(); }
  void Frame() { test::RunFrame(scene, kFrame); }
  // Time only moves forward, so a target already passed runs no frame. The microsecond of slack
  // stops a time that rounding left just short of the target from costing one extra frame.
  void RunUntil(double seconds) {
    while (time() < seconds - 1e-6) Frame();
  }
  // Compares with == and no tolerance, so a residue of any size in the rotation counts as
  // movement.
  bool AtRest() const { return camera->shakeOffset == Vec3{} && camera->shakeRotation == 0.0f; }
};

// The largest offset on either axis over the frames in [from, to).
float LargestOffset(Fixture& f, double from, double to) {
  // Frames up to `from` run but are not measured. Calls on one fixture must therefore ask for
  // windows in rising order, as the three below do.
  f.RunUntil(from);
  float largest = 0.0f;
  while (f.time() < to - 1e-6) {
    f.Frame();
    largest =
        std::max({largest, std::abs(f.camera->shakeOffset.x), std::abs(f.camera->shakeOffset.y)});
  }
  return largest;
}

TEST(CameraShaker, AShakeRisesOverItsFadeInFallsOverItsFadeOutAndEndsExactlyAtRest) {
  Fixture f;
  const ShakeDef shake{2.0f, 10.0f, 0.5f, 1.0f};  // peak 0.2 world units, 2 degrees
  f.shaker->ShakeOnce(shake);
  const float rising = LargestOffset(f, 0.0, 0.1);
  const float peak = LargestOffset(f, 0.1, 0.9);
  const float falling = LargestOffset(f, 0.9, 1.4);
  EXPECT_GT(peak, 0.1f) << "the peak reaches most of magnitude × 0.1";
  EXPECT_LE(peak, 0.2f);
  // The first window ends at 0.1 s, a fifth of the 0.5 s fade-in, while the second contains the
  // top of the envelope at 0.5 s.
  EXPECT_LT(rising, 0.5f * peak);
  EXPECT_LT(falling, peak);
  EXPECT_LE(std::abs(f.camera->shakeRotation), 2.0f);

  // The shake lasts 0.5 + 1.0 = 1.5 s; the extra frame gives the shaker an update past that end in
  // which to write the zeros.
  f.RunUntil(1.5 + kFrame);
  EXPECT_TRUE(f.AtRest()) << f.camera->shakeOffset.x << ", " << f.camera->shakeOffset.y << ", "
                          << f.camera->shakeRotation;
  EXPECT_EQ(f.shaker->liveShakes(), 0);
  EXPECT_EQ(f.shaker->shakesStarted(), 1);
}

TEST(CameraShaker, OverlappingShakesAddAndTheCameraRestsOnlyWhenTheLastEnds) {
  const ShakeDef first{1.0f, 8.0f, 0.1f, 0.4f};   // from 0 s to 0.5 s
  const ShakeDef second{3.0f, 8.0f, 0.1f, 0.6f};  // from 0.3 s to 1.0 s
  // Each shake alone, with the same place in the order of shakes (which picks its noise).
  Fixture both, onlyFirst, onlySecond;
  both.shaker->ShakeOnce(first);
  onlyFirst.shaker->ShakeOnce(first);
  // The empty shake moves nothing but takes the first place in the order, so the next one started
  // here is the second, as it is in `both`.
  onlySecond.shaker->ShakeOnce({});
  for (Fixture* f : {&both, &onlyFirst, &onlySecond}) f->RunUntil(0.3);
  both.shaker->ShakeOnce(second);
  onlySecond.shaker->ShakeOnce(second);

  bool bothMoved = false;
  while (both.time() < 0.5) {
    for (Fixture* f : {&both, &onlyFirst, &onlySecond}) f->Frame();
    // The comparison allows for the last bits of a float, since adding two shakes in the shaker
    // and adding them here may round differently.
    EXPECT_FLOAT_EQ(both.camera->shakeOffset.x,
                    onlyFirst.camera->shakeOffset.x + onlySecond.camera->shakeOffset.x);
    EXPECT_FLOAT_EQ(both.camera->shakeRotation,
                    onlyFirst.camera->shakeRotation + onlySecond.camera->shakeRotation);
    bothMoved = bothMoved || (onlyFirst.camera->shakeOffset.x != 0.0f &&
                              onlySecond.camera->shakeOffset.x != 0.0f);
  }
  // Without this the sums above could pass as 0 = 0 + 0 in every frame.
  EXPECT_TRUE(bothMoved);

  // The first shake ended at 0.5 s and the second runs to 0.3 + 0.1 + 0.6 = 1.0 s, so exactly one
  // is live here.
  both.RunUntil(0.6);
  EXPECT_EQ(both.shaker->liveShakes(), 1);
  EXPECT_FALSE(both.AtRest()) << "the second shake still runs";
  both.RunUntil(1.0 + kFrame);
  EXPECT_TRUE(both.AtRest());
}

TEST(CameraShaker, AShakeThatMovesNothingLeavesTheCameraAtRestButIsCounted) {
  struct Case {
    const char* name;
    ShakeDef shake;
  };
  const Case cases[] = {
      {"AllZero", {}},
      {"NoMagnitude", {0.0f, 10.0f, 0.2f, 0.5f}},
      {"NoDuration", {3.0f, 10.0f, 0.0f, 0.0f}},
      {"NegativeMagnitude", {-3.0f, 10.0f, 0.2f, 0.5f}},
      {"NotANumber", {std::nanf(""), 10.0f, 0.2f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.shaker->ShakeOnce(c.shake);
    for (int i = 0; i < 40; ++i) {
      f.Frame();
      // ASSERT leaves the test at the first frame that moves, instead of reporting the same
      // failure up to forty times.
      ASSERT_TRUE(f.AtRest()) << "frame " << i;
    }
    EXPECT_EQ(f.shaker->shakesStarted(), 1);
  }
}

TEST(CameraShaker, SwitchingTheShakerOffPutsTheCameraAtRest) {
  Fixture f;
  f.shaker->ShakeOnce({2.0f, 10.0f, 0.1f, 2.0f});
  f.RunUntil(0.3);
  ASSERT_FALSE(f.AtRest());
  f.shaker->SetEnabled(false);
  // No frame runs after SetEnabled, so the camera must be put back inside that call.
  EXPECT_TRUE(f.AtRest());
  EXPECT_EQ(f.shaker->liveShakes(), 0);
}

TEST(CameraShaker, WithoutACameraOnItsObjectItSaysWhereItBelongsOnce) {
  RecordingLog log;
  Scene scene{Services{&log}};
  auto* shaker = scene.CreateObject("Player")->AddComponent<CameraShaker>();
  scene.Load();
  shaker->ShakeOnce({1.0f, 10.0f, 0.1f, 0.1f});
  // Several frames run so that a message repeated by each update would show up as more than one
  // line.
  for (int i = 0; i < 5; ++i) test::RunFrame(scene, kFrame);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("main camera's object"), std::string::npos) << log.lines[0];
}

}  // namespace
}  // namespace rotunda
