// Fakes of the feedback facilities: haptics that count vibrations and a camera shake that keeps
// every shake asked of it.
#pragma once

#include <vector>

#include "platform/camera_shake.h"
#include "platform/haptics.h"

namespace rotunda {

class CountingHaptics : public Haptics {
 public:
  void Vibrate() override { ++vibrations; }

  int vibrations = 0;
};

class RecordingCameraShake : public CameraShake {
 public:
  void ShakeOnce(const ShakeDef& shake) override { shakes.push_back(shake); }

  std::vector<ShakeDef> shakes;  // in the order asked
};

}  // namespace rotunda
