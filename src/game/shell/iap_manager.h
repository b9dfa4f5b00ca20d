// IAPManager: credits what was bought or earned. Tokens go to the balance, its text and the store
// at once; the ad removal is one stored flag that the ad start-up reads at the next launch.
#pragma once

#include "platform/run_events.h"
#include "runtime/scene.h"

namespace rotunda {

class IAPManager : public Component {
 public:
  static IAPManager* iAPManager;  // the instance, set at creation

  ~IAPManager() override;  // clears iAPManager when it is this one
  void Awake() override;

  // Pays `value` tokens, told to the run's events as coming from `source`.
  void PurchaseCoins(int value, TokenSource source = TokenSource::Purchase);
  void RemoveADs();
};

}  // namespace rotunda
