// What the player sees around a run's end, beyond the game's own screens:
// - a loss at the wall: a hard shake, a thud, a vibration and the character flashing red until
//   the lose screen opens half a second later;
// - the lose screen's summary: the room the run reached and the tokens it earned;
// - the floating hit text ("Perfect!") hidden while the winning screen covers the room.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class AudioManager;
class MainMenu;
class Text;
class WorldText;

class RunFeedback : public Component {
 public:
  MainMenu* menu = nullptr;              // not owned
  AudioManager* audio = nullptr;         // not owned
  Text* summary = nullptr;               // not owned; on the lose screen
  WorldText* hitText = nullptr;          // not owned
  SceneObject* winningScreen = nullptr;  // not owned

  static constexpr float kFlashSeconds = 0.5f;  // the loss's flash, until the lose screen

  void Update() override;
  // Seconds since the character hit the wall and lost; negative while it has not.
  float sinceLoss() const { return lossAt_ < 0.0 ? -1.0f : static_cast<float>(now_ - lossAt_); }

 private:
  void OnLoss();
  void ShowLoss();

  bool wasDead_ = false;
  double lossAt_ = -1.0;
  double now_ = 0.0;
  int tokensAtStart_ = 0;  // the balance when the run left the menu
  bool summaryShown_ = false;
};

}  // namespace rotunda
