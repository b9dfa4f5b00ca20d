#include "game/shell/iap_manager.h"

#include <string>

#include "game/run/main_menu.h"
#include "game/run/run_events.h"
#include "game/state/saved_state.h"
#include "platform/preferences.h"
#include "runtime/ui.h"

namespace rotunda {

IAPManager* IAPManager::iAPManager = nullptr;

IAPManager::~IAPManager() {
  if (iAPManager == this) iAPManager = nullptr;
}

void IAPManager::Awake() { iAPManager = this; }

void IAPManager::PurchaseCoins(int value, TokenSource source) {
  MainMenu& menu = *MainMenu::mainMenu;
  TellTokensEarned(*this, menu.roomNum, menu.AddTokens(value), source);
  menu.reward->text = std::to_string(menu.tokens);
  Preferences& preferences = *services().preferences;
  preferences.SetInt(saved::kCurrentTokens.name, menu.tokens);
  // Paid for, or earned by a watched video: committed now, not at the end of the frame.
  preferences.Save();
}

void IAPManager::RemoveADs() {
  Preferences& preferences = *services().preferences;
  preferences.SetInt(saved::kAdsRemoved.name, 1);
  preferences.Save();
}

}  // namespace rotunda
