#include "sim/run_probe.h"

#include <algorithm>

namespace rotunda::sim {

void RunProbe::Tell(const RunEvent& event) {
  if (over_) return;
  if (!started_) {
    if (event.kind != RunEventKind::RunStarted) return;
    started_ = true;
    startTime_ = event.time;
    line_.character = event.detail;
    line_.roomsReached = std::max(line_.roomsReached, event.room);
    return;
  }
  switch (event.kind) {
    case RunEventKind::RoomPassed:
      line_.roomsReached = std::max(line_.roomsReached, event.room + 1);
      break;
    case RunEventKind::BossReached:
      ++line_.bossesReached;
      break;
    case RunEventKind::BossBeaten:
      ++line_.bossesBeaten;
      break;
    case RunEventKind::CardTurned:
      ++line_.cardsTurned;
      break;
    case RunEventKind::Continued:
      ++line_.continues;
      break;
    case RunEventKind::DoorHit:
      ++line_.doorHits[event.detail];
      break;
    case RunEventKind::TokensEarned:
      line_.tokensEarned += event.amount;
      break;
    case RunEventKind::TokensSpent:
      line_.tokensEarned -= event.amount;
      break;
    case RunEventKind::RunLost:
      ++line_.wallLosses[event.room];
      line_.secondsPlayed = event.time - startTime_;
      if (overAtLoss) over_ = true;
      break;
    case RunEventKind::MenuShown:
      over_ = true;  // a continue keeps the menu off
      break;
    default:
      break;
  }
}

}  // namespace rotunda::sim
