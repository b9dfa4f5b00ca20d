// A random source for tests: returns queued answers in order, then the lower bound of each range.
#pragma once

#include <deque>

#include "platform/random.h"

namespace rotunda::test {

class ScriptedRandom : public Random {
 public:
  std::deque<int> ints;      // answers to Range(int, int), clamped into the asked range
  std::deque<float> floats;  // answers to Range(float, float), clamped likewise
  int intCalls = 0;
  int floatCalls = 0;

  int Range(int minInclusive, int maxExclusive) override {
    ++intCalls;
    if (ints.empty() || maxExclusive <= minInclusive) return minInclusive;
    int v = ints.front();
    ints.pop_front();
    if (v < minInclusive) v = minInclusive;
    if (v >= maxExclusive) v = maxExclusive - 1;
    return v;
  }
  float Range(float minInclusive, float maxInclusive) override {
    ++floatCalls;
    if (floats.empty()) return minInclusive;
    float v = floats.front();
    floats.pop_front();
    return v < minInclusive ? minInclusive : (v > maxInclusive ? maxInclusive : v);
  }
};

}  // namespace rotunda::test
