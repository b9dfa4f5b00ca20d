// ShakeTest: the camera-shake front on the main camera, with a soft and a hard preset.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class ShakeTest : public Component {
 public:
  bool testSoft = false;  // try-out: the next frame plays the soft shake once and clears it
  bool testHard = false;
  float softMag = 0.0f, softInten = 0.0f, softFadein = 0.0f, softFadeout = 0.0f;
  float hardMag = 0.0f, hardInten = 0.0f, hardFadein = 0.0f, hardFadeout = 0.0f;

  void Update() override;

  void SHAKEMESOFT();
  void SHAKEMEHARD();
};

}  // namespace rotunda
