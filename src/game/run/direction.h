// The turning direction of rooms and characters. Counterclockwise is a positive angle about the
// axis that points into the screen. An int enumeration: a value other than the two turns nothing.
#pragma once

namespace rotunda {

enum class Direction : int { ClockWise = 0, CounterClockWise = 1 };

}  // namespace rotunda
