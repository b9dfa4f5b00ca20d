#include "game/shell/settings.h"

#include "game/shell/audio_manager.h"
#include "game/state/saved_state.h"
#include "platform/preferences.h"
#include "runtime/audio.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

int StoredFlag(bool on) { return on ? 1 : 0; }

void SwitchSource(AudioSource& source, bool on) {
  source.SetEnabled(on);
  if (on) {
    source.Resume();
  } else {
    source.Pause();
  }
}

}  // namespace

// Only a stored 1 means on. SetIsOn raises the toggle's change event when the state differs from
// the scene's, which is how a stored off state reaches the audio sources at launch.
void Settings::Awake() {
  const Preferences& preferences = *services().preferences;
  vibrations->SetIsOn(saved::Read(preferences, saved::kUseVibrations) == 1);
  sounds->SetIsOn(saved::Read(preferences, saved::kUseSounds) == 1);
  music->SetIsOn(saved::Read(preferences, saved::kUseMusic) == 1);
}

// The player's character asks the toggle itself before each vibration; only the key is kept here.
void Settings::SwitchVibration() {
  services().preferences->SetInt(saved::kUseVibrations.name, StoredFlag(vibrations->isOn()));
}

// Nothing is replayed when the effects come back on.
void Settings::SwitchSounds() {
  const bool on = sounds->isOn();
  services().preferences->SetInt(saved::kUseSounds.name, StoredFlag(on));
  AudioManager::audioManager->SFXPlayer->SetEnabled(on);
}

// Both music sources follow the switch, gameplay first, and continue where they were held.
void Settings::SwitchMusic() {
  const bool on = music->isOn();
  services().preferences->SetInt(saved::kUseMusic.name, StoredFlag(on));
  SwitchSource(*AudioManager::audioManager->musicPlayer, on);
  SwitchSource(*AudioManager::audioManager->tutorialsPlayer, on);
}

}  // namespace rotunda
