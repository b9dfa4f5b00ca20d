// Audio sources: engine components that play named sound clips, looped or once, and one-shots
// over them. The sound and music switches silence a source by switching the component off.
#pragma once

#include <string>

#include "runtime/scene.h"

namespace rotunda {

// A sound, by name, the way pictures are named; the engine loads it the first time it plays.
struct AudioClip {
  std::string name;  // empty plays nothing

  friend bool operator==(const AudioClip&, const AudioClip&) = default;
};

// One playing voice plus any number of one-shots over it. The engine provides the component; the
// scene assembly adds it and sets the fields.
//
// Switched off (the component disabled or its object inactive) a source is silent: Play, Resume
// and PlayOneShot are ignored, Pause and Stop still act. Switching off holds the voice where it
// was; switching on plays nothing by itself, a later Resume continues from there.
class AudioSource : public Component {
 public:
  AudioClip clip;       // what Play plays
  bool loop = false;    // read at the clip's end, so setting it while playing counts
  float volume = 1.0f;  // 0..1; one-shot scales multiply it

  // The clip from its start, replacing what the voice played. One-shots go on.
  virtual void Play() = 0;
  // Pause and Resume are a pair: Resume continues a voice held by Pause or by switching off, and
  // does nothing when none is held.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Ends the voice and every one-shot of this source; `clip` stays.
  virtual void Stop() = 0;
  // Plays `oneShot` once over the voice, at `volumeScale` × volume (1 full), leaving `clip` as it
  // is. Several one-shots may overlap.
  virtual void PlayOneShot(const AudioClip& oneShot, float volumeScale) = 0;
};

}  // namespace rotunda
