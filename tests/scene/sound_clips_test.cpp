// The synthesised clips: clean edges, no clipping, lengths that fit their use, loops that join,
// hit kinds that sound apart, and the WAV writer. Set ROTUNDA_CLIP_DIR to a folder to write
// every clip there as a WAV file for listening.
#include "scene/sound_clips.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mixer_audio.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

using Pcm = std::vector<std::int16_t>;
constexpr double kFullScale = 32767.0;

int Samples(double seconds) { return static_cast<int>(seconds * kClipSampleRate); }

int PeakOf(const Pcm& pcm, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < std::min(to, pcm.size()); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  return peak;
}
int PeakOf(const Pcm& pcm) { return PeakOf(pcm, 0, pcm.size()); }

// What tells one hit sound from another by ear: how long it rings, how bright it is, how much
// of it is sudden.
struct Character {
  double ringSeconds;   // until the level stays under a tenth of the peak
  double crossingRate;  // zero crossings a second: higher is brighter or noisier
};

Character CharacterOf(const Pcm& pcm) {
  const int tenth = PeakOf(pcm) / 10;
  std::size_t last = 0;
  int crossings = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    if (std::abs(static_cast<int>(pcm[i])) > tenth) last = i;
    if (i > 0 && (pcm[i - 1] < 0) != (pcm[i] < 0)) ++crossings;
  }
  const double seconds = static_cast<double>(pcm.size()) / kClipSampleRate;
  return {static_cast<double>(last) / kClipSampleRate, crossings / seconds};
}

bool FarApart(double a, double b) { return std::max(a, b) > 1.3 * std::min(a, b); }

TEST(SoundClips, EveryClipIsCleanAtBothEndsUnderClippingAndFitsItsUse) {
  struct Case {
    const char* name;
    double minSeconds, maxSeconds;
  };
  const Case cases[] = {
      {"shoot", 0.05, 0.4},     {"click", 0.02, 0.15},         {"hit_fire", 0.1, 1.0},
      {"hit_ice", 0.1, 1.0},    {"hit_grass", 0.1, 1.0},       {"hit_electric", 0.1, 1.0},
      {"hit_rock", 0.1, 1.0},   {"music_gameplay", 8.0, 16.0}, {"music_tutorial", 8.0, 16.0},
      {"jingle_win", 0.5, 3.0}, {"jingle_lose", 0.5, 3.0},
  };
  ASSERT_EQ(ClipNames().size(), std::size(cases)) << "a clip without a case below";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pcm pcm = SynthesiseClip(c.name);
    ASSERT_FALSE(pcm.empty());
    const double seconds = static_cast<double>(pcm.size()) / kClipSampleRate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);

    const int peak = PeakOf(pcm);
    EXPECT_LT(peak, 0.9 * kFullScale);
    EXPECT_GT(peak, 0.3 * kFullScale) << "too quiet to be heard over the music";
    // Near silence at the edges, reached by a ramp rather than a step: no click.
    EXPECT_LT(std::abs(pcm.front()), 0.01 * kFullScale);
    EXPECT_LT(std::abs(pcm.back()), 0.01 * kFullScale);
    EXPECT_LT(PeakOf(pcm, 0, Samples(0.0005)), 0.3 * peak) << "starts with a step";
    EXPECT_LT(PeakOf(pcm, pcm.size() - Samples(0.002), pcm.size()), 0.1 * peak)
        << "ends with a step";
  }
}

TEST(SoundClips, LoopsJoinWithoutAJump) {
  for (const char* name : {"music_gameplay", "music_tutorial"}) {
    SCOPED_TRACE(name);
    const Pcm pcm = SynthesiseClip(name);
    ASSERT_GT(pcm.size(), 2u);
    const int jump = std::abs(pcm.front() - pcm.back());
    EXPECT_LT(jump, 0.005 * kFullScale);
    // And the join is not a long silence: the tune keeps going on both sides of it.
    EXPECT_GT(PeakOf(pcm, 0, Samples(0.1)), 0.05 * kFullScale);
    EXPECT_GT(PeakOf(pcm, pcm.size() - Samples(0.3), pcm.size()), 0.05 * kFullScale);
  }
}

TEST(SoundClips, TheFiveHitKindsDifferInRingOrBrightness) {
  const std::vector<std::string> hits{"hit_fire", "hit_ice", "hit_grass", "hit_electric",
                                      "hit_rock"};
  std::vector<Character> characters;
  for (const std::string& name : hits) characters.push_back(CharacterOf(SynthesiseClip(name)));
  for (std::size_t a = 0; a < hits.size(); ++a) {
    for (std::size_t b = a + 1; b < hits.size(); ++b) {
      SCOPED_TRACE(hits[a] + " against " + hits[b]);
      const Character& x = characters[a];
      const Character& y = characters[b];
      EXPECT_TRUE(FarApart(x.ringSeconds, y.ringSeconds) ||
                  FarApart(x.crossingRate, y.crossingRate))
          << "ring " << x.ringSeconds << " s and " << y.ringSeconds << " s, crossings "
          << x.crossingRate << " and " << y.crossingRate << " a second";
    }
  }
}

TEST(SoundClips, SynthesisIsTheSameOnEveryCall) {
  EXPECT_EQ(SynthesiseClip("hit_fire"), SynthesiseClip("hit_fire"));  // noise included
}

TEST(SoundClips, AnUnknownNameIsAnErrorListingTheKnownOnes) {
  try {
    SynthesiseClip("hit_wood");
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("'hit_wood'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("hit_rock"), std::string::npos) << e.what();
  }
}

TEST(SoundClips, GameClipsReachTheMixerFromTheBuiltFilesOrSynthesisedWhenMissing) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // SDL's silent device, unless the run asks for another
  const std::filesystem::path built =
      std::filesystem::temp_directory_path() / ("rotunda-clips-" + std::to_string(::getpid()));
  std::filesystem::create_directories(built);
  for (const std::string& name : ClipNames())
    ASSERT_TRUE(WriteWav(built / (name + ".wav"), SynthesiseClip(name), kClipSampleRate));
  std::filesystem::remove(built / "jingle_win.wav");
  {
    std::ofstream junk(built / "click.wav");
    junk << "not a sound";
  }
  RecordingLog log;
  AudioMixer mixer(log);
  AddGameClips(mixer, built, log);
  for (const std::string& name : ClipNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(mixer.HasClip(name));
    EXPECT_NEAR(mixer.ClipSeconds(name),
                static_cast<double>(SynthesiseClip(name).size()) / kClipSampleRate, 1e-9);
  }
  // Only the missing and the unreadable clip were made again, and the log says which.
  EXPECT_TRUE(log.Contains("click, jingle_win")) << ::testing::PrintToString(log.lines);
  EXPECT_FALSE(log.Contains("shoot"));
  EXPECT_EQ(ReadWav(built / "hit_ice.wav", kClipSampleRate), SynthesiseClip("hit_ice"));
  EXPECT_TRUE(ReadWav(built / "hit_ice.wav", 22050).empty());
  std::filesystem::remove_all(built);
}

std::vector<unsigned char> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Little(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

TEST(WriteWav, WritesA16BitMonoPcmFileWithItsSamplesLittleEndian) {
  TempFolder folder;
  const Pcm samples{0, 1000, -2, 32767, -32768};
  ASSERT_TRUE(WriteWav(folder / "x.wav", samples, 22050));
  const auto bytes = ReadAll(folder / "x.wav");
  ASSERT_EQ(bytes.size(), 44u + 2 * samples.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(Little(bytes, 4, 4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Little(bytes, 20, 2), 1u);      // PCM
  EXPECT_EQ(Little(bytes, 22, 2), 1u);      // mono
  EXPECT_EQ(Little(bytes, 24, 4), 22050u);  // rate
  EXPECT_EQ(Little(bytes, 28, 4), 44100u);  // bytes a second
  EXPECT_EQ(Little(bytes, 34, 2), 16u);     // bits
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(Little(bytes, 40, 4), 2 * samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(Little(bytes, 44 + 2 * i, 2)), samples[i]) << i;
}

// Reading goes straight into the samples, sized by the header: a header that promises more than
// the file holds is refused rather than trusted.
TEST(ReadWav, ReadsWhatWriteWavWroteAndRefusesAFileCutShort) {
  TempFolder folder;
  const Pcm samples{0, 1000, -2, 32767, -32768, 258};
  ASSERT_TRUE(WriteWav(folder / "x.wav", samples, kClipSampleRate));
  EXPECT_EQ(ReadWav(folder / "x.wav", kClipSampleRate), samples);
  EXPECT_EQ(WavFrames(folder / "x.wav", kClipSampleRate), samples.size()) << "from the header";

  const auto bytes = ReadAll(folder / "x.wav");
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the file kept
  };
  const Case cases[] = {
      {"the last sample cut", bytes.size() - 2},
      {"half a sample cut", bytes.size() - 1},
      {"only the header", 44},
      {"not even the header", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / "cut.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(c.keep));
    EXPECT_TRUE(ReadWav(folder / "cut.wav", kClipSampleRate).empty());
    EXPECT_FALSE(WavFrames(folder / "cut.wav", kClipSampleRate));
  }
}

TEST(WriteWav, ReportsAFolderThatDoesNotExist) {
  TempFolder folder;
  EXPECT_FALSE(WriteWav(folder / "missing" / "x.wav", {0, 1}, kClipSampleRate));
}

// Not a check: writes every clip for a person to listen to, when asked.
TEST(SoundClips, WritesEveryClipForListeningWhenAsked) {
  const char* folder = std::getenv("ROTUNDA_CLIP_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "set ROTUNDA_CLIP_DIR to write the clips";
  std::filesystem::create_directories(folder);
  for (const std::string& name : ClipNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(WriteWav(std::filesystem::path(folder) / (name + ".wav"), SynthesiseClip(name),
                         kClipSampleRate));
  }
}

}  // namespace
}  // namespace rotunda
