// DailyReward: the menu's daily reward button. A claim pays tokens, a large amount of tokens or a
// random character, then the button stays shut for one interval, timed by the time service
// (TimeManager) and never by the device clock: the service's date and time of day at the claim
// are kept in "_timer" and "_date", and every later check compares the service's answer with them.
// Only the frame time drives the countdown on screen; its end is confirmed by the service.
//
// [x] ready at once on a fresh install, without asking the service
// [x] the claim cycle: "Standby", the service's time of the claim, the countdown, the check at its
//     end; a later service date is ready at once; a claim dated after the service's today (only
//     a bad answer makes one) counts as today's, with a log line, so the next day opens it
// [x] the weighted draws of the gift and of the character's rarity (a sum other than 100 draws
//     nothing), the climb to the next rarity when one has nothing left, tokens when none has
// [x] the claim's reports: own record, attribution, event analytics, in that order
// [x] a failed or malformed fetch keeps the claim on record, keeps the button shut with
//     "Checking the time" and asks again after 10 s, doubling up to 60 s
// [x] an interval that is not a positive span is refused at start-up with a log line
// [ ] a countdown while the object is off (the menu hidden for a run): it stands still, and the
//     service confirms its end either way
// [ ] Legendary characters: never drawn nor reached
#pragma once

#include <optional>
#include <string>

#include "platform/time_span.h"
#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class Image;
class Text;

class DailyReward : public Component {
 public:
  // A token range of the scene; a draw is a whole number from min to max, both included (min
  // when max is below it).
  struct RewardRange {
    int min = 0;  // tokens
    int max = 0;  // tokens
  };
  enum class MyGift { Coins = 0, RandomCharacter = 1, SuperCoins = 2, Undefined = 3 };
  enum class CharacterClass {
    Common = 0,
    Rare = 1,
    Epic = 2,
    Secret = 3,
    Legendary = 4,  // never drawn nor reached here
    Undefined = 5,
  };

  static constexpr const char* kClaimLabel = "CLAIM REWARD";
  static constexpr const char* kNotReadyLabel = "NOT READY";
  static constexpr const char* kCheckingLabel = "Checking the time";
  static constexpr float kFirstRetrySeconds = 10.0f;  // game time before asking the service again
  static constexpr float kLastRetrySeconds = 60.0f;   // the wait doubles up to this

  Text* timeLabel = nullptr;                // not owned; the button's caption or the countdown
  Button* timerButton = nullptr;            // not owned; the scene binds its click to rewardClicked
  Image* _progress = nullptr;               // not owned; filled image, 0 just claimed .. 1 ready
  int hours = 0, minutes = 0, seconds = 0;  // the interval; must form a positive span

  bool _timerComplete = false;     // the countdown has reached its end
  bool _timerIsReady = false;      // a countdown is set up; the frame countdown runs only then
  TimeSpan _startTime;             // the claim's time of day, read from "_timer"
  TimeSpan _endTime;               // the interval
  TimeSpan _remainingTime;         // interval minus elapsed time, at the last check
  TimeSpan _currentRemainingTime;  // what the label shows, recomputed every frame
  float _value = 1.0f;             // remaining share of the interval: 1 just claimed, 0 ready

  Text* rewardText = nullptr;          // not owned; the reward panel's message
  SceneObject* rewardPanel = nullptr;  // not owned; shown by a claim, hidden by the scene
  RewardRange coinRewardsRange;        // tokens of the ordinary gift
  RewardRange superCoinRewardRange;    // tokens of the large gift
  MyGift myGift = MyGift::Coins;       // the gift drawn by the last claim
  // Not owned. Null: the scene object named AttributionInitialization is looked up at a claim;
  // without one the attribution event is skipped.
  AttributionInitialization* attributionInitialization = nullptr;

  int claims = 0;  // gifts claimed since start-up, for the run report

  void Start() override;     // ready on a fresh install, else a check
  void OnEnable() override;  // a check cut short by a switch-off starts again
  void Update() override;    // the countdown

  void enableButton();
  void disableButton();
  Routine CheckTime();
  void updateTime();
  void _configTimerSettings();
  void setProgressWhereWeLeftOff();
  void rewardClicked();
  void claimReward();
  void validateTime();
  MyGift GetRandomGift(int coinsProb, int randCharProb, int SuperCoinsProb);
  CharacterClass GetRandomCharacterClass(int commonProb, int rareProb, int epicProb,
                                         int secretProb);
  // Unlocks one locked character of that rarity on the winning screen: the same class when one
  // was unlocked, the next class up when none was left, Undefined after Secret and for any other.
  CharacterClass UnlockCharacter(CharacterClass charClass);

  // Seconds the countdown has left now, counted on while the menu is off; none while no
  // countdown runs (ready, checking, or never claimed).
  std::optional<double> SecondsLeft() const;

  static const char* NameOf(MyGift gift);  // "Coins", "RandomCharacter", "SuperCoins", ...
  // What is wrong with an interval, in one phrase; none when "hours:minutes:seconds" parses as a
  // positive span. Start refuses such an interval; a check of the scene data can ask the same.
  static std::optional<std::string> FindIntervalProblem(int hours, int minutes, int seconds);

 private:
  void ReportClaim();
  void PayTokens(const RewardRange& range, const char* exclamation);
  // "hours:minutes:seconds", each a plain decimal number.
  static std::string IntervalText(int hours, int minutes, int seconds);
  // Whether the interval parses as a positive span; logs why not.
  bool IntervalIsUsable();

  RoutineHandle check_;         // the last CheckTime started
  bool checkUnderWay_ = false;  // a CheckTime has started and not yet ended
  double lastTick_ = 0.0;       // game seconds at the countdown's last step
};

}  // namespace rotunda
