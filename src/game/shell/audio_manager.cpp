#include "game/shell/audio_manager.h"

#include "runtime/ui.h"

namespace rotunda {

AudioManager* AudioManager::audioManager = nullptr;

namespace {

// The effect clip of each door kind; null for a value outside the enumeration.
const AudioClip* DoorClip(const AudioManager::SoundEffects& effects, DoorStrength strength) {
  switch (strength) {
    case DoorStrength::Fire:
      return &effects.fire;
    case DoorStrength::Ice:
      return &effects.ice;
    case DoorStrength::Grass:
      return &effects.grass;
    case DoorStrength::Electrical:
      return &effects.electric;
    case DoorStrength::Brick:
      return &effects.rock;
  }
  return nullptr;
}

// Bosses have no fire kind, so their values are shifted by one against the doors'.
const AudioClip* BossClip(const AudioManager::SoundEffects& effects, BossStrength strength) {
  switch (strength) {
    case BossStrength::Ice:
      return &effects.ice;
    case BossStrength::Grass:
      return &effects.grass;
    case BossStrength::Electrical:
      return &effects.electric;
    case BossStrength::Brick:
      return &effects.rock;
  }
  return nullptr;
}

// Jingles go over the gameplay music, at half its volume.
constexpr float kJingleVolumeScale = 0.5f;
constexpr float kHitVolumeScale = 1.0f;

}  // namespace

void AudioManager::Awake() { audioManager = this; }

void AudioManager::Start() { AddIconClickSound(); }

// Only the buttons loaded now get the handler: one made later stays silent.
void AudioManager::AddIconClickSound() {
  Objs = scene().FindObjectsOfType<Button>(/*includeInactive=*/true);
  for (Button* button : Objs) {
    button->onClick.AddListener([this] { OnIconClick(soundEffects.icon); });
  }
}

void AudioManager::OnIconClick(const AudioClip& clip) {
  SFXPlayer->clip = clip;
  SFXPlayer->Play();
}

void AudioManager::OnPlayerShoot(const AudioClip& clip) {
  SFXPlayer->clip = clip;
  SFXPlayer->Play();
}

// A hit cuts whatever effect is sounding, then plays over the source's own clip.
void AudioManager::OnDoorHit(DoorStrength doorStrength) {
  SFXPlayer->Stop();
  if (const AudioClip* clip = DoorClip(soundEffects, doorStrength)) {
    SFXPlayer->PlayOneShot(*clip, kHitVolumeScale);
  }
}

void AudioManager::OnBossFight(BossStrength bossStrength) {
  SFXPlayer->Stop();
  if (const AudioClip* clip = BossClip(soundEffects, bossStrength)) {
    SFXPlayer->PlayOneShot(*clip, kHitVolumeScale);
  }
}

// The gameplay clip is passed by the tutorial but not needed: the music source only pauses.
void AudioManager::OnTutorialsStart(const AudioClip& turotials, const AudioClip& /*gameplay*/) {
  tutorialsPlayer->loop = true;
  tutorialsPlayer->clip = turotials;
  tutorialsPlayer->Play();
  musicPlayer->Pause();
}

void AudioManager::OnTutorialsEnd() { tutorialsPlayer->Stop(); }

void AudioManager::OnGameStart(const AudioClip& gameplay) {
  musicPlayer->loop = true;
  musicPlayer->clip = gameplay;
  musicPlayer->Play();
}

// Once per launch; afterwards the music is only paused and resumed.
void AudioManager::StartGameplayMusic() {
  if (!firstTime) return;
  OnGameStart(music.gamePlay);
  firstTime = false;
}

void AudioManager::OnGamePause() { musicPlayer->Pause(); }

// A switched-off source ignores Resume, so music switched off stays silent.
void AudioManager::OnGameResume() { musicPlayer->Resume(); }

void AudioManager::OnPlayerLose(const AudioClip& clip) {
  musicPlayer->PlayOneShot(clip, kJingleVolumeScale);
}

void AudioManager::OnPlayerWin(const AudioClip& clip) {
  musicPlayer->PlayOneShot(clip, kJingleVolumeScale);
}

}  // namespace rotunda
