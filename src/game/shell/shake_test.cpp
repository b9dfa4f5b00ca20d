#include "game/shell/shake_test.h"

#include "platform/camera_shake.h"

namespace rotunda {

// The try-out flags are cleared before shaking, so each set flag plays exactly once.
void ShakeTest::Update() {
  if (testSoft) {
    testSoft = false;
    SHAKEMESOFT();
  }
  if (testHard) {
    testHard = false;
    SHAKEMEHARD();
  }
}

void ShakeTest::SHAKEMESOFT() {
  services().cameraShake->ShakeOnce({softMag, softInten, softFadein, softFadeout});
}

void ShakeTest::SHAKEMEHARD() {
  services().cameraShake->ShakeOnce({hardMag, hardInten, hardFadein, hardFadeout});
}

}  // namespace rotunda
