#include "game/rewards/daily_reward.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon.h"
#include "game/rewards/time_manager.h"
#include "game/run/main_menu.h"
#include "game/run/run_events.h"
#include "game/screens/winning_screen.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/random.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

// "_timer" right after a claim, until the service's time of the claim replaces it.
constexpr const char* kStandby = "Standby";
constexpr std::size_t kWinningScreen = 1;  // MainMenu::screens index
constexpr int kPercent = 100;              // the weights of a draw add up to this

// The gift's odds, and the rarity odds of a random character, in percent.
constexpr int kCoinsOdds = 50, kRandomCharacterOdds = 45, kSuperCoinsOdds = 5;
constexpr int kCommonOdds = 70, kRareOdds = 20, kEpicOdds = 5, kSecretOdds = 5;

WinningScreen* TheWinningScreen() {
  const MainMenu* menu = MainMenu::mainMenu;
  if (!menu || kWinningScreen >= menu->screens.size() || !menu->screens[kWinningScreen])
    return nullptr;
  return menu->screens[kWinningScreen]->GetComponent<WinningScreen>();
}

}  // namespace

const char* DailyReward::NameOf(MyGift gift) {
  switch (gift) {
    case MyGift::Coins:
      return "Coins";
    case MyGift::RandomCharacter:
      return "RandomCharacter";
    case MyGift::SuperCoins:
      return "SuperCoins";
    case MyGift::Undefined:
      break;
  }
  return "Undefined";
}

// ---- Start-up and the button -----------------------------------------------------------------

void DailyReward::Start() {
  if (!IntervalIsUsable()) {
    // Every countdown would divide by the interval: the reward stays shut instead.
    disableButton();
    SetEnabled(false);
    return;
  }
  if (saved::Read(*services().preferences, saved::kTimer).empty()) {
    enableButton();  // never claimed: ready without asking the service
    return;
  }
  disableButton();
  check_ = StartCoroutine(CheckTime());
}

// A check cut short while the object was off (the menu hidden for a run) starts again, so the
// button never stays at "Checking the time" for good.
void DailyReward::OnEnable() {
  if (checkUnderWay_) check_ = StartCoroutine(CheckTime());
}

void DailyReward::enableButton() {
  timerButton->interactable = true;
  timeLabel->text = kClaimLabel;
}

void DailyReward::disableButton() {
  timerButton->interactable = false;
  timeLabel->text = kNotReadyLabel;
}

std::string DailyReward::IntervalText(int hours, int minutes, int seconds) {
  return std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds);
}

std::optional<std::string> DailyReward::FindIntervalProblem(int hours, int minutes, int seconds) {
  const std::string text = IntervalText(hours, minutes, seconds);
  const ParsedTimeSpan interval = TimeSpan::Parse(text);
  if (interval && *interval > TimeSpan()) return std::nullopt;
  return "the interval hours:minutes:seconds is " + text +
         (interval ? ", not a positive span" : " (" + interval.error + ")") +
         "; expected hours 0..23, minutes 0..59 and seconds 0..59, not all 0";
}

bool DailyReward::IntervalIsUsable() {
  const std::optional<std::string> problem = FindIntervalProblem(hours, minutes, seconds);
  if (!problem) return true;
  services().log->Error("DailyReward on \"" + gameObject()->name() + "\": " + *problem +
                        " (the daily reward's hours, minutes and seconds in data/scene.json). "
                        "The reward stays shut.");
  return false;
}

// ---- The check against the service -----------------------------------------------------------

Routine DailyReward::CheckTime() {
  checkUnderWay_ = true;
  disableButton();
  timeLabel->text = kCheckingLabel;
  for (float wait = kFirstRetrySeconds;; wait = std::min(wait * 2.0f, kLastRetrySeconds)) {
    TimeManager* time = TimeManager::sharedInstance;
    const RoutineHandle fetch = time ? time->StartCoroutine(time->getTime()) : RoutineHandle{};
    if (fetch) co_await fetch;
    if (fetch && time->lastFetchSucceeded) {
      updateTime();
      break;
    } else if (!time) {
      services().log->Error("DailyReward: no TimeManager in the scene; add one to ask the time");
    }
    // "_timer" and "_date" stay as they are: the claim on record is never lost to a bad answer.
    services().log->Info("DailyReward: asking the time service again in " +
                         std::to_string(static_cast<int>(wait)) + " s");
    co_await WaitForSeconds{wait};
  }
  checkUnderWay_ = false;
}

void DailyReward::validateTime() {
  // One check at a time: a new one replaces one still waiting.
  StopCoroutine(check_);
  check_ = StartCoroutine(CheckTime());
}

void DailyReward::updateTime() {
  Preferences& preferences = *services().preferences;
  const TimeManager& time = *TimeManager::sharedInstance;
  const std::string timer = saved::Read(preferences, saved::kTimer);
  if (timer == kStandby) {
    // A claim has just been made: the service's time becomes the claim's.
    preferences.SetString(saved::kTimer.name, time.getCurrentTimeNow());
    preferences.SetInt(saved::kDate.name, time.getCurrentDateNow());
    _configTimerSettings();
  } else if (!timer.empty()) {
    const int claimDate = saved::Read(preferences, saved::kDate);
    const int serviceDate = time.getCurrentDateNow();
    if (serviceDate > claimDate) {
      enableButton();  // a later day: ready whatever the time of day
    } else if (serviceDate == claimDate) {
      _configTimerSettings();
    } else {
      // Only a bad answer dates a claim after the service's today, and waiting for the service to
      // catch up would shut the reward until then (for good after one "9999-12-31"): the claim
      // counts as today's, so the next real day opens the reward.
      services().log->Warning("DailyReward: the claim's date " + std::to_string(claimDate) +
                              " is later than the time service's today " +
                              std::to_string(serviceDate) + "; it counts as a claim of today");
      preferences.SetInt(saved::kDate.name, serviceDate);
      _configTimerSettings();
    }
  } else {
    _configTimerSettings();
  }
}

void DailyReward::_configTimerSettings() {
  const std::string timer = saved::Read(*services().preferences, saved::kTimer);
  const ParsedTimeSpan start = TimeSpan::Parse(timer);
  const ParsedTimeSpan interval = TimeSpan::Parse(IntervalText(hours, minutes, seconds));
  const ParsedTimeSpan now = TimeSpan::Parse(TimeManager::sharedInstance->getCurrentTimeNow());
  if (!start || !interval || !now) {
    // A stored claim that does not read back (an edited store) must not shut the reward for good;
    // the interval and the service's time were checked before.
    services().log->Warning("DailyReward: the claim time in _timer: " + start.error +
                            "; the reward is ready");
    _timerComplete = true;
    enableButton();
    return;
  }
  _startTime = *start;
  _endTime = *interval;
  // Negative when the service's time of day is earlier than the claim's.
  const TimeSpan elapsed = *now - _startTime;
  _remainingTime = _endTime - elapsed;
  setProgressWhereWeLeftOff();
  if (elapsed >= _endTime) {
    _timerComplete = true;
    enableButton();
  } else {
    _timerComplete = false;
    disableButton();
    _timerIsReady = true;
    lastTick_ = scene().time();
  }
}

void DailyReward::setProgressWhereWeLeftOff() {
  _value = static_cast<float>(_remainingTime.TotalSeconds()) /
           static_cast<float>(_endTime.TotalSeconds());
  _progress->fillAmount = std::fabs(1.0f - _value);
}

// ---- The countdown ---------------------------------------------------------------------------

void DailyReward::Update() {
  if (!_timerIsReady || _timerComplete) return;
  if (saved::Read(*services().preferences, saved::kTimer).empty()) return;
  const float interval = static_cast<float>(_endTime.TotalSeconds());
  // The game time since the last step, not this frame's: the component gets no frames while the
  // menu is off during a run, and the countdown shown afterwards is still the time left.
  const double now = scene().time();
  _value -= static_cast<float>(now - lastTick_) / interval;
  lastTick_ = now;
  _progress->fillAmount = std::fabs(1.0f - _value);
  _currentRemainingTime = TimeSpan::FromSeconds(interval * _value);
  timeLabel->text = _currentRemainingTime.ToClockString();
  if (_value <= 0.0f && !_timerComplete) {
    // The service decides whether the interval has passed; the button opens only from there.
    validateTime();
    _timerComplete = true;
  }
}

std::optional<double> DailyReward::SecondsLeft() const {
  if (!_timerIsReady || _timerComplete) return std::nullopt;
  const double left = _endTime.TotalSeconds() * _value - (scene().time() - lastTick_);
  return std::max(left, 0.0);
}

// ---- The claim -------------------------------------------------------------------------------

void DailyReward::rewardClicked() {
  // A press reaches here only while the button is pressable; a direct call is held to that too.
  if (!timerButton->interactable) return;
  claimReward();
  services().preferences->SetString(saved::kTimer.name, kStandby);
  // Its first step shuts the button before this returns: one claim per cycle.
  validateTime();
}

void DailyReward::claimReward() {
  myGift = GetRandomGift(kCoinsOdds, kRandomCharacterOdds, kSuperCoinsOdds);
  ++claims;
  ReportClaim();
  rewardPanel->SetActive(true);
  services().log->Info(std::string("DailyReward: the gift is ") + NameOf(myGift));

  switch (myGift) {
    case MyGift::Coins:
      PayTokens(coinRewardsRange, "!");
      break;
    case MyGift::SuperCoins:
      PayTokens(superCoinRewardRange, "!!!!");
      break;
    case MyGift::RandomCharacter: {
      CharacterClass charClass =
          GetRandomCharacterClass(kCommonOdds, kRareOdds, kEpicOdds, kSecretOdds);
      // Climbs the rarities until one unlock succeeds, or none is left (Undefined).
      CharacterClass result = UnlockCharacter(charClass);
      while (result != charClass) {
        charClass = result;
        result = UnlockCharacter(result);
      }
      if (charClass != CharacterClass::Undefined) {
        rewardText->text = "A random character has been unlocked!";
      } else {
        PayTokens(coinRewardsRange, "!");  // every drawable character is already unlocked
      }
      break;
    }
    case MyGift::Undefined:
      break;  // nothing is paid and the text stays
  }
}

void DailyReward::ReportClaim() {
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::GiftClaimed;
  QuillonAnalytics::TriggerEvent(record);
  if (!attributionInitialization) {
    if (SceneObject* holder = scene().Find(AttributionInitialization::kObjectName))
      attributionInitialization = holder->GetComponent<AttributionInitialization>();
  }
  if (attributionInitialization) attributionInitialization->OnClaimReward(NameOf(myGift));
  AnalyticsEvents::AnalyticsRewardClaim(services(), NameOf(myGift));
}

void DailyReward::PayTokens(const RewardRange& range, const char* exclamation) {
  const int amount = services().random->Range(range.min, range.max + 1);
  MainMenu& menu = *MainMenu::mainMenu;
  TellTokensEarned(*this, menu.roomNum, menu.AddTokens(amount), TokenSource::DailyReward);
  menu.reward->text = std::to_string(menu.tokens);
  services().preferences->SetInt(saved::kCurrentTokens.name, menu.tokens);
  rewardText->text = "You earned " + std::to_string(amount) + " tokens" + exclamation;
}

// ---- The draws -------------------------------------------------------------------------------

DailyReward::MyGift DailyReward::GetRandomGift(int coinsProb, int randCharProb,
                                               int SuperCoinsProb) {
  if (coinsProb + randCharProb + SuperCoinsProb != kPercent) return MyGift::Undefined;
  const int r = services().random->Range(0, kPercent);
  if (r < coinsProb) return MyGift::Coins;
  if (r < coinsProb + randCharProb) return MyGift::RandomCharacter;
  return MyGift::SuperCoins;
}

DailyReward::CharacterClass DailyReward::GetRandomCharacterClass(int commonProb, int rareProb,
                                                                 int epicProb, int secretProb) {
  if (commonProb + rareProb + epicProb + secretProb != kPercent) return CharacterClass::Undefined;
  const int r = services().random->Range(0, kPercent);
  if (r < commonProb) return CharacterClass::Common;
  if (r < commonProb + rareProb) return CharacterClass::Rare;
  if (r < commonProb + rareProb + epicProb) return CharacterClass::Epic;
  return CharacterClass::Secret;
}

DailyReward::CharacterClass DailyReward::UnlockCharacter(CharacterClass charClass) {
  WinningScreen* screen = TheWinningScreen();
  if (!screen) {
    services().log->Error(
        "DailyReward: no WinningScreen on MainMenu screens[1]; a character cannot be unlocked");
    return CharacterClass::Undefined;
  }
  // Not gifted characters: the flag is the card draw's.
  switch (charClass) {
    case CharacterClass::Common:
      return screen->UnlockCommonCharacter(false) ? charClass : CharacterClass::Rare;
    case CharacterClass::Rare:
      return screen->UnlockRareCharacter(false) ? charClass : CharacterClass::Epic;
    case CharacterClass::Epic:
      return screen->UnlockEpicCharacter(false) ? charClass : CharacterClass::Secret;
    case CharacterClass::Secret:
      return screen->UnlockSecretCharacter(false) ? charClass : CharacterClass::Undefined;
    case CharacterClass::Legendary:
    case CharacterClass::Undefined:
      break;
  }
  return CharacterClass::Undefined;
}

}  // namespace rotunda
