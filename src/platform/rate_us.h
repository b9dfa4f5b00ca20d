// The rate-us dialog, a ready-made package: a window with a row of stars, a store-review button
// and a write-to-us button. The game opens it and reports the rating the player picks.
#pragma once

#include "platform/events.h"

namespace rotunda {

class RateUsDialog {
 public:
  virtual ~RateUsDialog() = default;

  // Switches the dialog's window on; showing it while it is up changes nothing.
  virtual void ShowWindow() = 0;

  // Raised each time the player picks a star, with the rating in stars as the dialog computes it:
  // (n + 1) × 0.5 for star element n counted from 0. The dialog then offers its store-review or
  // write-to-us button by its own minimum; the game's handler only reports the rating.
  Event<float> onRated;
};

}  // namespace rotunda
