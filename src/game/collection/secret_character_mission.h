// SecretCharacterMission: the secret-character screen (MainMenu::screens[2]), opened at milestones
// of play. Each opening freezes the run and unlocks a random Secret character through the
// catalogue; the player may then play it, and the screen's continue control resumes the run.
// The gift timer uses UnlockSecretCharacter alone, without the screen.
//
// [x] the draw over the Secret entries that were locked when the catalogue was built
// [x] the picture, the "new" badges and their saved key; using the character; resuming the run
// [x] a draw the catalogue refuses (unlocked before start-up, or nothing locked at build time):
//     a message, the picture hidden, nothing else changed, and nothing to use
// [x] the run stays frozen while the winning screen is up; its closing resumes it
// [ ] drawing from the winning screen's "secret" list (the daily reward's path)
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class CharacterIcon;
class Image;
class Text;

class SecretCharacterMission : public Component {
 public:
  int index = 0;                         // number of the Secret character this screen unlocked last
  Image* secretChacaterImage = nullptr;  // not owned; the unlocked character's picture
  Text* messageText = nullptr;  // not owned, optional; says what the opening unlocked, or why not

  void OnEnable() override;  // covers the room, unlocks, freezes the run

  // The catalogue entry unlocked, or null when the catalogue refused the drawn number (the gift
  // timer tests it to choose its message).
  CharacterIcon* UnlockSecretCharacter();
  // Uniform over 0 .. c-1, c the Secret entries locked at build time; 0 when c is 0.
  int GetRandomNumber();
  void UseSecretCharacter();  // the screen's use button: plays the character `index`
  void ActivatePlayer();      // the screen's continue control: resumes the run

 private:
  bool hasCharacter_ = false;  // the last unlock succeeded, so there is a character to use
};

}  // namespace rotunda
