// AdsInitialization: starts the ad-mediation SDK at launch, names the player to it, asks for the
// bottom banner and the first interstitial unless ads were bought away, counts the launches, and
// passes the application's pause and resume on. The banner events are only logged.
#pragma once

#include <string>

#include "runtime/scene.h"

namespace rotunda {

struct AdError;

class AdsInitialization : public Component {
 public:
  static std::string uniqueUserId;  // the device's unique identifier, the SDK's user id
  static std::string appKey;        // the application key, a secret: never logged
  static int numOfGameOpen;         // this launch's number in the saved launch count, from 1

  void Awake() override;  // start-up
  void OnApplicationPause(bool paused) override;

  // "NumberOfGameOpen" + 1, stored and returned.
  int GetNumberofGameOpen();

  void BannerAdLoadedEvent();
  void BannerAdLoadFailedEvent(const AdError& error);
  void BannerAdClickedEvent();
  void BannerAdScreenPresentedEvent();
  void BannerAdScreenDismissedEvent();
  void BannerAdLeftApplicationEvent();
};

}  // namespace rotunda
