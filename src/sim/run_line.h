// One simulated run as the balance simulator writes it: one JSON object per line, keys in the
// order below. The simulator writes these lines; the summary and --merge read them back. A
// comparison's lines also name the settings file their side played.
//
// [x] to and from one JSON line, with an error naming the line's seed and the bad key
// [ ] several runs per line
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace rotunda::sim {

struct RunLine {
  std::uint64_t seed = 0;
  std::string character;  // the playing character's identity, e.g. "0Common"
  double skill = 0.0;     // the bot's skill, 0..1
  int roomsReached = 1;   // the room number of the last loss (1: lost in the first room)
  int bossesReached = 0;  // boss rooms entered
  int bossesBeaten = 0;
  int cardsTurned = 0;   // winning-screen cards turned (each unlocks a character when any is left)
  int continues = 0;     // losses that went on in the same room through a video
  int tokensEarned = 0;  // balance at the end minus balance at the start of the run
  double secondsPlayed = 0.0;           // game seconds from the play press to the last loss
  std::map<std::string, int> doorHits;  // contacts by door kind ("Fire", "Ice", "Grass",
                                        // "Electrical", "Brick") and "Boss"
  std::map<int, int> wallLosses;        // room number -> losses against the wall there
  bool capped = false;                  // stopped at the time cap before it was lost
  // In a comparison: its side ("A" or "B") and the remote-settings file that side played, as
  // given. Both empty in a plain sweep, and then not written.
  std::string side;
  std::string settings;
};

class RunLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::ordered_json ToJson(const RunLine& line);
// Throws RunLineError naming the key that is missing or of the wrong type.
RunLine FromJson(const nlohmann::json& json);
std::string ToLine(const RunLine& line);  // compact, no newline

}  // namespace rotunda::sim
