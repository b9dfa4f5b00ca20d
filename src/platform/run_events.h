// What happens in a run, told by the game's components at the moment it happens: the run report
// and the balance simulator count these rather than work it out from the game's state.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace rotunda {

enum class RunEventKind {
  RunStarted,   // the play press; detail: the playing character ("0Common")
  RoomPassed,   // a door broken or a boss beaten; room: the room passed
  BossReached,  // a boss room came up; room: its number
  BossBeaten,   // room: the boss's room
  CardTurned,   // a card of the winning screen's deal turned
  Continued,    // a lost run goes on in the same room
  RunLost,      // the character hit the wall with no life left; room: where
  MenuShown,    // the menu is back (at start-up, and after a run that is over)
  DoorHit,      // a contact of the character with a door or a boss; detail: the door kind or "Boss"
  WallHit,      // a contact of the character with the wall, whether or not it loses the run
  TokensEarned,  // amount: tokens; source: what paid them
  TokensSpent,   // amount: tokens; a character bought on the winning screen
};

enum class TokenSource { Room, Boss, Video, Purchase, DailyReward, Gift };

// The names as written above ("RoomPassed", "DailyReward"), for logs and tests.
constexpr const char* NameOf(RunEventKind kind) {
  constexpr const char* kNames[] = {"RunStarted", "RoomPassed", "BossReached",  "BossBeaten",
                                    "CardTurned", "Continued",  "RunLost",      "MenuShown",
                                    "DoorHit",    "WallHit",    "TokensEarned", "TokensSpent"};
  const auto i = static_cast<unsigned>(kind);
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}
constexpr const char* NameOf(TokenSource source) {
  constexpr const char* kNames[] = {"Room", "Boss", "Video", "Purchase", "DailyReward", "Gift"};
  const auto i = static_cast<unsigned>(source);
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

struct RunEvent {
  RunEventKind kind = RunEventKind::RunStarted;
  int room = 0;    // the run's room number when it happened; 0 where it has none
  int amount = 0;  // tokens, for TokensEarned and TokensSpent
  TokenSource source = TokenSource::Room;  // for TokensEarned
  std::string detail;                      // see the kinds
  double time = 0.0;                       // game seconds when it happened
};

// The sink the scene's components tell (Services::runEvents).
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  virtual void Tell(const RunEvent& event) = 0;
};

// Passes each event on to every listener, in the order they were added.
class RunEventStream final : public RunEvents {
 public:
  void Listen(RunEvents* listener) { listeners_.push_back(listener); }  // not owned
  void Tell(const RunEvent& event) override {
    for (RunEvents* listener : listeners_) listener->Tell(event);
  }

 private:
  std::vector<RunEvents*> listeners_;  // not owned; each outlives the stream's use
};

}  // namespace rotunda
