/*
 * Turns moments of the game into named analytics events and passes them through one helper, Send,
 * to the SDK. The static operations are given the services by their caller, while the app-open and
 * purchase events use the component's own. Event and parameter names are fixed text that the
 * receiving side sees, so changing one starts a separate series there.
 */
#include "game/analytics/analytics_events.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_analytics.h"
#include "platform/log.h"

namespace rotunda {

namespace {

// The single place that tests for the SDK, so callers can report without checking. The empty
// default serves events without parameters, such as app open.
void Send(const Services& services, std::string_view name,
          const std::vector<AnalyticsParameter>& parameters = {}) {
  if (services.eventAnalytics) services.eventAnalytics->LogEvent(name, parameters);
}

// Shared by the win and lose events so that their names and order stay the same. The spelling
// "recieved_rewards" is part of what is sent; respelling it would create a different parameter.
std::vector<AnalyticsParameter> RunFigures(std::string_view roomNum, std::string_view passedBosses,
                                           std::string_view recievedRewards) {
  return {{"room_number", std::string(roomNum)},
          {"passed_bosses", std::string(passedBosses)},
          {"recieved_rewards", std::string(recievedRewards)}};
}

}  // namespace

void AnalyticsEvents::Start() { AnalyticsAppOpen(); }

void AnalyticsEvents::AnalyticsAppOpen() { Send(services(), EventAnalytics::kEventAppOpen); }

void AnalyticsEvents::AnalyticsPurchase(std::string_view price) {
  // One owned copy serves both parameters and the log line.
  const std::string text(price);
  Send(services(), EventAnalytics::kEventEcommercePurchase,
       {{std::string(EventAnalytics::kParameterCurrency), text},
        {std::string(EventAnalytics::kParameterValue), text}});
  if (services().log) services().log->Info("Purchase event sent: " + text);
}

void AnalyticsEvents::AnalyticsRewardClaim(const Services& services, std::string_view value) {
  Send(services, "reward_claim_event", {{"reward_type", std::string(value)}});
}

void AnalyticsEvents::AnalyticsGameRated(const Services& services, float stars) {
  // The cast selects the 64-bit float that parameters carry; 4.5 stars goes out as 4.5.
  Send(services, "Game Rated", {{"Number of stars", static_cast<double>(stars)}});
}

void AnalyticsEvents::AnalyticsCharacterUnlock(const Services& services, std::string_view id) {
  Send(services, "Character Unlocked", {{"Character ID", std::string(id)}});
}

void AnalyticsEvents::AnalyticsGameLose(const Services& services, std::string_view roomNum,
                                        std::string_view passedBosses,
                                        std::string_view recievedRewards) {
  Send(services, "game_lose_event", RunFigures(roomNum, passedBosses, recievedRewards));
}

void AnalyticsEvents::AnalyticsGameWin(const Services& services, std::string_view roomNum,
                                       std::string_view passedBosses,
                                       std::string_view recievedRewards) {
  Send(services, "game_win_event", RunFigures(roomNum, passedBosses, recievedRewards));
}

void AnalyticsEvents::AnalyticsRewardedAd(const Services& services, int duration) {
  // The braces reject a narrowing conversion at compile time. RewardedAd passes the seconds
  // component, so a 75 s video arrives as 15.
  Send(services, "rewarded_ad_event", {{"watched_duration", std::int32_t{duration}}});
}

void AnalyticsEvents::AnalyticsInterstatialAd(const Services& services, int duration) {
  // Uses the same parameter name as the rewarded event, so only the event name tells the two kinds
  // of ad apart.
  Send(services, "interstitial_ad_event", {{"watched_duration", std::int32_t{duration}}});
}

}  // namespace rotunda
