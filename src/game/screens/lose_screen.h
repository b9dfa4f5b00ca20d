// LoseScreen: the screen of a lost run (MainMenu::screens[0], named "Lose Screen"). It tells the
// player the run is over and, at the first loss after a passed room from the third room on,
// offers to continue the room after a rewarded video. NoThanksActivation, two levels below it,
// reveals the decline button and withdraws the offer when the scene calls it.
#pragma once

#include <string>

#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class Text;

class LoseScreen : public Component {
 public:
  int CurrentRoomNumber = 0;           // roomMan.levelNum + 1, refreshed when the screen opens
  int NumberOfPassedBosses = 0;        // roomMan.NumberOfPassedBosses at the loss
  int NumberOfRecievedRewards = 0;     // the token balance at the loss
  Text* loseText = nullptr;            // not owned; the headline
  Button* watchVideoButton = nullptr;  // not owned
  Button* noThanksButton = nullptr;    // not owned; its Image is restyled, its first child's
                                       // Text reads "No Thanks" or "Main Menu"
  std::string MainMenuButtonSprite;    // the decline button's picture as a main-menu button
  SceneObject* pauseBtn = nullptr;     // not owned
  SceneObject* stage = nullptr;        // not owned
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  int adDiplayAfter = 0;  // a declined offer shows an interstitial when NumofLevelLoss is a
                          // multiple of this; 0 never

  void OnEnable() override;   // opens the screen
  void OnDisable() override;  // isGameInBackground := false

  void TriggerCustomEvent();
  void WatchVideo();
  void ContinueLevel();
  void BackToMainMenu();
  void HideContinue();

 private:
  void ShowPlainDisplay();  // display B
  void ReportLoss();        // the three channels, with the figures just refreshed
};

class NoThanksActivation : public Component {
 public:
  SceneObject* noThanksButton = nullptr;  // not owned; the decline button's object

  void ActivateNoThanksButton();
  void HideContinueButton();
};

}  // namespace rotunda
