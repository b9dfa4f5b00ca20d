// The audio manager as game tests wire it: its object with three recording sources (tutorial
// music, gameplay music, effects) and clips named as the fields are.
#pragma once

#include "game/shell/audio_manager.h"
#include "runtime/scene.h"
#include "support/recording_audio_source.h"

namespace rotunda::test {

struct AudioRig {
  explicit AudioRig(Scene& scene)
      : object(scene.CreateObject("Audio Manager")),
        audio(object->AddComponent<AudioManager>()),
        tutorials(object->AddComponent<RecordingAudioSource>()),
        music(object->AddComponent<RecordingAudioSource>()),
        sfx(object->AddComponent<RecordingAudioSource>()) {
    audio->tutorialsPlayer = tutorials;
    audio->musicPlayer = music;
    audio->SFXPlayer = sfx;
    audio->soundEffects = {{"shooting"}, {"icon"},     {"fire"}, {"ice"},
                           {"grass"},    {"electric"}, {"rock"}};
    audio->music = {{"tutorials"}, {"gamePlay"}, {"winning"}, {"lost"}};
  }
  // The static instance would otherwise outlive the scene.
  ~AudioRig() { AudioManager::audioManager = nullptr; }
  AudioRig(const AudioRig&) = delete;
  AudioRig& operator=(const AudioRig&) = delete;

  SceneObject* object;
  AudioManager* audio;
  RecordingAudioSource* tutorials;
  RecordingAudioSource* music;
  RecordingAudioSource* sfx;
};

}  // namespace rotunda::test
