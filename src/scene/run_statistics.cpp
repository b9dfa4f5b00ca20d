#include "scene/run_statistics.h"

#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/screens/lose_screen.h"

namespace rotunda {

void RunStatistics::Start() {
  lastGames_ = mainMenu->numOfGames;
  lastRoom_ = mainMenu->roomNum;
}

void RunStatistics::Update() {
  if (mainMenu->numOfGames > lastGames_) runsStarted += mainMenu->numOfGames - lastGames_;
  lastGames_ = mainMenu->numOfGames;
  // roomNum goes back to 1 for each new run and rises by one for each passed room.
  if (mainMenu->roomNum > lastRoom_) roomsPassed += mainMenu->roomNum - lastRoom_;
  lastRoom_ = mainMenu->roomNum;
  // A lost run stops the character at once; the lose screen follows half a second later.
  if (Player::isDead && !wasDead_) ++runsLost;
  wasDead_ = Player::isDead;
  // The lose screen went off with the menu still off: the run went on in the same room.
  const bool loseScreenShown = loseScreen->gameObject()->activeSelf();
  if (loseScreenShown_ && !loseScreenShown && !mainMenu->gameObject()->activeSelf()) ++continues;
  loseScreenShown_ = loseScreenShown;

  const Player* player = mainMenu->player;
  if (player != lastPlayer_) {
    lastPlayer_ = player;
    lastHitNum_ = player ? player->hitNum : 0;
    lastLives_ = player ? player->lives : 0;
  }
  if (!player) return;
  if (player->hitNum > lastHitNum_) doorHits += player->hitNum - lastHitNum_;
  lastHitNum_ = player->hitNum;
  if (player->lives < lastLives_) wallHits += lastLives_ - player->lives;
  lastLives_ = player->lives;
}

}  // namespace rotunda
