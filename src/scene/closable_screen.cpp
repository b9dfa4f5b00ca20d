/*
 * Stops the player and the rooms while a screen is up and starts them again once the last such
 * screen closes.
 */
#include "scene/closable_screen.h"

#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "platform/ui.h"

namespace rotunda {
namespace {

void HoldRun(bool hold) {
  MainMenu* menu = MainMenu::mainMenu;
  if (!menu) return;
  if (menu->player) menu->player->SetEnabled(!hold);
  if (menu->roomMan) menu->roomMan->SetEnabled(!hold);
  if (menu->canvas) menu->canvas->planeDistance = hold ? 5.0f : 100.0f;
}

}  // namespace

void ClosableScreen::OnEnable() { HoldRun(true); }

void ClosableScreen::Close() {
  // Hidden first, so that the search below does not find this very screen still active and leave
  // the run held.
  gameObject()->SetActive(false);
  // Another held screen keeps the run held.
  for (SceneObject* screen : MainMenu::mainMenu->screens)
    if (screen->activeSelf() && screen->GetComponent<ClosableScreen>()) return;
  HoldRun(false);
}

}  // namespace rotunda
