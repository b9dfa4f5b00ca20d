// Settings: the vibration, sound and music toggles, restored from the preference store at
// creation, stored at each change, and applied to the audio sources.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class Toggle;

class Settings : public Component {
 public:
  Toggle* sounds = nullptr;      // not owned
  Toggle* music = nullptr;       // not owned
  Toggle* vibrations = nullptr;  // not owned

  void Awake() override;  // restores vibrations, sounds, music in that order

  void SwitchVibration();
  void SwitchSounds();
  void SwitchMusic();
};

}  // namespace rotunda
