// ShakeTest: the soft and hard presets reach the camera shaker field for field, and the try-out
// flags play their shake once on the next frame.
#include "game/shell/shake_test.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/camera_shake.h"
#include "support/recorder.h"

namespace rotunda {
namespace {

// A shake as (magnitude, roughness, fade-in, fade-out), so a swapped pair shows in a failure.
using Shake = std::array<float, 4>;

class RecordingCameraShake : public CameraShake {
 public:
  void ShakeOnce(const ShakeDef& s) override {
    shakes.push_back({s.magnitude, s.roughness, s.fadeInTime, s.fadeOutTime});
  }
  std::vector<Shake> shakes;
};

// Distinct values per field.
constexpr Shake kSoft{1.0f, 2.0f, 3.0f, 4.0f};
constexpr Shake kHard{5.0f, 6.0f, 7.0f, 8.0f};

struct ShakeFixture {
  RecordingCameraShake shaker;
  Scene scene{Services{.cameraShake = &shaker}};
  ShakeTest* shake = scene.CreateObject("Main Camera")->AddComponent<ShakeTest>();

  ShakeFixture() {
    shake->softMag = kSoft[0];
    shake->softInten = kSoft[1];
    shake->softFadein = kSoft[2];
    shake->softFadeout = kSoft[3];
    shake->hardMag = kHard[0];
    shake->hardInten = kHard[1];
    shake->hardFadein = kHard[2];
    shake->hardFadeout = kHard[3];
    scene.Load();
  }
};

TEST(ShakeTestTest, PresetsPassMagnitudeRoughnessFadeInAndFadeOutInOrder) {
  ShakeFixture f;
  f.shake->SHAKEMESOFT();
  f.shake->SHAKEMEHARD();
  EXPECT_EQ(f.shaker.shakes, (std::vector<Shake>{kSoft, kHard}));
}

TEST(ShakeTestTest, TryOutFlagsPlayTheirShakeOnceOnTheNextFrame) {
  struct Case {
    const char* name;
    bool soft, hard;
    std::vector<Shake> expected;
  };
  const Case cases[] = {{"neither", false, false, {}},
                        {"soft", true, false, {kSoft}},
                        {"hard", false, true, {kHard}},
                        {"both, soft first", true, true, {kSoft, kHard}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShakeFixture f;
    f.shake->testSoft = c.soft;
    f.shake->testHard = c.hard;
    test::RunFrame(f.scene);
    test::RunFrame(f.scene);
    EXPECT_EQ(f.shaker.shakes, c.expected);
    EXPECT_FALSE(f.shake->testSoft);
    EXPECT_FALSE(f.shake->testHard);
  }
}

}  // namespace
}  // namespace rotunda
