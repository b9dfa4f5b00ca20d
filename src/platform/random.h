// The one seeded random source. Integer ranges exclude the upper bound, float ranges include it.
#pragma once

namespace rotunda {

class Random {
 public:
  virtual ~Random() = default;
  // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
  virtual int Range(int minInclusive, int maxExclusive) = 0;
  // A float in [minInclusive, maxInclusive].
  virtual float Range(float minInclusive, float maxInclusive) = 0;

  float Value() { return Range(0.0f, 1.0f); }
};

}  // namespace rotunda
