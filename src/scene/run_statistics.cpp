/*
 * Tallies run events for the session. Each call of Tell raises the one counter that belongs to the
 * event's kind; other kinds leave the counts unchanged.
 */
#include "scene/run_statistics.h"

namespace rotunda {

void RunStatistics::Tell(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::RunStarted:
      ++runsStarted;
      break;
    case RunEventKind::RoomPassed:
      ++roomsPassed;
      break;
    case RunEventKind::RunLost:
      ++runsLost;
      break;
    case RunEventKind::Continued:
      ++continues;
      break;
    case RunEventKind::DoorHit:
      ++doorHits;
      break;
    case RunEventKind::WallHit:
      ++wallHits;
      break;
    default:
      break;
  }
}

}  // namespace rotunda
