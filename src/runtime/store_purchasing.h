// The store-purchasing SDK's purchase button: a component, one per product, that runs the
// store's purchase flow when tapped and tells its listeners when the store confirms a purchase.
#pragma once

#include <string>

#include "platform/events.h"
#include "runtime/scene.h"

namespace rotunda {

// Put on the object of a Button; the store SDK starts its purchase flow for `productId` at a press
// of that button. A failed or cancelled purchase raises nothing: the game credits and reports only
// completed purchases, and neither validates receipts nor restores purchases.
class PurchaseButton : public Component {
 public:
  // The store's product identifier, set in the scene. Code may point the button at another
  // product before the tap (the legendary offer does); the flow uses the id current at the tap.
  std::string productId;

  // Raised once per completed purchase, on the main thread, with the purchased product's id: the
  // product is named by its id, and no handler reads more of it.
  Event<const std::string&> onPurchaseComplete;
};

}  // namespace rotunda
