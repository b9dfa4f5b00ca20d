/*
 * Answers the game's set-up calls by keeping the values and logging them; no call here contacts a
 * network. Start takes effect once, so the key it keeps cannot change afterwards, while SetUserId
 * overwrites the id on each call.
 */
#include "sdk/unfilled_ad_mediation.h"

#include <algorithm>

namespace rotunda {
namespace {

// The digits a to f count in lower case only: "1a2b3c4d" passes, "1A2B3C4D" does not.
bool IsAppKey(std::string_view key) {
  return key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

UnfilledAdMediation::UnfilledAdMediation(Log& log) : log_(log) {}

void UnfilledAdMediation::ValidateIntegration() {
  log_.Info("ads: integration: the unfilled network; nothing to validate, no ad will fill");
}

void UnfilledAdMediation::SetUserId(std::string_view userId) {
  userId_ = userId;
  log_.Info("ads: user id '" + userId_ + "'");
}

void UnfilledAdMediation::Start(std::string_view appKey) {
  if (started_) {
    log_.Warning("ads: Start again with app key '" + std::string(appKey) +
                 "' ignored; the SDK starts once per launch (kept '" + appKey_ + "')");
    return;
  }
  started_ = true;
  appKey_ = appKey;
  // A malformed key earns a warning and no more: the SDK still counts as started and keeps the key
  // as given.
  if (!IsAppKey(appKey))
    log_.Warning("ads: app key '" + appKey_ +
                 "' is not 8 lower-case hexadecimal characters; check the ad-mediation "
                 "application key setting");
  log_.Info("ads: started with app key '" + appKey_ + "'; the network has no fill yet");
}

}  // namespace rotunda
