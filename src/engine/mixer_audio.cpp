#include "engine/mixer_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/mixer_library.h"

namespace rotunda {
namespace {

bool gMixerOpen = false;  // SDL2_mixer's channels are process-wide: one open mixer at a time

constexpr int kChannelBlock = 8;  // channels added at a time, to keep reallocations rare
// Mono frames handed to SDL's converter at a time: its working buffer is then 64 KB or so.
constexpr std::size_t kConvertBlockFrames = 8192;
// Blocks of silence at most fed after a clip to push a resampler's tail out (one is plenty).
constexpr int kMaxSilenceBlocks = 4;

int ToMixVolume(float volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

std::string FormatScale(float scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
  return text;
}

}  // namespace

// --- AudioMixer -------------------------------------------------------------------------------

AudioMixer::AudioMixer(Log& log) : log_(log) {
  pending_ = true;
  Open();
}

AudioMixer::AudioMixer(Log& log, Later) : log_(log) { pending_ = true; }

// What an open does away from the mixer's thread, and what it leaves for FinishOpen.
struct AudioMixer::Opening {
  struct Job {
    std::string name;
    Clip clip;  // its reader in; its samples, or its chunk once converted, out
  };
  const char* soname = nullptr;
  std::unique_ptr<MixerLibrary> mix;  // in: one the last close kept loaded; out: null, no device
  std::vector<Job> jobs;
  std::vector<std::pair<LogLevel, std::string>> lines;  // for the log, on the mixer's thread
  enum State { kWorking, kDone, kAbandoned };
  std::thread thread;
  std::atomic<int> state{kWorking};  // the first to leave kWorking decides who finishes
};

// Closing the device waits for SDL's audio thread, which sleeps out its buffer and then two more
// buffers "to drain": 50 to 100 ms that a quitting game would spend doing nothing. The close runs
// on this thread instead; the next mixer waits for it, and a process that exits meanwhile lets
// the system take the device back. The library stays loaded until the thread is done with it.
// A mixer that goes while its open is still under way leaves the open's thread here likewise: it
// closes what it opened once done. Made once and never destroyed: the process may end with the
// close still under way, when a std::thread's destructor would terminate it and unloading the
// library would pull the close's code from under it.
struct AudioMixer::Closing {
  std::thread* thread = nullptr;
  std::unique_ptr<MixerLibrary> library;
  std::unique_ptr<Opening> opening;  // an abandoned open: its library, once its thread is done
};

AudioMixer::Closing& AudioMixer::PendingClose() {
  static Closing* closing = new Closing;
  return *closing;
}

// Waits for the last mixer's close; its library, still loaded, goes to the caller.
std::unique_ptr<MixerLibrary> AudioMixer::FinishPendingClose() {
  Closing& closing = PendingClose();
  if (!closing.thread) return nullptr;
  closing.thread->join();
  delete closing.thread;
  closing.thread = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);  // on the thread that started it, as SDL asks
  if (closing.opening) {
    closing.library = std::move(closing.opening->mix);
    closing.opening.reset();
  }
  return std::move(closing.library);
}

void AudioMixer::Open() { Open(MixerLibrary::kSoname); }

void AudioMixer::Open(const char* soname) {
  std::unique_ptr<Opening> opening = BeginOpen(soname);
  if (!opening) return;
  OpenDevice(*opening);
  FinishOpen(std::move(opening));
}

void AudioMixer::OpenAside() { OpenAside(MixerLibrary::kSoname); }

void AudioMixer::OpenAside(const char* soname) {
  std::unique_ptr<Opening> opening = BeginOpen(soname);
  if (!opening) return;
  Opening& work = *opening;
  try {
    work.thread = std::thread([&work] {
      OpenDevice(work);
      if (work.state.exchange(Opening::kDone) == Opening::kAbandoned) CloseAbandoned(work);
    });
  } catch (const std::system_error&) {
    OpenDevice(work);  // no thread can start here (a browser page): the frame waits
    FinishOpen(std::move(opening));
    return;
  }
  opening_ = std::move(opening);
}

void AudioMixer::Poll() {
  if (!opening_ || opening_->state.load() != Opening::kDone) return;
  opening_->thread.join();
  FinishOpen(std::move(opening_));
}

void AudioMixer::AddSource(MixerAudioSource* source) { sources_.push_back(source); }

void AudioMixer::RemoveSource(MixerAudioSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

const MixerLibrary& AudioMixer::library() const { return *mix_; }

// On the mixer's thread: SDL's audio, and the clips' readers handed to the work.
std::unique_ptr<AudioMixer::Opening> AudioMixer::BeginOpen(const char* soname) {
  if (!pending_) return nullptr;
  pending_ = false;
  if (gMixerOpen) {
    log_.Error(
        "audio: a second AudioMixer was made while one is open; it stays silent (make one "
        "mixer per program and give it to every source)");
    KeepLengthsOnly();
    return nullptr;
  }
  auto opening = std::make_unique<Opening>();
  opening->soname = soname;
  opening->mix = FinishPendingClose();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.Warning(std::string("audio: SDL audio did not start (") + SDL_GetError() +
                 "); playing silently. Set SDL_AUDIODRIVER (pulseaudio, pipewire, alsa), or "
                 "SDL_AUDIODRIVER=dummy for headless runs");
    KeepLengthsOnly();
    return nullptr;
  }
  gMixerOpen = true;  // held while the work runs: a second mixer stays silent meanwhile
  for (auto& [name, clip] : clips_) {
    Opening::Job& job = opening->jobs.emplace_back();
    job.name = name;
    job.clip.read = std::exchange(clip.read, nullptr);
    job.clip.samples = std::exchange(clip.samples, {});
    job.clip.frames = clip.frames;
    job.clip.sampleRate = clip.sampleRate;
    job.clip.added = clip.added;
  }
  return opening;
}

// Away from the mixer's thread: no member of the mixer is touched, and nothing is logged.
void AudioMixer::OpenDevice(Opening& opening) {
  const auto warn = [&](std::string line) {
    opening.lines.emplace_back(LogLevel::Warning, std::move(line));
  };
  std::unique_ptr<MixerLibrary>& mix = opening.mix;
  if (!mix || mix->soname() != opening.soname) {
    mix.reset();
    std::string error;
    mix = MixerLibrary::Load(opening.soname, &error);
    if (!mix)
      return warn("audio: " + error +
                  "; playing silently. Install SDL2_mixer (Debian: libsdl2-mixer-2.0-0)");
  }
  // SDL2_mixer reports through SDL's error (Mix_GetError is SDL_GetError).
  if (mix->OpenAudio(kFrequency, AUDIO_S16SYS, 2, kBufferFrames) != 0) {
    warn(std::string("audio: no output device (") + SDL_GetError() +
         "); playing silently. Check the sound server, or set SDL_AUDIODRIVER=dummy for "
         "headless runs");
    mix.reset();
    return;
  }
  mix->AllocateChannels(0);  // sources acquire theirs
  // SDL2_mixer marks a paused channel with SDL_GetTicks(), so a pause in SDL's first millisecond
  // would be lost; one millisecond of waiting here, once, rules that out.
  while (SDL_GetTicks() == 0) SDL_Delay(1);
  int frequency = 0;
  int channels = 0;
  Uint16 format = 0;
  mix->QuerySpec(&frequency, &format, &channels);
  const char* driver = SDL_GetCurrentAudioDriver();
  opening.lines.emplace_back(
      LogLevel::Info, "audio: device open (" + std::string(driver ? driver : "unknown driver") +
                          ", " + std::to_string(frequency) + " Hz, " + std::to_string(channels) +
                          " channels) over " + mix->soname());
  for (Opening::Job& job : opening.jobs) {
    Clip& clip = job.clip;
    if (clip.read) ReadSamples(clip);
    if (clip.frames == 0) continue;
    std::string failure;
    if (!ConvertClip(*mix, clip, &failure)) warn(std::move(failure));
  }
}

// On the open's thread, for a mixer gone meanwhile: what it opened, closed again.
void AudioMixer::CloseAbandoned(Opening& opening) {
  if (!opening.mix) return;
  for (Opening::Job& job : opening.jobs)
    if (job.clip.chunk) opening.mix->FreeChunk(job.clip.chunk);
  opening.mix->CloseAudio();
}

// A mixer without a device never plays: its clips are not read (BeginOpen took every sample).
void AudioMixer::KeepLengthsOnly() {
  for (auto& [name, clip] : clips_) clip.read = nullptr;
}

// Every way out without a device leaves the mixer silent, with the library unloaded again.
void AudioMixer::FinishOpen(std::unique_ptr<Opening> opening) {
  for (const auto& [level, line] : opening->lines) log_.Write(level, line);
  mix_ = std::move(opening->mix);
  open_ = mix_ != nullptr;
  if (!open_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gMixerOpen = false;
    KeepLengthsOnly();
    return;
  }
  for (Opening::Job& job : opening->jobs) {
    const auto it = clips_.find(job.name);
    // Replaced while the work ran: the newer clip is read below.
    if (it == clips_.end() || it->second.added != job.clip.added) {
      if (job.clip.chunk) mix_->FreeChunk(job.clip.chunk);
      continue;
    }
    it->second = std::move(job.clip);
  }
  for (auto& [name, clip] : clips_) {
    if (clip.read) ReadSamples(clip);
    if (!clip.chunk && clip.frames > 0) Convert(clip);
  }
  for (MixerAudioSource* source : sources_) source->DeviceOpened();
}

AudioMixer::AudioMixer(Log& log, Silent) : log_(log) {}

AudioMixer::~AudioMixer() {
  if (opening_) {
    if (opening_->state.exchange(Opening::kAbandoned) == Opening::kWorking) {
      // A quit right after the first frame need not wait for the sound servers' probing.
      Closing& closing = PendingClose();
      closing.thread = new std::thread(std::move(opening_->thread));
      closing.opening = std::move(opening_);
      gMixerOpen = false;
      return;
    }
    opening_->thread.join();
    FinishOpen(std::move(opening_));
  }
  if (!open_) return;
  mix_->HaltChannel(-1);
  for (auto& [name, clip] : clips_) FreeChunk(clip);
  // Nothing plays and no chunk is left: the closing thread touches nothing of this mixer's.
  try {
    Closing& closing = PendingClose();
    closing.thread = new std::thread([close = mix_->CloseAudio] { close(); });
    closing.library = std::move(mix_);
  } catch (const std::system_error&) {
    mix_->CloseAudio();  // no thread can start here (a browser page): the close waits
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  gMixerOpen = false;
}

void AudioMixer::AddClip(std::string name, std::vector<std::int16_t> monoSamples, int sampleRate) {
  const std::size_t frames = monoSamples.size();
  AddClip(std::move(name), frames, sampleRate,
          [samples = std::move(monoSamples)]() mutable { return std::move(samples); });
}

void AudioMixer::AddClip(std::string name, std::size_t frames, int sampleRate, ClipReader read) {
  Clip& clip = clips_[std::move(name)];
  FreeChunk(clip);
  clip.samples = {};
  clip.frames = frames;
  clip.sampleRate = std::max(sampleRate, 1);
  clip.read = nullptr;
  clip.added = ++clipsAdded_;
  // A mixer without a device never plays: only the length is kept (the clips are megabytes).
  if (!open_ && !pending_ && !opening_) return;
  clip.read = std::move(read);
  // Converted now rather than at its first play: a long clip's conversion takes milliseconds,
  // which inside a frame is a visible hitch (the music starting with the first run, say).
  if (open_) {
    ReadSamples(clip);
    if (clip.frames > 0) Convert(clip);
  }
}

// The length comes from what was read: a file rewritten since its length was taken plays whole.
void AudioMixer::ReadSamples(Clip& clip) {
  const ClipReader read = std::exchange(clip.read, nullptr);
  clip.samples = read ? read() : std::vector<std::int16_t>{};
  clip.frames = clip.samples.size();
}

bool AudioMixer::HasClip(std::string_view name) const { return clips_.find(name) != clips_.end(); }

double AudioMixer::ClipSeconds(std::string_view name) const {
  const auto it = clips_.find(name);
  if (it == clips_.end()) return 0.0;
  return static_cast<double>(it->second.frames) / it->second.sampleRate;
}

Mix_Chunk* AudioMixer::Chunk(std::string_view name) {
  if (name.empty()) return nullptr;
  const auto it = clips_.find(name);
  if (it == clips_.end()) {
    if (std::find(reportedUnknown_.begin(), reportedUnknown_.end(), name) ==
        reportedUnknown_.end()) {
      reportedUnknown_.emplace_back(name);
      log_.Warning("audio: no clip named '" + std::string(name) +
                   "'; plays nothing. Add it with AudioMixer::AddClip (the game's clips come "
                   "from AddGameClips, scene/sound_clips.h)");
    }
    return nullptr;
  }
  Clip& clip = it->second;
  if (!open_ || clip.frames == 0) return nullptr;
  if (!clip.chunk && !clip.samples.empty()) Convert(clip);
  return clip.chunk;
}

// From 16-bit mono at the clip's rate to whatever the device gave us, a block at a time through
// an SDL audio stream: SDL's converter works at up to four times the result's size (mono 16-bit to
// stereo goes through 32-bit floats), which for the music is megabytes never needed at once. The
// result is the clip's length at the device's rate exactly, in a buffer of exactly that size; the
// mono samples go once converted.
bool AudioMixer::ConvertClip(const MixerLibrary& mix, Clip& clip, std::string* failure) {
  const auto fail = [&](const char* what) {
    *failure = std::string("audio: ") + what + " (" + SDL_GetError() + "); the clip plays nothing";
    return false;
  };
  int frequency = 0;
  int channels = 0;
  Uint16 format = 0;
  mix.QuerySpec(&frequency, &format, &channels);
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, clip.sampleRate, format,
                                               static_cast<Uint8>(channels), frequency);
  if (!stream) return fail("cannot convert a clip to the device format");
  const std::size_t frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * static_cast<std::size_t>(channels);
  const std::size_t frames =
      (clip.frames * static_cast<std::size_t>(frequency) + clip.sampleRate / 2) / clip.sampleRate;
  const std::size_t wanted = std::max<std::size_t>(frames, 1) * frameBytes;
  std::vector<std::uint8_t> out;
  out.reserve(wanted);
  // Takes what the stream has ready, up to the wanted length (a rate change's tail comes with
  // silence after it, which is dropped).
  const auto drain = [&] {
    const int ready =
        std::min<int>(SDL_AudioStreamAvailable(stream), static_cast<int>(wanted - out.size()));
    if (ready <= 0) return true;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(ready));
    const int got = SDL_AudioStreamGet(stream, out.data() + at, ready);
    out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
    return got >= 0;
  };
  const auto put = [&](const std::int16_t* samples, std::size_t count) {
    return SDL_AudioStreamPut(stream, samples, static_cast<int>(count * sizeof(std::int16_t))) ==
               0 &&
           drain();
  };
  bool ok = true;
  for (std::size_t at = 0; ok && at < clip.samples.size(); at += kConvertBlockFrames)
    ok = put(clip.samples.data() + at, std::min(kConvertBlockFrames, clip.samples.size() - at));
  // SDL's resampler holds back the last few hundred frames until more input comes, and a flush
  // does not give all of them: silence after the clip pushes them out.
  const std::vector<std::int16_t> silence(kConvertBlockFrames, 0);
  for (int i = 0; ok && out.size() < wanted && i < kMaxSilenceBlocks; ++i)
    ok = put(silence.data(), silence.size());
  ok = ok && (out.size() == wanted || (SDL_AudioStreamFlush(stream) == 0 && drain()));
  SDL_FreeAudioStream(stream);
  if (!ok || out.empty()) return fail("clip conversion failed");
  clip.converted = std::move(out);
  clip.chunk = mix.QuickLoad_RAW(clip.converted.data(), static_cast<Uint32>(clip.converted.size()));
  if (clip.chunk) clip.samples = {};  // nothing reads them again while this chunk lives
  return true;
}

void AudioMixer::Convert(Clip& clip) {
  std::string failure;
  if (!ConvertClip(*mix_, clip, &failure)) log_.Warning(failure);
}

void AudioMixer::FreeChunk(Clip& clip) {
  if (clip.chunk) mix_->FreeChunk(clip.chunk);  // halts the channels playing it; keeps the buffer
  clip.chunk = nullptr;
  clip.converted = {};
}

int AudioMixer::AcquireChannel() {
  if (!open_) return -1;
  if (freeChannels_.empty()) {
    const int grown = channelsAllocated_ + kChannelBlock;
    mix_->AllocateChannels(grown);
    for (int c = grown - 1; c >= channelsAllocated_; --c) freeChannels_.push_back(c);
    channelsAllocated_ = grown;
  }
  const int channel = freeChannels_.back();
  freeChannels_.pop_back();
  return channel;
}

void AudioMixer::ReleaseChannel(int channel) {
  if (!open_ || channel < 0) return;
  mix_->HaltChannel(channel);
  mix_->Volume(channel, MIX_MAX_VOLUME);
  freeChannels_.push_back(channel);
}

// --- MixerAudioSource -------------------------------------------------------------------------

MixerAudioSource::MixerAudioSource(AudioMixer* mixer) : mixer_(mixer) { mixer_->AddSource(this); }

MixerAudioSource::~MixerAudioSource() {
  mixer_->RemoveSource(this);
  mixer_->ReleaseChannel(voiceChannel_);
  for (const OneShot& shot : oneShots_) mixer_->ReleaseChannel(shot.channel);
}

void MixerAudioSource::Start() {
  if (playOnStart) Play();
}

void MixerAudioSource::Play() {
  if (!Admit("Play:" + clip.name, true)) return;
  EndVoice();
  voiceClip_ = clip.name;
  voiceSeconds_ = mixer_->ClipSeconds(clip.name);
  if (voiceSeconds_ <= 0.0) {
    mixer_->Chunk(clip.name);  // logs an unknown name
    return;
  }
  voiceState_ = VoiceState::Playing;
  StartVoice(loop);
}

void MixerAudioSource::Pause() {
  Admit("Pause", false);
  if (voiceState_ == VoiceState::Playing) {
    voiceState_ = VoiceState::Paused;
    if (voiceOnDevice_) mixer_->library().Pause(voiceChannel_);
  }
  for (const OneShot& shot : oneShots_) mixer_->library().Pause(shot.channel);
}

void MixerAudioSource::Resume() {
  if (!Admit("Resume", true)) return;
  if (voiceState_ == VoiceState::Paused) {
    voiceState_ = VoiceState::Playing;
    if (voiceOnDevice_) mixer_->library().Resume(voiceChannel_);
  }
  for (const OneShot& shot : oneShots_) mixer_->library().Resume(shot.channel);
}

void MixerAudioSource::Stop() {
  Admit("Stop", false);
  EndVoice();
  EndOneShots();
}

void MixerAudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
  if (!Admit("OneShot:" + oneShot.name + "@" + FormatScale(volumeScale), true)) return;
  Mix_Chunk* chunk = mixer_->Chunk(oneShot.name);
  if (!chunk) return;
  OneShot* slot = FreeOneShotSlot();
  if (!slot) return;
  slot->volumeScale = std::max(volumeScale, 0.0f);
  slot->order = ++oneShotCount_;
  mixer_->library().Volume(slot->channel, ToMixVolume(volume * slot->volumeScale));
  mixer_->library().PlayChannelTimed(slot->channel, chunk, 0, -1);
}

void MixerAudioSource::OnDisable() {
  if (voiceState_ == VoiceState::Playing) {
    voiceState_ = VoiceState::Paused;
    if (voiceOnDevice_) mixer_->library().Pause(voiceChannel_);
  }
  EndOneShots();
}

void MixerAudioSource::Update() {
  mixer_->Poll();  // a device opened aside starts here, the frame after its work is done
  if (voiceState_ == VoiceState::Playing) {
    position_ += scene().deltaTime();
    FollowLoopFlag();
    if (position_ >= voiceSeconds_) {
      if (loop) {
        position_ = std::fmod(position_, voiceSeconds_);
        if (!deviceLooping_) StartVoice(true);  // `loop` was set during a single pass
      } else {
        // The device ends by itself (a single pass, or the expiry FollowLoopFlag set).
        voiceState_ = VoiceState::Stopped;
        position_ = 0.0;
      }
    }
  }
  ApplyVolume();
}

void MixerAudioSource::DeviceOpened() {
  if (voiceState_ == VoiceState::Stopped || voiceOnDevice_) return;
  StartVoice(loop);
  if (voiceState_ == VoiceState::Paused && voiceOnDevice_) mixer_->library().Pause(voiceChannel_);
}

bool MixerAudioSource::voiceAudible() const {
  return voiceOnDevice_ && mixer_->library().Playing(voiceChannel_) != 0 &&
         mixer_->library().Paused(voiceChannel_) == 0;
}

bool MixerAudioSource::Admit(std::string request, bool ignorable) {
  const bool admitted = !ignorable || isActiveAndEnabled();
  if (!admitted) request.insert(0, "ignored ");
  if (requests_.size() >= kMaxRequests)
    requests_.erase(requests_.begin(), requests_.begin() + kMaxRequests / 2);
  requests_.push_back(std::move(request));
  return admitted;
}

void MixerAudioSource::StartVoice(bool looped) {
  deviceLooping_ = looped;
  deviceExpiring_ = false;
  voiceOnDevice_ = false;
  Mix_Chunk* chunk = mixer_->Chunk(voiceClip_);
  if (!chunk) return;
  if (voiceChannel_ < 0) voiceChannel_ = mixer_->AcquireChannel();
  if (voiceChannel_ < 0) return;
  mixer_->library().Volume(voiceChannel_, ToMixVolume(volume));
  voiceOnDevice_ =
      mixer_->library().PlayChannelTimed(voiceChannel_, chunk, looped ? -1 : 0, -1) >= 0;
}

void MixerAudioSource::EndVoice() {
  if (voiceOnDevice_) mixer_->library().HaltChannel(voiceChannel_);
  voiceOnDevice_ = false;
  voiceState_ = VoiceState::Stopped;
  position_ = 0.0;
}

void MixerAudioSource::EndOneShots() {
  for (const OneShot& shot : oneShots_) mixer_->library().HaltChannel(shot.channel);
}

// A slot whose channel is idle, a new one while under kMaxOneShots, else the oldest.
MixerAudioSource::OneShot* MixerAudioSource::FreeOneShotSlot() {
  for (OneShot& shot : oneShots_)
    if (mixer_->library().Playing(shot.channel) == 0) return &shot;
  if (oneShots_.size() < static_cast<std::size_t>(kMaxOneShots)) {
    const int channel = mixer_->AcquireChannel();
    if (channel < 0) return nullptr;
    oneShots_.push_back({channel, 1.0f, 0});
    return &oneShots_.back();
  }
  OneShot& oldest =
      *std::min_element(oneShots_.begin(), oneShots_.end(),
                        [](const OneShot& a, const OneShot& b) { return a.order < b.order; });
  mixer_->library().HaltChannel(oldest.channel);
  return &oldest;
}

void MixerAudioSource::ApplyVolume() {
  const float v = std::clamp(volume, 0.0f, 1.0f);
  if (v == appliedVolume_) return;
  appliedVolume_ = v;
  if (voiceChannel_ >= 0) mixer_->library().Volume(voiceChannel_, ToMixVolume(v));
  for (const OneShot& shot : oneShots_)
    mixer_->library().Volume(shot.channel, ToMixVolume(v * shot.volumeScale));
}

// `loop` is read at the clip's end: a device channel started to repeat is told to halt at the end
// of this pass when `loop` goes off, and to go on again when it comes back.
void MixerAudioSource::FollowLoopFlag() {
  if (!voiceOnDevice_ || !deviceLooping_) return;
  if (!loop && !deviceExpiring_) {
    const double left = std::max(voiceSeconds_ - position_, 0.001);
    mixer_->library().ExpireChannel(voiceChannel_, static_cast<int>(std::ceil(left * 1000.0)));
    deviceExpiring_ = true;
  } else if (loop && deviceExpiring_) {
    mixer_->library().ExpireChannel(voiceChannel_, -1);
    deviceExpiring_ = false;
  }
}

}  // namespace rotunda
