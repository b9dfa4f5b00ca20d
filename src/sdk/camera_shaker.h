// The camera shaker: the camera-shake facility as a component on the main camera's object. Each
// ShakeOnce starts a shake of its own; the shakes alive in a frame add up on the camera.
//
// [x] magnitude, roughness, fade-in and fade-out per shake; smooth gradient noise per axis
// [x] overlapping shakes add; the camera is put back exactly at rest when the last one ends
// [x] deterministic: a shake's noise follows from its place in the order of shakes
// [ ] sustained shakes, [ ] shaking objects other than the camera, [ ] a z offset (2D camera)
#pragma once

#include <cstdint>
#include <vector>

#include "platform/camera_shake.h"
#include "runtime/scene.h"

namespace rotunda {

class Camera;

class CameraShaker : public Component, public CameraShake {
 public:
  static constexpr float kOffsetPerMagnitude = 0.1f;   // world units per axis at the peak
  static constexpr float kDegreesPerMagnitude = 1.0f;  // rotation at the peak

  // Negative values count as 0. A shake with no magnitude or no duration moves nothing; every
  // call counts in shakesStarted() all the same.
  void ShakeOnce(const ShakeDef& shake) override;

  // Ages the shakes by the frame time and writes their sum into the Camera on this object.
  void Update() override;
  // Drops the live shakes and puts the camera at rest, so a switched-off shaker leaves no tilt.
  void OnDisable() override;

  int shakesStarted() const { return shakesStarted_; }
  int liveShakes() const { return static_cast<int>(live_.size()); }

 private:
  struct Shake {
    ShakeDef def;
    float age = 0.0f;        // seconds since ShakeOnce
    std::uint32_t seed = 0;  // picks this shake's noise
  };
  Camera* FindCamera();
  void Rest();

  std::vector<Shake> live_;
  int shakesStarted_ = 0;
  Camera* camera_ = nullptr;  // not owned; a component of the same object
  bool reportedNoCamera_ = false;
};

}  // namespace rotunda
