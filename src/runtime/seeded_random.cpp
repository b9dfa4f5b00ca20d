#include "runtime/seeded_random.h"

namespace rotunda {

SeededRandom::SeededRandom(std::uint64_t seed) : increment_((seed << 1u) | 1u) {
  Next();
  state_ += 0x853c49e6748fea9bULL ^ seed;
  Next();
}

std::uint32_t SeededRandom::Next() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + increment_;
  const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  return (xorShifted >> rot) | (xorShifted << ((-rot) & 31u));
}

int SeededRandom::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const auto span =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  // Multiply-shift keeps the bias below 2^-32 per draw, far under anything a player can notice.
  const std::uint64_t scaled = (static_cast<std::uint64_t>(Next()) * span) >> 32u;
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(scaled));
}

float SeededRandom::Range(float minInclusive, float maxInclusive) {
  // 24 random bits over [0, 2^24]: both ends can come up.
  const float unit =
      static_cast<float>(Next() % ((1u << 24u) + 1u)) / static_cast<float>(1u << 24u);
  return minInclusive + (maxInclusive - minInclusive) * unit;
}

}  // namespace rotunda
