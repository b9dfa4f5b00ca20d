// The audio source over SDL2_mixer: the switched-off rule, pause and resume, one-shots, the loop
// flag read at the clip's end, and the channels it takes. Runs on SDL's dummy driver (set by
// default), where the device plays silently; without any device the same rules hold.
#include "engine/mixer_audio.h"

#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/mixer_library.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

using State = MixerAudioSource::VoiceState;
using Requests = std::vector<std::string>;

std::vector<std::int16_t> Tone(double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 100 < 50) ? 3000 : -3000;
  return samples;
}

// SDL's silent device, unless the run asks for another: tests never sound on the speakers.
// libgomp, which SDL2_mixer's synthesiser brings, leaves an allocation of its start-up behind each
// time SDL2_mixer is unloaded, and the leak checker would report it: in tests it loads once.
struct DummyAudio {
  DummyAudio() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE);
  }
};

struct Fixture {
  DummyAudio dummyAudio;
  RecordingLog log;
  AudioMixer mixer{log};
  Scene scene{Services{&log}};
  MixerAudioSource* source = nullptr;

  Fixture() {
    mixer.AddClip("tone", Tone(1.0), 44100);  // the voice's clip: 1 s
    mixer.AddClip("blip", Tone(0.1), 44100);
    source = scene.CreateObject("Music")->AddComponent<MixerAudioSource>(&mixer);
    source->clip = {"tone"};
    scene.Load();
  }
  // Runs frames of 50 ms for `seconds`.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.05 + 0.5); ++i) test::RunFrame(scene, 0.05f);
  }
  void SwitchOff() { source->SetEnabled(false); }
  void SwitchOn() { source->SetEnabled(true); }
};

TEST(MixerAudioSource, FollowsTheSwitchedOffRuleAndPauseResume) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> act;
    Requests requests;
    State state;
  };
  const Case cases[] = {
      {"SwitchedOffIgnoresPlayOneShotAndResumeButObeysStop",
       [](Fixture& f) {
         f.source->Play();
         f.SwitchOff();
         f.source->Play();
         f.source->PlayOneShot({"blip"}, 0.5f);
         f.source->Resume();
         f.source->Stop();
       },
       {"Play:tone", "ignored Play:tone", "ignored OneShot:blip@0.5", "ignored Resume", "Stop"},
       State::Stopped},
      {"SwitchedOffObeysPause",
       [](Fixture& f) {
         f.source->Play();
         f.SwitchOff();
         f.source->Pause();
         f.SwitchOn();
       },
       {"Play:tone", "Pause"},
       State::Paused},
      {"SwitchingOnPlaysNothingByItself",
       [](Fixture& f) {
         f.source->Play();
         f.SwitchOff();
         f.SwitchOn();
         f.Run(0.5);
       },
       {"Play:tone"},
       State::Paused},
      {"ResumeAfterSwitchingOnContinuesTheHeldVoice",
       [](Fixture& f) {
         f.source->Play();
         f.SwitchOff();
         f.SwitchOn();
         f.source->Resume();
       },
       {"Play:tone", "Resume"},
       State::Playing},
      {"AnInactiveObjectCountsAsSwitchedOff",
       [](Fixture& f) {
         f.source->gameObject()->SetActive(false);
         f.source->Play();
       },
       {"ignored Play:tone"},
       State::Stopped},
      {"ResumeWithNothingHeldDoesNothing",
       [](Fixture& f) { f.source->Resume(); },
       {"Resume"},
       State::Stopped},
      {"PauseWithNothingPlayingHoldsNothing",
       [](Fixture& f) {
         f.source->Pause();
         f.source->Resume();
       },
       {"Pause", "Resume"},
       State::Stopped},
      {"PlayWhilePausedStartsAgain",
       [](Fixture& f) {
         f.source->Play();
         f.source->Pause();
         f.source->Play();
       },
       {"Play:tone", "Pause", "Play:tone"},
       State::Playing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.act(f);
    EXPECT_EQ(f.source->requests(), c.requests);
    EXPECT_EQ(f.source->voiceState(), c.state);
  }
}

TEST(MixerAudioSource, PauseHoldsThePlaceThatResumeContinuesFrom) {
  Fixture f;
  f.source->Play();
  f.Run(0.25);
  f.source->Pause();
  f.Run(0.5);
  EXPECT_NEAR(f.source->voicePosition(), 0.25, 1e-6);
  f.source->Resume();
  f.Run(0.25);
  EXPECT_NEAR(f.source->voicePosition(), 0.5, 1e-6);
}

TEST(MixerAudioSource, OneShotsLeaveTheClipAndTheVoiceAsTheyAre) {
  Fixture f;
  f.source->Play();
  f.Run(0.1);
  f.source->PlayOneShot({"blip"}, 1.0f);
  f.source->PlayOneShot({"blip"}, 0.25f);
  EXPECT_EQ(f.source->clip.name, "tone");
  EXPECT_EQ(f.source->voiceClip(), "tone");
  EXPECT_EQ(f.source->voiceState(), State::Playing);
  EXPECT_NEAR(f.source->voicePosition(), 0.1, 1e-6);
  EXPECT_EQ(f.source->requests(), (Requests{"Play:tone", "OneShot:blip@1", "OneShot:blip@0.25"}));

  f.source->Stop();
  EXPECT_EQ(f.source->clip.name, "tone") << "Stop keeps the clip";
}

TEST(MixerAudioSource, ReadsTheLoopFlagAtTheClipsEnd) {
  struct Case {
    const char* name;
    bool loopAtPlay;
    bool loopAfterHalf;  // set 0.5 s into the 1 s clip
    State after;         // at 1.2 s
  };
  const Case cases[] = {
      {"OnePassEnds", false, false, State::Stopped},
      {"ALoopGoesOn", true, true, State::Playing},
      {"LoopSwitchedOffEndsAtThisPass", true, false, State::Stopped},
      {"LoopSwitchedOnDuringOnePassGoesOn", false, true, State::Playing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.source->loop = c.loopAtPlay;
    f.source->Play();
    f.Run(0.5);
    f.source->loop = c.loopAfterHalf;
    f.Run(0.7);
    EXPECT_EQ(f.source->voiceState(), c.after);
    if (c.after == State::Playing) {
      EXPECT_NEAR(f.source->voicePosition(), 0.2, 1e-6);
    }
  }
}

TEST(MixerAudioSource, AnUnknownClipPlaysNothingAndIsLoggedOnce) {
  Fixture f;
  f.source->clip = {"tnoe"};
  f.source->Play();
  f.source->Play();
  f.source->PlayOneShot({"tnoe"}, 1.0f);
  EXPECT_EQ(f.source->voiceState(), State::Stopped);
  int lines = 0;
  for (const std::string& line : f.log.lines) lines += line.find("'tnoe'") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(f.log.Contains("AddClip"));
}

TEST(MixerAudioSource, TheDeviceFollowsTheVoice) {
  Fixture f;
  if (!f.mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  f.source->Play();
  EXPECT_TRUE(f.source->voiceAudible());
  f.source->Pause();
  EXPECT_FALSE(f.source->voiceAudible());
  f.source->Resume();
  EXPECT_TRUE(f.source->voiceAudible());
  f.SwitchOff();
  EXPECT_FALSE(f.source->voiceAudible());
  f.SwitchOn();
  EXPECT_FALSE(f.source->voiceAudible()) << "switching on plays nothing by itself";
  f.source->Stop();
  EXPECT_FALSE(f.source->voiceAudible());
}

// A mixer opened after the first frame: what played meanwhile sounds once the device is there,
// and a held voice stays held.
TEST(AudioMixer, OpenedLaterSoundsTheVoicesAlreadyPlaying) {
  DummyAudio dummyAudio;
  RecordingLog log;
  AudioMixer mixer(log, AudioMixer::Later{});
  mixer.AddClip("tone", Tone(1.0), 44100);
  Scene scene{Services{&log}};
  auto* playing = scene.CreateObject("Music")->AddComponent<MixerAudioSource>(&mixer);
  auto* held = scene.CreateObject("Held")->AddComponent<MixerAudioSource>(&mixer);
  auto* quiet = scene.CreateObject("Quiet")->AddComponent<MixerAudioSource>(&mixer);
  for (MixerAudioSource* s : {playing, held, quiet}) s->clip = {"tone"};
  scene.Load();
  playing->Play();
  held->Play();
  held->Pause();
  EXPECT_FALSE(mixer.open());
  EXPECT_FALSE(playing->voiceAudible());
  EXPECT_DOUBLE_EQ(mixer.ClipSeconds("tone"), 1.0);

  mixer.Open();
  if (!mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  EXPECT_TRUE(playing->voiceAudible());
  EXPECT_FALSE(held->voiceAudible());
  held->Resume();
  EXPECT_TRUE(held->voiceAudible());
  EXPECT_FALSE(quiet->voiceAudible());
  mixer.Open();  // once only
  EXPECT_TRUE(playing->voiceAudible());
}

// Opened aside: nothing sounds until a Poll after the work is done, then what plays meanwhile
// does; a clip replaced while the work ran is the newer one, and a mixer may go mid-open.
TEST(AudioMixer, OpenedAsideSoundsOnceAPollFindsTheWorkDone) {
  DummyAudio dummyAudio;
  RecordingLog log;
  {
    AudioMixer going(log, AudioMixer::Later{});
    going.AddClip("tone", Tone(1.0), 44100);
    going.OpenAside();
  }  // waits for its work, then closes as usual
  int reads = 0;
  const auto reader = [&reads](double seconds) {
    return [&reads, seconds] {
      ++reads;
      return Tone(seconds);
    };
  };
  AudioMixer mixer(log, AudioMixer::Later{});
  mixer.AddClip("tone", 44100, 44100, reader(1.0));
  Scene scene{Services{&log}};
  auto* playing = scene.CreateObject("Music")->AddComponent<MixerAudioSource>(&mixer);
  playing->clip = {"tone"};
  scene.Load();
  playing->Play();
  mixer.OpenAside();
  mixer.AddClip("tone", 22050, 44100, reader(0.5));  // while the work may be reading the first
  EXPECT_FALSE(mixer.open()) << "only a Poll finishes the open";
  for (int i = 0; i < 5000 && !mixer.open(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mixer.Poll();
  }
  if (!mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  EXPECT_TRUE(playing->voiceAudible());
  EXPECT_DOUBLE_EQ(mixer.ClipSeconds("tone"), 0.5);
  EXPECT_LE(reads, 2);
  EXPECT_NE(mixer.Chunk("tone"), nullptr);
  mixer.OpenAside();  // once only
  mixer.Poll();
  EXPECT_TRUE(mixer.open());
}

TEST(MixerAudioSource, AFlurryOfOneShotsReusesItsChannels) {
  Fixture f;
  if (!f.mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  f.source->Play();
  for (int i = 0; i < 40; ++i) f.source->PlayOneShot({"tone"}, 1.0f);
  // The voice and kMaxOneShots one-shots, allocated in blocks of 8.
  EXPECT_LE(f.mixer.channelsAllocated(), 16);
  EXPECT_EQ(f.source->requests().size(), 41u);
}

TEST(AudioMixer, ASecondMixerWhileOneIsOpenStaysSilentAndSaysWhy) {
  DummyAudio dummyAudio;
  RecordingLog log;
  AudioMixer first(log);
  if (!first.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  AudioMixer second(log);
  EXPECT_FALSE(second.open());
  EXPECT_TRUE(log.Contains("one mixer per program"));
}

// A clip is converted once, at its first play, into a buffer of exactly the device's length for
// it: no converter's working space left over, and the length known after the mono copy is gone.
TEST(AudioMixer, ConvertsAClipOnceToExactlyItsLengthOnTheDevice) {
  DummyAudio dummyAudio;
  RecordingLog log;
  AudioMixer mixer(log);
  if (!mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  mixer.library().QuerySpec(&frequency, &format, &channels);
  const int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
  struct Case {
    const char* name;
    double rateScale;  // the clip's rate over the device's
    int sampleCount;   // mono
  };
  const Case cases[] = {
      {"at the device's rate", 1.0, 30001},
      {"at half the device's rate", 0.5, 12345},
      {"at an unrelated rate", 0.7256, 20000},
      {"a single sample", 1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rate = static_cast<int>(std::lround(frequency * c.rateScale));
    std::vector<std::int16_t> samples(static_cast<std::size_t>(c.sampleCount));
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>((static_cast<int>(i) * 37) % 20000 - 10000);
    mixer.AddClip(c.name, samples, rate);
    Mix_Chunk* chunk = mixer.Chunk(c.name);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(mixer.Chunk(c.name), chunk) << "converted again";
    EXPECT_DOUBLE_EQ(mixer.ClipSeconds(c.name), static_cast<double>(c.sampleCount) / rate);
    ASSERT_EQ(chunk->alen % frameBytes, 0u);
    const double exactFrames = static_cast<double>(c.sampleCount) * frequency / rate;
    EXPECT_NEAR(chunk->alen / frameBytes, exactFrames, 0.5);
    // The clip's end is there too, not silence in its place (a resampler holds its tail back).
    const Uint8* end = chunk->abuf + chunk->alen;
    EXPECT_TRUE(std::any_of(end - std::min<Uint32>(chunk->alen, 64u * frameBytes), end,
                            [](Uint8 b) { return b != 0; }));
    // At the device's rate in 16-bit, every channel carries the sample (SDL's float step may
    // take off one step of 32768).
    if (rate != frequency || format != AUDIO_S16SYS) continue;
    const auto* out = reinterpret_cast<const std::int16_t*>(chunk->abuf);
    for (std::size_t i = 0; i < samples.size(); ++i)
      for (int ch = 0; ch < channels; ++ch)
        ASSERT_LE(std::abs(out[i * channels + ch] - samples[i]), 1) << "frame " << i;
  }
}

// Without SDL2_mixer, or with a library that lacks its functions, the mixer is the mixer without
// a device: silent, the sources' rules unchanged, and the log names the library and what failed.
TEST(AudioMixer, WithoutItsLibraryPlaysSilentlyAndSaysWhy) {
  struct Case {
    const char* name;
    const char* soname;
    const char* why;
  };
  const Case cases[] = {
      {"no such library", "libSDL2_mixer-none.so.0", "cannot load libSDL2_mixer-none.so.0"},
      {"a library without the mixer's functions", "libSDL2-2.0.so.0",
       "libSDL2-2.0.so.0 has no Mix_OpenAudio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DummyAudio dummyAudio;
    RecordingLog log;
    AudioMixer mixer(log, AudioMixer::Later{});
    mixer.AddClip("tone", Tone(1.0), 44100);
    Scene scene{Services{&log}};
    auto* source = scene.CreateObject("Music")->AddComponent<MixerAudioSource>(&mixer);
    source->clip = {"tone"};
    scene.Load();
    mixer.Open(c.soname);
    EXPECT_FALSE(mixer.open());
    EXPECT_TRUE(log.Contains(c.why)) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_TRUE(log.Contains("playing silently"));
    source->Play();
    source->PlayOneShot({"tone"}, 1.0f);
    for (int i = 0; i < 10; ++i) test::RunFrame(scene, 0.05f);
    EXPECT_EQ(source->voiceState(), State::Playing);
    EXPECT_NEAR(source->voicePosition(), 0.5, 1e-6);
    EXPECT_FALSE(source->voiceAudible());
    EXPECT_EQ(mixer.Chunk("tone"), nullptr);
  }
}

// Whether the process has a library mapped whose file name holds `name`.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// A session whose device does not open keeps SDL2_mixer and the synthesiser it brings no longer;
// a mixer made after it loads them again and opens. (GLib's and PulseAudio's client libraries,
// and what they need, are built never to unload and stay.) The disk driver, told to write where
// it cannot, fails to open.
TEST(AudioMixer, AClipReadLaterIsReadWhenTheDeviceOpensAndNeverWithoutOne) {
  DummyAudio dummyAudio;  // first: the failed open below unloads SDL2_mixer's chain
  RecordingLog log;
  int reads = 0;
  const auto reader = [&reads] {
    ++reads;
    return Tone(1.0);
  };
  {
    // Without a device: SDL's disk driver, writing into a folder that is not there.
    const char* const driver = std::getenv("SDL_AUDIODRIVER");
    const std::string kept = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent/folder/sound.raw", 1);
    AudioMixer mixer(log, AudioMixer::Later{});
    mixer.AddClip("tone", 44100, 44100, reader);
    mixer.Open();
    if (driver)
      setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_FALSE(mixer.open());
    EXPECT_EQ(reads, 0);
    EXPECT_DOUBLE_EQ(mixer.ClipSeconds("tone"), 1.0) << "the length is known all the same";
  }
  AudioMixer mixer(log, AudioMixer::Later{});
  mixer.AddClip("tone", 44100, 44100, reader);
  EXPECT_DOUBLE_EQ(mixer.ClipSeconds("tone"), 1.0);
  EXPECT_EQ(reads, 0) << "not before the device opens";
  mixer.Open();
  if (!mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  EXPECT_EQ(reads, 1);
  EXPECT_NE(mixer.Chunk("tone"), nullptr);
  mixer.AddClip("again", 44100, 44100, reader);
  EXPECT_EQ(reads, 2) << "an open mixer reads it at once";
  EXPECT_NE(mixer.Chunk("again"), nullptr);
}

TEST(AudioMixer, AFailedDeviceOpenUnloadsTheLibrary) {
  const char* const driver = std::getenv("SDL_AUDIODRIVER");
  const std::string kept = driver ? driver : "";
  const auto restore = [&] {
    if (driver)
      setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  };
  RecordingLog log;
  {
    // One that opened and closed first: its library goes only once its close has finished.
    DummyAudio dummyAudio;
    AudioMixer opened(log);
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/nonexistent/folder/sound.raw", 1);
  {
    AudioMixer failed(log);
    restore();
    EXPECT_FALSE(failed.open());
    EXPECT_TRUE(log.Contains("no output device")) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_FALSE(Mapped("libSDL2_mixer"));
    EXPECT_FALSE(Mapped("libfluidsynth"));
  }
  DummyAudio dummyAudio;
  AudioMixer mixer(log);
  if (!mixer.open()) GTEST_SKIP() << "no audio device, not even SDL_AUDIODRIVER=dummy";
  EXPECT_TRUE(Mapped("libSDL2_mixer"));
  mixer.AddClip("tone", Tone(0.1), 44100);
  EXPECT_NE(mixer.Chunk("tone"), nullptr);
}

}  // namespace
}  // namespace rotunda
