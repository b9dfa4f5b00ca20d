/*
 * Keeps a list of running shakes and, on each Update, sums their noise, scaled by a fade envelope,
 * into the camera's shake offset and rotation. ShakeOnce just queues a shake; the camera moves at
 * the next Update.
 */
#include "sdk/camera_shaker.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "runtime/drawing.h"

namespace rotunda {
namespace {

// Each step can be undone, so different inputs give different results and successive shake numbers
// get distinct seeds.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85ebca6bu;
  x ^= x >> 13;
  x *= 0xc2b2ae35u;
  x ^= x >> 16;
  return x;
}

// A gradient in [-1, 1] at the whole number `i` of the noise line `seed`.
float Gradient(std::int32_t i, std::uint32_t seed) {
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(i) * 0x9e3779b1u ^ seed);
  return static_cast<float>(h) * (2.0f / 4294967296.0f) - 1.0f;
}

// One-dimensional gradient (Perlin) noise: smooth, zero at whole numbers, within [-1, 1].
float SmoothNoise(float x, std::uint32_t seed) {
  const float cell = std::floor(x);
  const auto i = static_cast<std::int32_t>(cell);
  const float f = x - cell;
  const float a = Gradient(i, seed) * f;
  const float b = Gradient(i + 1, seed) * (f - 1.0f);
  // Runs from 0 to 1 with no slope at either end, so neighbouring cells join smoothly.
  const float u = f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
  // The blend peaks at 0.5 (gradients 1 and -1, halfway), hence the doubling.
  return std::clamp(2.0f * (a + u * (b - a)), -1.0f, 1.0f);
}

float SmoothStep(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// Rises over fadeInTime, then falls over fadeOutTime; 0 outside.
float Envelope(const ShakeDef& def, float age) {
  // A zero fade-in skips this division and starts at full strength; a zero fade-out returns before
  // its own.
  if (age < def.fadeInTime) return SmoothStep(age / def.fadeInTime);
  const float out = age - def.fadeInTime;
  if (out >= def.fadeOutTime) return 0.0f;
  return 1.0f - SmoothStep(out / def.fadeOutTime);
}

float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }  // NaN goes to 0 as well

}  // namespace

void CameraShaker::ShakeOnce(const ShakeDef& shake) {
  // Counted before the early return because the count seeds the noise: an ignored shake still
  // changes the seeds of later ones.
  ++shakesStarted_;
  const ShakeDef def{NonNegative(shake.magnitude), NonNegative(shake.roughness),
                     NonNegative(shake.fadeInTime), NonNegative(shake.fadeOutTime)};
  if (def.magnitude == 0.0f || def.fadeInTime + def.fadeOutTime == 0.0f) return;
  live_.push_back({def, 0.0f, Hash(static_cast<std::uint32_t>(shakesStarted_))});
}

void CameraShaker::Update() {
  Camera* camera = FindCamera();
  const float dt = scene().deltaTime();
  Vec3 offset;
  float rotation = 0.0f;
  for (Shake& s : live_) {
    s.age += dt;
    const float amp = s.def.magnitude * Envelope(s.def, s.age);
    // Roughness is noise cells per second; at 0 the noise stays at its zero point and nothing
    // moves.
    const float x = s.age * s.def.roughness;
    offset.x += amp * kOffsetPerMagnitude * SmoothNoise(x, s.seed);
    offset.y += amp * kOffsetPerMagnitude * SmoothNoise(x, s.seed ^ 0x68bc21ebu);
    rotation += amp * kDegreesPerMagnitude * SmoothNoise(x, s.seed ^ 0x02e5be93u);
  }
  // Done before the camera check, so shakes expire even when there is no camera.
  std::erase_if(live_,
                [](const Shake& s) { return s.age >= s.def.fadeInTime + s.def.fadeOutTime; });
  if (!camera) return;
  if (live_.empty()) {
    Rest();
    return;
  }
  camera->shakeOffset = offset;
  camera->shakeRotation = rotation;
}

void CameraShaker::OnDisable() {
  live_.clear();
  if (FindCamera()) Rest();
}

// Looks again on each call until a camera is found, then keeps it; the error is logged once.
Camera* CameraShaker::FindCamera() {
  if (!camera_) camera_ = GetComponent<Camera>();
  if (!camera_ && !reportedNoCamera_) {
    reportedNoCamera_ = true;
    if (Log* log = services().log)
      log->Error("CameraShaker on '" + gameObject()->name() +
                 "' finds no Camera on its object; add the shaker to the main camera's object");
  }
  return camera_;
}

// Needs camera_ set, so callers check FindCamera first.
void CameraShaker::Rest() {
  camera_->shakeOffset = Vec3{};
  camera_->shakeRotation = 0.0f;
}

}  // namespace rotunda
