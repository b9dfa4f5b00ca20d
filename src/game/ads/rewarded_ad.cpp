/*
 * Plays rewarded videos and turns the SDK's reward event into a payment and a set of reports. A
 * control records its placement in the static adPlace through RewardedAdPlace and asks for the
 * show; the payment happens later, when the reward event arrives and Pay reads that placement. The
 * opened event stores the start time from which the reward handler takes the watched seconds.
 * Since one placement is shared by all controls, the last one recorded decides what is paid.
 */
#include "game/ads/rewarded_ad.h"

#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/legendary_character.h"
#include "game/run/main_menu.h"
#include "game/screens/lose_screen.h"
#include "game/screens/winning_screen.h"
#include "game/shell/iap_manager.h"
#include "platform/ad_mediation.h"
#include "platform/device.h"
#include "platform/log.h"
#include "runtime/analytics_tracker.h"

namespace rotunda {

std::string RewardedAd::REWARDED_INSTANCE_ID = "0";
// EarnCoins is what a reward pays if no control has recorded a placement yet.
RewardedAd::AdPlace RewardedAd::adPlace = RewardedAd::AdPlace::EarnCoins;
RewardedAd* RewardedAd::rewardedAd = nullptr;

namespace {

// Tokens paid for one EarnCoins video.
constexpr int kEarnedTokens = 50;

// The switch has no default, so a compiler can warn when a new placement lacks a name; the return
// after it covers values outside the enum.
const char* PlaceName(RewardedAd::AdPlace place) {
  switch (place) {
    case RewardedAd::AdPlace::EarnCoins:
      return "EarnCoins";
    case RewardedAd::AdPlace::UnlockLegendaryCharacter:
      return "UnlockLegendaryCharacter";
    case RewardedAd::AdPlace::PickupCard:
      return "PickupCard";
    case RewardedAd::AdPlace::GameLost:
      return "GameLost";
  }
  return "unknown";
}

}  // namespace

void RewardedAd::Awake() { rewardedAd = this; }

void RewardedAd::Start() {
  // The handlers capture this component, and payment depends on the rewarded one: a video shown
  // before Start has subscribed would have no handler here to pay it.
  AdMediation& ads = *services().adMediation;
  ads.onRewardedVideoAdOpenedEvent.AddListener([this] { RewardedVideoAdOpenedEvent(); });
  ads.onRewardedVideoAdClosedEvent.AddListener([this] { RewardedVideoAdClosedEvent(); });
  ads.onRewardedVideoAvailabilityChangedEvent.AddListener(
      [this](bool available) { RewardedVideoAvailabilityChangedEvent(available); });
  ads.onRewardedVideoAdStartedEvent.AddListener([this] { RewardedVideoAdStartedEvent(); });
  ads.onRewardedVideoAdEndedEvent.AddListener([this] { RewardedVideoAdEndedEvent(); });
  ads.onRewardedVideoAdRewardedEvent.AddListener(
      [this](const AdPlacement& placement) { RewardedVideoAdRewardedEvent(placement); });
  ads.onRewardedVideoAdShowFailedEvent.AddListener(
      [this](const AdError& error) { RewardedVideoAdShowFailedEvent(error); });
  ads.onRewardedVideoAdClickedEvent.AddListener(
      [this](const AdPlacement& placement) { RewardedVideoAdClickedEvent(placement); });
}

// The SDK plays the video in later frames, so the caller's SetAdPlace lands before the reward.
void RewardedAd::ShowRewardedAd() {
  AdMediation& ads = *services().adMediation;
  // With no video available the request does nothing, and the recorded placement stays for the
  // next reward.
  if (ads.IsRewardedVideoAvailable()) ads.ShowRewardedVideo();
}

TimeSpan RewardedAd::GetCurrentTime() const {
  return TimeSpan::TimeOfDay(services().device->LocalNow());
}

void RewardedAd::TriggerCustomEvent() {
  if (auto* tracker = GetComponent<AnalyticsEventTracker>()) tracker->TriggerEvent();
}

// Availability is asked for at the moment of the show, so the change needs no handling.
void RewardedAd::RewardedVideoAvailabilityChangedEvent(bool) {}

void RewardedAd::RewardedVideoAdOpenedEvent() { startTime = GetCurrentTime(); }

// Closing pays nothing, because the reward has its own event and a video may be closed without
// one.
void RewardedAd::RewardedVideoAdClosedEvent() {}

void RewardedAd::RewardedVideoAdStartedEvent() {
  services().log->Info("ads: RewardedVideoAdStartedEvent");
}

void RewardedAd::RewardedVideoAdEndedEvent() {
  services().log->Info("ads: RewardedVideoAdEndedEvent");
}

// The SDK's own placement is ignored; the game's adPlace decides the payment.
void RewardedAd::RewardedVideoAdRewardedEvent(const AdPlacement&) {
  // Pay returns nothing, so the reports below go out even when it found no panel or screen to pay.
  Pay(adPlace);
  // The span ends at the reward, not at the close: opened at 14:20:10 and rewarded at 14:20:40
  // gives 30.
  endTime = GetCurrentTime();
  // The seconds component, not the total: 75 s reads 15, and past midnight it turns negative.
  watchedDuration = (endTime - startTime).Seconds();
  const std::string duration = std::to_string(watchedDuration);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::RewardedADCompleted;
  record.eventParams = {{"Duration", duration}};
  QuillonAnalytics::TriggerEvent(record);
  TriggerCustomEvent();
  if (attributionInitialization) attributionInitialization->OnWatchRewardedAd(duration);
  AnalyticsEvents::AnalyticsRewardedAd(services(), watchedDuration);
}

void RewardedAd::RewardedVideoAdShowFailedEvent(const AdError& error) {
  services().log->Warning("ads: RewardedVideoAdShowFailedEvent, code " +
                          std::to_string(error.code) + ": " + error.description);
}

void RewardedAd::RewardedVideoAdClickedEvent(const AdPlacement& placement) {
  services().log->Info("ads: RewardedVideoAdClickedEvent, reward " + placement.rewardName);
}

// A case that paid breaks out to the counter at the end; a case that could not pay returns before
// it.
void RewardedAd::Pay(AdPlace place) {
  switch (place) {
    case AdPlace::EarnCoins:
      // Needs the IAPManager instance to be set already, as the pointer is used without a test.
      IAPManager::iAPManager->PurchaseCoins(kEarnedTokens);
      break;
    case AdPlace::UnlockLegendaryCharacter: {
      // Found only while it shows: a reward that arrives after the panel closed counts nothing.
      SceneObject* panel = scene().Find(LegendaryCharacterPanel::kObjectName);
      // Covers both a panel that is not found and an object of that name without the component.
      auto* legendary = panel ? panel->GetComponent<LegendaryCharacterPanel>() : nullptr;
      if (!legendary) {
        services().log->Warning(
            "ads: an UnlockLegendaryCharacter reward with no legendary panel showing; nothing "
            "paid");
        return;
      }
      legendary->CheckWatchedVideos();
      break;
    }
    case AdPlace::PickupCard:
      // Index 1 of the main menu's screens must be the object that carries WinningScreen.
      // Reordering that list would break this payment.
      MainMenu::mainMenu->screens[1]->GetComponent<WinningScreen>()->InitializeWinningScreen();
      break;
    case AdPlace::GameLost: {
      // Found only while it shows: a reward that arrives after the screen closed continues nothing.
      SceneObject* screen = scene().Find("Lose Screen");
      // The lookup goes by object name, so renaming the screen in the scene would turn each
      // GameLost reward into the warning below.
      if (!screen) {
        services().log->Warning("ads: a GameLost reward with no lose screen showing; nothing paid");
        return;
      }
      screen->GetComponent<LoseScreen>()->ContinueLevel();
      break;
    }
    // Returning here also keeps a value outside the enum from being used as an index into
    // rewardsPaid.
    default:
      services().log->Warning(std::string("ads: no payment for the placement ") + PlaceName(place));
      return;
  }
  // The enum value is the index, so a PickupCard payment raises slot 2. A fifth placement needs a
  // longer array as well as a case above.
  ++rewardsPaid[static_cast<int>(place)];
}

// Copies this control's placement into the shared one, replacing what an earlier control left
// there.
void RewardedAdPlace::SetAdPlace() { RewardedAd::adPlace = adPlace; }

}  // namespace rotunda
