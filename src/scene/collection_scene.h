// The scene's bosses, the winning screen with its cards and the character catalogue screen.
#pragma once

#include "platform/painter.h"
#include "runtime/scene.h"
#include "scene/scene_data.h"

namespace rotunda {

class BossPool;
class AttributionInitialization;
class Button;
class CharacterIconPool;
class WinningScreen;

// The boss pools of data/scene.json "bossPools", with their templates and pictures.
BossPool* BuildBossPool(Scene& scene, PictureLibrary& pictures, const SceneValue& data);

// The winning screen (hidden; it hides itself once created). `cards` receives its three card
// buttons, for the bot.
WinningScreen* BuildWinningScreen(Scene& scene, SceneObject* canvas, const SceneValue& data,
                                  std::vector<Button*>* cards);

// The catalogue component, made before the menu so that it is created first. Its screen is built
// by BuildCatalogueScreen under the menu, once the menu exists.
CharacterIconPool* CreateCataloguePool(Scene& scene);

// The secret-character screen (MainMenu::screens[2]) with its use and continue controls.
struct SecretScreen {
  SceneObject* screen = nullptr;
  Button* use = nullptr;
  Button* proceed = nullptr;  // resumes the run and closes the screen
};
SecretScreen BuildSecretScreen(Scene& scene, SceneObject* canvas);

// The catalogue screen's controls a player uses to buy a character, for the bot.
struct CatalogueObjects {
  SceneObject* screen = nullptr;
  Button* close = nullptr;
  Button* buyCharacter = nullptr;        // a random character for 500 tokens
  SceneObject* purchasePanel = nullptr;  // shows the character bought
  Button* closePurchase = nullptr;
};

// The catalogue screen under `menu`, opened by `openButton` (the menu's icons[1]); its
// buy-a-character button calls the winning screen's purchase.
CatalogueObjects BuildCatalogueScreen(Scene& scene, SceneObject* menu, Button* openButton,
                                      CharacterIconPool* catalogue, WinningScreen* winning,
                                      const SceneValue& data,
                                      AttributionInitialization* attribution);

}  // namespace rotunda
