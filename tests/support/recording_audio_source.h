// An audio source for game tests: it obeys the switched-off rule of runtime/audio.h and writes
// every request into `calls`, so a test reads back what each source was asked and what sounded.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "runtime/audio.h"

namespace rotunda {

class RecordingAudioSource : public AudioSource {
 public:
  // Every request in order: "Play:gamePlay", "OneShot:lost@0.5", "Pause", "Resume", "Stop". A
  // request that a switched-off source ignores is written with the prefix "ignored ".
  std::vector<std::string> calls;
  // What actually sounded: the clip names of each Play and each one-shot ("lost@0.5"), and
  // "Resume:<clip>" when a held voice went on.
  std::vector<std::string> sounded;
  bool playing = false;   // the voice is sounding
  bool held = false;      // the voice is held by Pause or by switching off; Resume continues it
  AudioClip playingClip;  // the voice's clip, kept while it is held

  void Play() override {
    if (Ignored("Play:" + clip.name)) return;
    playingClip = clip;
    playing = !clip.name.empty();
    held = false;
    if (playing) sounded.push_back(clip.name);
  }
  void Pause() override {
    calls.push_back("Pause");
    Hold();
  }
  void Resume() override {
    if (Ignored("Resume") || !held) return;
    held = false;
    playing = true;
    sounded.push_back("Resume:" + playingClip.name);
  }
  void Stop() override {
    calls.push_back("Stop");
    playing = false;
    held = false;
  }
  void PlayOneShot(const AudioClip& oneShot, float volumeScale) override {
    std::ostringstream line;
    line << oneShot.name << '@' << volumeScale;
    if (Ignored("OneShot:" + line.str())) return;
    if (!oneShot.name.empty()) sounded.push_back(line.str());
  }

  // Switching off holds the voice where it was.
  void OnDisable() override { Hold(); }

 private:
  // Records the request; true when the source is switched off and must ignore it.
  bool Ignored(const std::string& request) {
    const bool off = !isActiveAndEnabled();
    calls.push_back(off ? "ignored " + request : request);
    return off;
  }
  void Hold() {
    if (!playing) return;
    playing = false;
    held = true;
  }
};

}  // namespace rotunda
