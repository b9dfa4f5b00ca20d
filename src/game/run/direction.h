// The turning direction of rooms and characters. Counterclockwise is a positive angle about the
// axis that points into the screen. An int enumeration: a value other than the two turns nothing.
#pragma once

namespace rotunda {

enum class Direction : int { ClockWise = 0, CounterClockWise = 1 };

// +1 for counterclockwise, -1 for clockwise, 0 for any other value: the sign of a turn.
constexpr float TurnSign(Direction direction) {
  switch (direction) {
    case Direction::CounterClockWise:
      return 1.0f;
    case Direction::ClockWise:
      return -1.0f;
  }
  return 0.0f;
}

}  // namespace rotunda
