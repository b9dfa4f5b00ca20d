// The camera-shake facility: one shared shaker on the main camera that plays one-off shakes. It
// writes the camera's shakeOffset and shakeRotation each frame (runtime/drawing.h).
#pragma once

namespace rotunda {

// One shake's envelope: it rises over fadeInTime to its magnitude, then dies out over
// fadeOutTime. All zero (the defaults) is no shake.
struct ShakeDef {
  float magnitude = 0.0f;    // peak: about magnitude × 0.1 world units and magnitude degrees
  float roughness = 0.0f;    // how fast it trembles, roughly tremors per second
  float fadeInTime = 0.0f;   // seconds from rest to full magnitude
  float fadeOutTime = 0.0f;  // seconds from full magnitude back to rest
};

class CameraShake {
 public:
  virtual ~CameraShake() = default;
  // Starts a shake at once. Shakes already running may go on beside it or give way: the
  // implementation's choice.
  virtual void ShakeOnce(const ShakeDef& shake) = 0;
};

}  // namespace rotunda
