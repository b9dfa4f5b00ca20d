// IAPManager: credits what was bought or earned. Tokens go to the balance, its text and the store
// at once; the ad removal is one stored flag that the ad start-up reads at the next launch.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class IAPManager : public Component {
 public:
  static IAPManager* iAPManager;  // the instance, set at creation

  void Awake() override;

  void PurchaseCoins(int value);
  void RemoveADs();
};

}  // namespace rotunda
