// The game's sounds, made by our own synthesiser at start-up (oscillators, envelopes, noise and
// simple filters; standard library only): 16-bit mono PCM at 44100 Hz, deterministic.
//
// [x] the shot, the click, five hit kinds (fire crackle, glassy ice chime, soft leafy grass
//     thump, electric zap, stony rock knock), two looping tunes, the win and lose jingles
// [x] every clip starts and ends at silence (attack and release envelopes) and peaks under 0.9
// [x] the tunes loop seamlessly: every note ends inside the loop, so the join is silence to silence
// [x] writing a clip as a WAV file (rotunda-clips does it at build time) and reading it back
// [ ] other sound files, [ ] stereo, [ ] rates other than 44100 Hz
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotunda {

class AudioMixer;

inline constexpr int kClipSampleRate = 44100;  // Hz, every clip

// Every clip's name, in a fixed order: "shoot", "click", "hit_fire", "hit_ice", "hit_grass",
// "hit_electric", "hit_rock", "music_gameplay", "music_tutorial", "jingle_win", "jingle_lose".
std::vector<std::string> ClipNames();

// The clip's samples, the same on every call. Throws std::invalid_argument for a name that is not
// one of ClipNames(), naming the known ones.
std::vector<std::int16_t> SynthesiseClip(std::string_view name);

class Log;

// Hands every clip to the mixer under its name (2.8 MB of samples): from `builtClips`, where the
// build wrote them (read when the device opens), or, for any not found there, synthesised now (in
// parallel where threads can start), with a log line saying so (a warning when the folder is there
// but lacks some).
void AddGameClips(AudioMixer& mixer, const std::filesystem::path& builtClips, Log& log);

// A 16-bit mono PCM WAV file; false when the file cannot be written.
bool WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples,
              int sampleRate);
// Reads a file WriteWav wrote at `sampleRate`; empty when it is missing or of another kind.
std::vector<std::int16_t> ReadWav(const std::filesystem::path& file, int sampleRate);
// How many samples ReadWav would give, from the header alone; nothing where it would give none.
std::optional<std::size_t> WavFrames(const std::filesystem::path& file, int sampleRate);

}  // namespace rotunda
