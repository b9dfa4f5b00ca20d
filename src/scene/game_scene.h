// Assembly of the one game scene: every object, its fields and the control bindings, from the
// designer-tuned values of data/scene.json. The objects are made in the order start-up relies on:
// the camera, the audio, the roster, the rooms and the hit text before the menu.
#pragma once

#include <vector>

#include "platform/painter.h"
#include "runtime/scene.h"
#include "scene/collection_scene.h"
#include "scene/rewards_scene.h"
#include "scene/scene_data.h"
#include "scene/shell_scene.h"

namespace rotunda {

class AudioMixer;
class BossPool;
class Button;
class CharacterIconPool;
class DoubleHits;
class LoseScreen;
class MainMenu;
class PlayerPool;
class RateUsWindow;
class RoomMan;
class TestAdMediation;
class WinningScreen;

// The objects the bot and the run report look at; all owned by the scene.
struct GameObjects {
  MainMenu* mainMenu = nullptr;
  RoomMan* roomMan = nullptr;
  PlayerPool* playerPool = nullptr;
  LoseScreen* loseScreen = nullptr;
  Button* playButton = nullptr;
  Button* loseScreenButton = nullptr;       // the decline / main-menu control
  Button* watchVideoButton = nullptr;       // the lose screen's continue offer
  Button* freeTokensButton = nullptr;       // the menu's tokens for a rewarded video
  Button* pickAnotherCardButton = nullptr;  // the winning screen's fresh deal for a video
  Button* secretContinueButton = nullptr;   // screens[2]'s control that resumes the run
  WinningScreen* winningScreen = nullptr;
  std::vector<Button*> cardButtons;  // the winning screen's three cards
  BossPool* bossPool = nullptr;
  CharacterIconPool* catalogue = nullptr;
  Button* catalogueButton = nullptr;  // the menu's icons[1], opens the catalogue screen
  CatalogueObjects catalogueScreen;
  ShellObjects shell;
  RewardObjects rewards;
  DoubleHits* doubleHits = nullptr;  // the daily event's bonus
  // Set by the program's assembly, after the scene is built.
  TestAdMediation* ads = nullptr;
  TestStore* store = nullptr;
  RateUsWindow* rateUs = nullptr;
};

// Builds the scene; throws SceneDataError when a value of `data` is missing or ill-typed.
GameObjects BuildGameScene(Scene& scene, PictureLibrary& pictures, AudioMixer& mixer,
                           const SceneValue& data);

}  // namespace rotunda
