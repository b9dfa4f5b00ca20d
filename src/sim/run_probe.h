// Follows one run for the balance simulator through the game's run events: when it starts (the
// play press), the rooms, the bosses met and beaten, the cards turned, the door contacts by door
// kind, the losses against the wall by room and the tokens earned; and when it is over (the menu
// is back after the run, or its loss when no continue will be taken).
#pragma once

#include "platform/run_events.h"
#include "sim/run_line.h"

namespace rotunda::sim {

class RunProbe final : public RunEvents {
 public:
  // Every continue is declined: the first loss ends the run, without waiting for the menu.
  bool overAtLoss = false;

  void Tell(const RunEvent& event) override;

  bool started() const { return started_; }
  bool over() const { return over_; }
  double startTime() const { return startTime_; }  // game seconds at the play press
  // The figures so far; seed, skill and capped are the caller's.
  const RunLine& line() const { return line_; }

 private:
  RunLine line_;
  bool started_ = false;
  bool over_ = false;
  double startTime_ = 0.0;  // game seconds at the play press
};

}  // namespace rotunda::sim
