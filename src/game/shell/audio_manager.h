// AudioManager: the game's one sound component, with three sources (tutorial music, gameplay
// music and jingles, sound effects) and two sets of clips. Reached through
// AudioManager::audioManager.
#pragma once

#include <vector>

#include "game/combat/strengths.h"
#include "runtime/audio.h"
#include "runtime/scene.h"

namespace rotunda {

class Button;

class AudioManager : public Component {
 public:
  struct SoundEffects {
    AudioClip shooting, icon, fire, ice, grass, electric, rock;
  };
  struct Music {
    AudioClip tutorials, gamePlay, winning, lost;
  };

  bool firstTime = true;      // the gameplay music has not been started yet
  std::vector<Button*> Objs;  // not owned; every button found before the first frame
  SoundEffects soundEffects;
  Music music;
  AudioSource* tutorialsPlayer = nullptr;  // not owned
  AudioSource* musicPlayer = nullptr;      // not owned
  AudioSource* SFXPlayer = nullptr;        // not owned

  static AudioManager* audioManager;  // the last one created

  void Awake() override;
  void Start() override;  // AddIconClickSound

  void AddIconClickSound();
  void OnIconClick(const AudioClip& clip);
  void OnPlayerShoot(const AudioClip& clip);
  void OnDoorHit(DoorStrength doorStrength);
  void OnBossFight(BossStrength bossStrength);
  void OnTutorialsStart(const AudioClip& turotials, const AudioClip& gameplay);
  void OnTutorialsEnd();
  void OnGameStart(const AudioClip& gameplay);
  void StartGameplayMusic();
  void OnGamePause();
  void OnGameResume();
  void OnPlayerLose(const AudioClip& clip);
  void OnPlayerWin(const AudioClip& clip);
};

}  // namespace rotunda
