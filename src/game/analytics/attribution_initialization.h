// AttributionInitialization: starts the install-attribution SDK before the first frame and turns
// the game's moments into its events (a name and text parameters, in a fixed order). It sits on
// the scene object named kObjectName, which other components find by that name.
//
// [x] start-up: developer key, the player's identity as customer user id, app id, start with the
//     callback object's name, then the push-messaging token for uninstall measurement
// [x] the developer key from the setting "attribution.developerKey", never logged; unset: one
//     warning and the SDK is not started (the events are still handed to it)
// [x] every event of the table; the purchase also sends the own ItemPurchased record after it
// [ ] reading anything back from the SDK: it answers nothing
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization : public Component {
 public:
  static constexpr std::string_view kObjectName = "AttributionInitialization";
  static constexpr const char* kDeveloperKeySetting = "attribution.developerKey";  // secret
  static constexpr const char* kAppIdSetting = "attribution.appId";
  static constexpr const char* kCallbackObjectSetting = "attribution.callbackObject";
  static constexpr const char* kDefaultAppId = "org.rotunda.game";
  static constexpr const char* kDefaultCallbackObject = "Attribution Callbacks";

  // 22 letters and digits; a secret. Empty at creation reads kDeveloperKeySetting; a value the
  // scene set is kept.
  std::string attributionKey;
  bool tokenSent = false;  // nothing reads or writes it

  void Awake() override;  // the developer key from the settings
  void Start() override;  // starts the SDK and listens for push tokens
  ~AttributionInitialization() override;

  void OnTokenReceived(const std::string& token);

  // itemValue: the text of the label that shows the price, exactly as shown ("0,99 €").
  void OnPurchase(std::string_view itemValue, std::string_view itemName);
  void OnClaimReward(std::string_view rewardValue);
  void OnUnlockCharacter(std::string_view characterName);
  void OnLoseGame(std::string_view roomNum, std::string_view passedBosses,
                  std::string_view recievedRewards);
  // Named "Killed_Boss_" followed by passedBosses.
  void OnKillBoss(std::string_view roomNum, std::string_view passedBosses,
                  std::string_view recievedRewards);
  void OnWatchRewardedAd(std::string_view duration);
  void OnWatchInterstitialAd(std::string_view duration);
  void OnGameRated(float stars);

  // The price label with every character that is not a decimal digit taken out: "4,99 €" gives
  // "499". Neither the currency nor the decimal point survives; non-ASCII digits go too.
  static std::string RevenueDigits(std::string_view priceLabel);

 private:
  // Cleared when this component goes: the push SDK may outlive it and still hold the listener.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rotunda
