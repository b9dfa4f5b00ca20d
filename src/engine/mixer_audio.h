// Audio over SDL2_mixer: the mixer that owns the output device and the clips, and the audio
// source component that plays them on the mixer's channels.
//
// [x] one output device, 44100 Hz stereo, opened once; without a device everything runs silent
// [x] SDL2_mixer loaded when the device opens, and unloaded again when none opens
// [x] clips held by name as 16-bit mono PCM, converted to the device format the first time played
//     (then only the converted copy is kept, at its exact size)
// [x] a source: one channel for its voice, up to kMaxOneShots more for overlapping one-shots
// [x] the switched-off rule of runtime/audio.h, and `loop` read at the clip's end
// [x] what each source was asked to play, readable back for tests
// [ ] streamed or compressed clips, [ ] 3D placement, [ ] fades, [ ] several mixers at a time
//
// Sections: AudioMixer · MixerAudioSource
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "runtime/audio.h"

struct Mix_Chunk;

namespace rotunda {

class MixerAudioSource;
class MixerLibrary;

// --- AudioMixer -------------------------------------------------------------------------------
// Opens the SDL audio subsystem and SDL2_mixer on construction and closes both on destruction.
// SDL2_mixer's channels are process-wide, so only one mixer is open at a time: a second one, or
// one without an output device (SDL_AUDIODRIVER=dummy gives a silent device for headless runs)
// or without SDL2_mixer, runs silent and says so once in the log. Main thread only.
class AudioMixer {
 public:
  static constexpr int kFrequency = 44100;    // Hz, the output rate asked of the device
  static constexpr int kBufferFrames = 1024;  // per device callback: about 23 ms of latency

  explicit AudioMixer(Log& log);  // `log` must outlive the mixer
  // Opens the device only at Open(): a game's first frame need not wait for the sound servers'
  // probing. Clips added meanwhile are kept and converted then; sources playing by then start
  // on the device from their clip's beginning.
  struct Later {};
  AudioMixer(Log& log, Later);
  // No device at all, not even SDL's dummy one (whose thread costs 50 ms to stop): for programs
  // that run many games in a row without sound, as the balance simulator does.
  struct Silent {};
  AudioMixer(Log& log, Silent);
  // Halts every channel and frees every chunk; the device closes on a thread of its own, which
  // the next mixer waits for.
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Holds a clip under `name`, replacing one of the same name (a replaced clip that is playing
  // stops). `sampleRate` in Hz; samples are mono.
  void AddClip(std::string name, std::vector<std::int16_t> monoSamples, int sampleRate);
  // The same for a clip `frames` long whose samples `read` gives when they are needed: when the
  // device of a mixer made Later opens, or now for an open one; never without a device. The
  // game's clips are megabytes that the first frame does not play.
  using ClipReader = std::function<std::vector<std::int16_t>()>;
  void AddClip(std::string name, std::size_t frames, int sampleRate, ClipReader read);
  bool HasClip(std::string_view name) const;
  // The clip's length in seconds; 0 for an unknown name.
  double ClipSeconds(std::string_view name) const;

  // For a mixer made Later: loads SDL2_mixer and opens the device (once; later calls do
  // nothing). When no device opens the library is unloaded again. `soname` is the library to
  // load in place of SDL2_mixer's (for tests).
  void Open();
  void Open(const char* soname);
  // Open's work on a thread of its own: loading SDL2_mixer and its libraries, opening the device,
  // reading and converting the clips, some 13 ms that a frame would otherwise wait for. SDL's audio
  // starts on this thread first. The sources play silently meanwhile; Poll, called from each
  // source's frame, finishes the open on this thread once the work is done (the sources then start
  // on the device as after Open). Where no thread can start, this is Open.
  void OpenAside();
  void OpenAside(const char* soname);
  // Finishes an open begun by OpenAside whose thread is done; one atomic read otherwise.
  void Poll();
  // False when no device was opened: the sources then keep their state without sound.
  bool open() const { return open_; }

  // --- For the sources ------------------------------------------------------------------------
  // The chunk ready to play, made at the first call for the name; null for an unknown or empty
  // clip, or when the mixer is not open. An unknown name logs once.
  Mix_Chunk* Chunk(std::string_view name);
  // A channel for the caller alone until released; channels are allocated as needed. -1 when the
  // mixer is not open.
  int AcquireChannel();
  void ReleaseChannel(int channel);  // halts it first; -1 is ignored
  int channelsAllocated() const { return channelsAllocated_; }
  // SDL2_mixer's functions; only while open().
  const MixerLibrary& library() const;
  // Each source while it lives, so that a device opened Later can sound what already plays.
  void AddSource(MixerAudioSource* source);
  void RemoveSource(MixerAudioSource* source);

 private:
  struct Clip {
    std::vector<std::int16_t> samples;    // mono; freed once converted
    ClipReader read;                      // the samples not read yet; null once read
    std::size_t frames = 0;               // the clip's length in samples, kept past `samples`
    int sampleRate = 0;                   // Hz
    std::vector<std::uint8_t> converted;  // in the device format, exactly; empty until played
    Mix_Chunk* chunk = nullptr;           // owned; points into `converted`
    std::uint64_t added = 0;              // clipsAdded_ when it was added
  };
  struct Opening;
  struct Closing;
  static Closing& PendingClose();
  static std::unique_ptr<MixerLibrary> FinishPendingClose();
  std::unique_ptr<Opening> BeginOpen(const char* soname);
  static void OpenDevice(Opening& opening);
  static void CloseAbandoned(Opening& opening);
  void FinishOpen(std::unique_ptr<Opening> opening);
  void KeepLengthsOnly();
  void Convert(Clip& clip);  // logs a failure
  static bool ConvertClip(const MixerLibrary& mix, Clip& clip, std::string* failure);
  static void ReadSamples(Clip& clip);
  void FreeChunk(Clip& clip);

  Log& log_;                           // not owned
  std::unique_ptr<MixerLibrary> mix_;  // loaded while open; to the closing thread at the end
  bool open_ = false;
  bool pending_ = false;              // made Later and not opened yet: clips keep their samples
  std::unique_ptr<Opening> opening_;  // an open under way on its own thread
  std::uint64_t clipsAdded_ = 0;      // AddClip calls so far: which clip an opening read
  int channelsAllocated_ = 0;
  std::vector<int> freeChannels_;
  std::map<std::string, Clip, std::less<>> clips_;
  std::vector<std::string> reportedUnknown_;  // names already logged, so a typo logs once
  std::vector<MixerAudioSource*> sources_;    // not owned
};

// --- MixerAudioSource -------------------------------------------------------------------------
// The engine's AudioSource. The voice keeps its own position from the frame times, so a source
// behaves the same with or without a device (and tests can step it frame by frame); the device
// only follows it. Switching off holds the voice (as Pause does) and ends the one-shots, which are
// short effects not worth keeping; Pause holds the one-shots too, Resume continues both.
class MixerAudioSource : public AudioSource {
 public:
  enum class VoiceState { Stopped, Playing, Paused };
  static constexpr int kMaxOneShots = 8;  // per source; a ninth replaces the oldest

  bool playOnStart = false;  // plays `clip` in Start, the first frame the source is on

  explicit MixerAudioSource(AudioMixer* mixer);  // not owned; the mixer outlives the source
  ~MixerAudioSource() override;
  MixerAudioSource(const MixerAudioSource&) = delete;
  MixerAudioSource& operator=(const MixerAudioSource&) = delete;

  void Play() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  void PlayOneShot(const AudioClip& oneShot, float volumeScale) override;

  void Start() override;
  void OnDisable() override;  // holds the voice, ends the one-shots
  void Update() override;     // advances the voice, applies `loop` and `volume`

  VoiceState voiceState() const { return voiceState_; }
  const std::string& voiceClip() const { return voiceClip_; }  // what the voice plays or holds
  double voicePosition() const { return position_; }           // seconds into the current pass
  // Whether the device is really sounding the voice (false without a device).
  bool voiceAudible() const;
  // The mixer's device has just opened: a playing or held voice starts on it.
  void DeviceOpened();

  // Every request in order: "Play:name", "OneShot:name@0.5", "Pause", "Resume", "Stop"; one that
  // the switched-off rule ignored is prefixed "ignored ". Beyond kMaxRequests the oldest half goes.
  const std::vector<std::string>& requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }
  static constexpr std::size_t kMaxRequests = 256;

 private:
  struct OneShot {
    int channel = -1;
    float volumeScale = 1.0f;
    std::uint64_t order = 0;  // when it started, to replace the oldest
  };
  // Records the request; false (and recorded as ignored) when switched off and `ignorable`.
  bool Admit(std::string request, bool ignorable);
  void StartVoice(bool looped);
  void EndVoice();
  void EndOneShots();
  OneShot* FreeOneShotSlot();
  void ApplyVolume();
  void FollowLoopFlag();

  AudioMixer* mixer_;  // not owned
  VoiceState voiceState_ = VoiceState::Stopped;
  std::string voiceClip_;
  double voiceSeconds_ = 0.0;    // the voice clip's length
  double position_ = 0.0;        // seconds into the current pass
  int voiceChannel_ = -1;        // acquired at the first Play
  bool voiceOnDevice_ = false;   // the voice was started on the channel (false when silent)
  bool deviceLooping_ = false;   // the channel was started to repeat without end
  bool deviceExpiring_ = false;  // the channel is set to halt at the end of this pass
  float appliedVolume_ = -1.0f;  // the volume last given to the device
  std::vector<OneShot> oneShots_;
  std::uint64_t oneShotCount_ = 0;
  std::vector<std::string> requests_;
};

}  // namespace rotunda
