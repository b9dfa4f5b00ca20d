/*
 * Configures and starts the install-attribution SDK at start-up, then turns later game moments
 * into named events for it. Awake settles the developer key that Start needs, so they must run in
 * that order; without a key, Start returns before it touches the SDK or listens for push tokens.
 * The event methods pass their figures as text through Send. The SDK is fetched through services()
 * at each use, so no member here holds a pointer to it.
 */
#include "game/analytics/attribution_initialization.h"

#include <optional>
#include <vector>

#include "game/analytics/quillon_analytics.h"
#include "game/state/saved_state.h"
#include "platform/attribution.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/service_settings.h"

namespace rotunda {

namespace {

// A setting's text; none when unset or when it holds an object or an array (said in the log by
// key only: some settings are secrets).
std::optional<std::string> ReadSetting(const Services& services, const char* key) {
  // Missing settings look the same as an unset key, so callers need only one fallback, their
  // value_or.
  if (!services.settings) return std::nullopt;
  try {
    return services.settings->Text(key);
  } catch (const SettingsError&) {
    if (services.log)
      services.log->Error(std::string("the setting ") + key +
                          " holds an object or an array; expected a text");
    return std::nullopt;
  }
}

// A missing SDK drops the event without a log line, so the event methods need no check of their
// own.
void Send(const Services& services, std::string_view name,
          const std::vector<AttributionParameter>& parameters) {
  if (services.attribution) services.attribution->SendEvent(name, parameters);
}

// One builder serves lost games and boss kills, so both events carry the same keys in the same
// order. The keys are handed over as spelled here; changing a letter renames the parameter for
// whoever reads the events.
std::vector<AttributionParameter> RunFigures(std::string_view roomNum,
                                             std::string_view passedBosses,
                                             std::string_view recievedRewards) {
  return {{"af_room_number", std::string(roomNum)},
          {"af_passed_bosses", std::string(passedBosses)},
          {"af_recieved_rewards", std::string(recievedRewards)}};
}

}  // namespace

// The listener added in Start shares this flag through its own shared_ptr, so this write is what
// turns later tokens away.
AttributionInitialization::~AttributionInitialization() { *alive_ = false; }

void AttributionInitialization::Awake() {
  if (attributionKey.empty())
    attributionKey = ReadSetting(services(), kDeveloperKeySetting).value_or("");
}

void AttributionInitialization::Start() {
  const Services& s = services();
  if (attributionKey.empty()) {
    if (s.log)
      s.log->Warning(
          "attribution SDK not started: set attribution.developerKey (ROTUNDA_ATTRIBUTION_KEY or "
          "--set attribution.developerKey=KEY) to the 22-character developer key");
    return;
  }
  if (!s.attribution) return;
  Attribution& sdk = *s.attribution;
  // The key, the user id and the app id are set before Start is called, so the SDK has them when
  // it begins.
  sdk.SetDeveloperKey(attributionKey);
  // QuillonAnalytics stored the identity when it was created, before any first frame.
  sdk.SetCustomerUserId(saved::Read(*s.preferences, saved::kPlayerGuid));
  sdk.SetAppId(ReadSetting(s, kAppIdSetting).value_or(kDefaultAppId));
  sdk.Start(attributionKey,
            ReadSetting(s, kCallbackObjectSetting).value_or(kDefaultCallbackObject));

  if (s.pushMessaging) {
    // The lambda owns a copy of the flag's shared_ptr, so the test stays valid after the component
    // is gone; this is used only once the test has passed.
    s.pushMessaging->onTokenReceived.AddListener([this, alive = alive_](const std::string& token) {
      if (*alive) OnTokenReceived(token);
    });
  }
}

void AttributionInitialization::OnTokenReceived(const std::string& token) {
  if (Attribution* sdk = services().attribution) sdk->SetUninstallToken(token);
}

std::string AttributionInitialization::RevenueDigits(std::string_view priceLabel) {
  std::string digits;
  // Comparing with '0' to '9' does not depend on the locale and skips the bytes of multi-byte
  // UTF-8 characters, which are 0x80 or above. A leading zero stays: "0,99 €" gives "099".
  for (char c : priceLabel)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

void AttributionInitialization::OnPurchase(std::string_view itemValue, std::string_view itemName) {
  Send(services(), "af_purchase",
       {{"af_revenue", RevenueDigits(itemValue)},
        {"af_quantity", "1"},
        {"af_content_id", std::string(itemName)}});
  // The own record keeps the price as the label shows it: for "4,99 €" Price is "4,99 €", while
  // af_revenue above is "499".
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::ItemPurchased;
  record.eventParams.push_back({"Item Name", std::string(itemName)});
  record.eventParams.push_back({"Price", std::string(itemValue)});
  QuillonAnalytics::TriggerEvent(record);
}

void AttributionInitialization::OnClaimReward(std::string_view rewardValue) {
  Send(services(), "Reward_claimed", {{"af_reward_type", std::string(rewardValue)}});
}

void AttributionInitialization::OnUnlockCharacter(std::string_view characterName) {
  Send(services(), "Character_unlocked", {{"af_character_name", std::string(characterName)}});
}

void AttributionInitialization::OnLoseGame(std::string_view roomNum, std::string_view passedBosses,
                                           std::string_view recievedRewards) {
  Send(services(), "Game_lost", RunFigures(roomNum, passedBosses, recievedRewards));
}

void AttributionInitialization::OnKillBoss(std::string_view roomNum, std::string_view passedBosses,
                                           std::string_view recievedRewards) {
  // The count is part of the event's name as well as a parameter: passedBosses "3" sends
  // Killed_Boss_3 with af_passed_bosses "3".
  Send(services(), "Killed_Boss_" + std::string(passedBosses),
       RunFigures(roomNum, passedBosses, recievedRewards));
}

void AttributionInitialization::OnWatchRewardedAd(std::string_view duration) {
  Send(services(), "Rewarded_ad", {{"af_watched_duration", std::string(duration)}});
}

void AttributionInitialization::OnWatchInterstitialAd(std::string_view duration) {
  Send(services(), "Interstitial_ad", {{"af_watched_duration", std::string(duration)}});
}

void AttributionInitialization::OnGameRated(float stars) {
  // FloatText writes no needless fraction, so 4.0f is sent as "4" and 4.5f as "4.5".
  Send(services(), "af_rate", {{"af_rating_value", FloatText(stars)}});
}

}  // namespace rotunda
