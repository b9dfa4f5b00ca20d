// Counts what happened in a session for the run report, from the game's run events: runs
// started, rooms passed, runs lost, continues, door and wall hits.
#pragma once

#include "platform/run_events.h"

namespace rotunda {

class RunStatistics final : public RunEvents {
 public:
  int runsStarted = 0;
  int roomsPassed = 0;
  int runsLost = 0;
  int doorHits = 0;  // door and boss contacts of the character
  int wallHits = 0;
  int continues = 0;  // lost runs that went on in the same room

  void Tell(const RunEvent& event) override;
};

}  // namespace rotunda
