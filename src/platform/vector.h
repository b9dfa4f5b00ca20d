// Small vector value types for placement and physics (world units, 1 unit = 1 metre).
#pragma once

#include <cmath>

namespace rotunda {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
  // Compares components exactly, with no tolerance, so two results that differ only by rounding
  // are unequal, and a NaN component makes a vector unequal to itself.
  friend constexpr bool operator==(Vec2, Vec2) = default;
  // (3, 4) gives 5; the zero vector gives 0, so test for that before dividing by the length.
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  // The factor goes on the right only; Vec3 has no float-first overload as Vec2 does.
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
  // Drops z without scaling x or y by it.
  constexpr Vec2 xy() const { return {x, y}; }
};

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// Turns v by `degrees` counterclockwise (positive angles turn counterclockwise on screen).
inline Vec2 Rotated(Vec2 v, float degrees) {
  const float r = degrees * kDegreesToRadians;
  const float c = std::cos(r), s = std::sin(r);
  // (1, 0) turned by 90 has c near 0 and s = 1, giving (0, 1) up to rounding.
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

}  // namespace rotunda
