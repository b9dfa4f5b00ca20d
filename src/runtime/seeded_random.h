// The one seeded random source: PCG32, so a run is the same from its seed on every machine.
#pragma once

#include <cstdint>

#include "platform/random.h"

namespace rotunda {

class SeededRandom : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed);

  int Range(int minInclusive, int maxExclusive) override;
  float Range(float minInclusive, float maxInclusive) override;

 private:
  std::uint32_t Next();
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;
};

}  // namespace rotunda
