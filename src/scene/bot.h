// The bot plays through the same pointer input a person uses: it presses the menu's play control,
// taps when the character faces the door (leading the door by its turn during the flight, with a
// seeded small reaction delay, so that it sometimes misses), takes or lets go the continue offer
// by a seeded choice, watches test advertisements to their end and closes them, and on the lose
// screen presses its control back to the menu. It accepts the privacy policy, closes the
// tutorial, claims the daily reward and the gift whenever they are ready, and now and then buys
// a token pack in the test store or rates the game. As a player who collects, it can also watch
// the menu's videos for tokens, buy random characters for 500 tokens in the catalogue, and start
// its runs from the daily event while the event runs. A tap script
// (lines "frame x y") plays fixed pointer-downs instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "runtime/frame_input.h"
#include "runtime/scene.h"
#include "scene/game_scene.h"

namespace rotunda {

// How the bot plays; the defaults are a fair player's. The balance simulator turns the shop, the
// rating and the timed rewards off so that only play earns tokens.
struct BotOptions {
  double lateChance = 0.04;       // taps that come too late (6-14 frames), and so often miss
  double continueChance = 0.5;    // continue offers taken
  double shopChance = 0.1;        // menu visits that go to the shop and buy the smallest pack
  double rateChance = 0.05;       // menu visits that open the rate-us dialog
  bool claimTimedRewards = true;  // the daily reward and the gift whenever they are ready
  // The free paths a collecting player takes; all off for a fair player, who only plays.
  int freeVideosPerVisit = 0;   // menu visits watch up to this many videos for tokens, if offered
  bool buyCharacters = false;   // menu visits buy random characters while 500 tokens are held
  bool playDailyEvent = false;  // runs start from the daily event's panel while it runs
  // Frames the launch and each menu visit are first looked at before a press, so that the
  // screens a launch hides are gone and its interstitial, the time check and the countdowns have
  // come in; a fair player's sweep acts at once.
  int menuLookFrames = 0;

  // A player of `skill` 0..1: only the share of late taps changes, 0.4 at 0 and none at 1 (0.9
  // gives the fair player's 0.04).
  static double LateChanceOfSkill(double skill) { return 0.4 * (1.0 - skill); }
};

class Bot {
 public:
  Bot(const GameObjects& game, std::uint64_t seed, BotOptions options = {});

  // Fills this frame's pointer input.
  void BeforeFrame(std::int64_t frame, FrameInput& input);

 private:
  bool PressIfShown(const Button* button, FrameInput& input);
  bool Shell(FrameInput& input);
  bool TimedRewards(FrameInput& input);
  bool Catalogue(FrameInput& input);
  bool FreePaths(FrameInput& input);
  bool StartRun(FrameInput& input);
  // Whether the character will face the door (or, once it is broken, the boss) `frames` from now.
  bool AlignedIn(int frames);

  GameObjects game_;
  BotOptions options_;
  std::mt19937_64 random_;  // the bot's own source: the game's draws stay as a person's would
  int waitFrames_ = 0;      // reaction delay before the next tap or press
  bool armed_ = false;      // a tap is decided and waits out the delay
  bool sawLoseScreen_ = false;
  bool offerDecided_ = false;      // the continue offer of this showing was taken or let go
  bool menuVisitDecided_ = false;  // this visit of the menu had its chance of a shop or rating
  bool sawMenu_ = false;           // this visit of the menu was looked at
  bool lookedAtLaunch_ = false;
  bool boughtThisTrip_ = false;  // a pack was bought on this trip to the shop
  // This menu visit's free paths: videos watched, whether the catalogue was opened to buy.
  int videosThisVisit_ = 0;
  bool catalogueVisited_ = false;
  bool buyingRefused_ = false;  // a purchase took no tokens (every drawable list empty)
  int tokensBeforeBuy_ = -1;    // the balance when the last purchase was pressed
  const SceneObject* lastTarget_ = nullptr;  // what was aimed at in the last frame
  float lastAngle_ = 0.0f;                   // its angle then, degrees
  float lastFacing_ = 0.0f;                  // the character's facing then, degrees
};

// Taps read from a file of lines "frame x y" (canvas pixels, origin bottom-left): a pointer-down
// in that frame and its release at the start of the next.
class TapScript {
 public:
  // A line that does not parse is an error naming the file and the line.
  static TapScript Load(const std::filesystem::path& file);
  void BeforeFrame(std::int64_t frame, FrameInput& input) const;

 private:
  std::multimap<std::int64_t, Vec2> taps_;
};

}  // namespace rotunda
