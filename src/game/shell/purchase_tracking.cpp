/*
 * Reports purchases through a button listener, while the token text is polled from the menu each
 * frame.
 */
#include "game/shell/purchase_tracking.h"

#include <string>

#include "game/analytics/attribution_initialization.h"
#include "game/run/main_menu.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"

namespace rotunda {

void PurchaseTracking::Start() {
  iAPButton->onPurchaseComplete.AddListener([this](const std::string&) {
    // The price text and product id are read at completion, not at registration.
    if (attributionInitialization)
      attributionInitialization->OnPurchase(itemValue->text, iAPButton->productId);
  });
}

void Tokens::Update() { Reward->text = std::to_string(MainMenu::mainMenu->tokens); }

}  // namespace rotunda
