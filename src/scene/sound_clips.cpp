// Sections: building blocks (sine table, oscillator, noise, filter, window) · instruments ·
// tunes · effects · jingles · the clip table · WAV
#include "scene/sound_clips.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/mixer_audio.h"
#include "platform/log.h"

namespace rotunda {
namespace {

using Buffer = std::vector<float>;  // full scale is 1.0

constexpr double kRate = kClipSampleRate;
constexpr double kPi = 3.14159265358979323846;

int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
float Midi(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

// --- Building blocks ----------------------------------------------------------------------------

// One sine cycle in 4096 steps, each kept with its slope to the next and read with linear
// interpolation (error under 3e-7): far cheaper than std::sin per sample.
class SineTable {
 public:
  static constexpr int kBits = 12;
  SineTable() {
    for (int i = 0; i < kSize; ++i) {
      const double a = std::sin(2.0 * kPi * i / kSize), b = std::sin(2.0 * kPi * (i + 1) / kSize);
      table_[i] = {static_cast<float>(a), static_cast<float>(b - a)};
    }
  }
  // `phase` is a 32-bit fraction of a cycle.
  float At(std::uint32_t phase) const {
    const Step& s = table_[phase >> (32 - kBits)];
    // Through int32 (the fraction fits): a signed conversion is one instruction.
    const float frac = static_cast<float>(static_cast<std::int32_t>(phase & kFracMask)) *
                       (1.0f / (kFracMask + 1.0f));
    return s.value + s.slope * frac;
  }

 private:
  static constexpr int kSize = 1 << kBits;
  static constexpr std::uint32_t kFracMask = (1u << (32 - kBits)) - 1;
  struct Step {
    float value, slope;
  };
  std::array<Step, kSize> table_{};
};

const SineTable& Sine() {
  static const SineTable table;
  return table;
}

// A sine oscillator with a fixed-point phase; harmonics read the same phase multiplied, so they
// stay locked to the fundamental through a pitch sweep.
class Osc {
 public:
  explicit Osc(float frequency = 0.0f) { SetFrequency(frequency); }
  void SetFrequency(float hz) { step_ = static_cast<std::uint32_t>(hz / kRate * 4294967296.0); }
  float Harmonic(std::uint32_t n) const { return Sine().At(phase_ * n); }
  float Next() {
    const float v = Sine().At(phase_);
    phase_ += step_;
    return v;
  }
  void Advance() { phase_ += step_; }

 private:
  std::uint32_t phase_ = 0;
  std::uint32_t step_ = 0;
};

// White noise in [-1, 1] (xorshift32): the same sequence for the same seed.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * (0.5f + 0.5f * Next()); }

 private:
  std::uint32_t state_;
};

// A state-variable filter (trapezoidal): low-, band- and high-pass from one state, stable at any
// cutoff below half the rate.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  Svf(float cutoffHz, float q) { Set(cutoffHz, q); }
  void Set(float cutoffHz, float q) {
    const double g = std::tan(kPi * std::min(cutoffHz, 20000.0f) / kRate);
    k_ = 1.0f / q;
    a1_ = static_cast<float>(1.0 / (1.0 + g * (g + k_)));
    a2_ = static_cast<float>(g) * a1_;
    a3_ = static_cast<float>(g) * a2_;
  }
  Out Process(float v0) {
    const float v3 = v0 - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    return {v2, v1, v0 - k_ * v1 - v2};
  }

 private:
  float k_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
  float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Raised-cosine attack and release over a note of `length` samples: 0 at both ends, so no note
// starts or stops with a step.
class Window {
 public:
  Window(int length, double attackSeconds, double releaseSeconds)
      : length_(length),
        attack_(std::max(1, std::min(Samples(attackSeconds), length / 2))),
        release_(std::max(1, std::min(Samples(releaseSeconds), length / 2))) {}
  float At(int i) const {
    if (i < attack_) return Ramp(static_cast<float>(i) / attack_);
    const int left = length_ - 1 - i;
    if (left < release_) return Ramp(static_cast<float>(std::max(left, 0)) / release_);
    return 1.0f;
  }
  int attack() const { return attack_; }    // samples
  int release() const { return release_; }  // samples

 private:
  // 0.5 - 0.5 cos(πx), as sin²(πx/2) from the table: a quarter cycle over x in [0, 1].
  static float Ramp(float x) {
    const float s = Sine().At(static_cast<std::uint32_t>(x * 1073741824.0f));
    return s * s;
  }
  int length_, attack_, release_;
};

// A per-sample exponential fall with time constant `tau` seconds.
float DecayFactor(double tau) { return static_cast<float>(std::exp(-1.0 / (tau * kRate))); }

// The part of `out` from `start` for `seconds`, cut at the buffer's end; its length in samples.
int Span(const Buffer& out, int start, double seconds) {
  return std::max(0, std::min(Samples(seconds), static_cast<int>(out.size()) - start));
}

// --- Instruments --------------------------------------------------------------------------------

struct Partial {
  float ratio = 1.0f;  // of the fundamental
  float gain = 1.0f;
  float decayScale = 1.0f;  // multiplies the note's decay time; upper partials die sooner
};

struct PluckDef {
  std::vector<Partial> partials;
  double decay = 0.3;     // seconds, the fundamental's time constant
  double attack = 0.004;  // seconds
  double release = 0.02;  // seconds, at the end of the sounding length
};

constexpr float kHighestPartial = 12000.0f;  // Hz; partials above it are shrill, so left out

// Adds gain · e^(-t/decay) · sin(2π·hz·t) · window over out[start, start + n); decay <= 0 holds
// the level. A partial stops once it has fallen 80 dB, far under everything else sounding. The
// window is applied on its ramps only: this loop is most of the start-up synthesis time.
void AddPartial(Buffer& out, int start, int n, const Window& window, float hz, float gain,
                double decay) {
  if (hz >= kHighestPartial) return;
  int live = n;
  float factor = 1.0f;
  if (decay > 0.0) {
    factor = DecayFactor(decay);
    live = std::min(n, Samples(decay * 9.2));  // e^-9.2 is -80 dB
  }
  float* o = out.data() + start;
  const SineTable& table = Sine();
  const auto step = static_cast<std::uint32_t>(hz / kRate * 4294967296.0);
  std::uint32_t phase = 0;
  float level = gain;
  const int attackEnd = std::min(window.attack(), live);
  const int releaseStart = std::max(attackEnd, std::min(live, n - window.release()));
  int i = 0;
  for (; i < attackEnd; ++i, phase += step, level *= factor)
    o[i] += level * table.At(phase) * window.At(i);
  // Four samples a turn, each with its own level, so the decay is not one chain of dependent
  // multiplies: about a tenth off the whole synthesis.
  const float factor2 = factor * factor, factor4 = factor2 * factor2;
  float l0 = level, l1 = level * factor, l2 = level * factor2, l3 = l1 * factor2;
  for (; i + 4 <= releaseStart; i += 4, phase += 4 * step) {
    o[i] += l0 * table.At(phase);
    o[i + 1] += l1 * table.At(phase + step);
    o[i + 2] += l2 * table.At(phase + 2 * step);
    o[i + 3] += l3 * table.At(phase + 3 * step);
    l0 *= factor4;
    l1 *= factor4;
    l2 *= factor4;
    l3 *= factor4;
  }
  level = l0;
  for (; i < releaseStart; ++i, phase += step, level *= factor) o[i] += level * table.At(phase);
  for (; i < live; ++i, phase += step, level *= factor)
    o[i] += level * table.At(phase) * window.At(i);
}

// A struck or plucked note: partials with their own exponential decays. `release` below 0 is the
// def's.
void Pluck(Buffer& out, double startSeconds, double seconds, float hz, float amp,
           const PluckDef& def, double release = -1.0) {
  const int start = Samples(startSeconds);
  const int n = Span(out, start, seconds);
  if (n <= 0) return;
  const Window window(n, def.attack, release < 0.0 ? def.release : release);
  for (const Partial& p : def.partials)
    AddPartial(out, start, n, window, hz * p.ratio, amp * p.gain, def.decay * p.decayScale);
}

// A held chord tone: two sines 4 cents apart (a slow beating) and a faint octave.
void Pad(Buffer& out, double startSeconds, double seconds, float hz, float amp, double attack,
         double release) {
  const int start = Samples(startSeconds);
  const int n = Span(out, start, seconds);
  if (n <= 0) return;
  const Window window(n, attack, release);
  AddPartial(out, start, n, window, hz * 0.99769f, 0.5f * amp, 0.0);
  AddPartial(out, start, n, window, hz * 1.00231f, 0.5f * amp, 0.0);
  AddPartial(out, start, n, window, hz * 2.0f, 0.12f * amp, 0.0);
}

// A soft bass drum: a sine falling from about 120 Hz to 50 Hz.
void Kick(Buffer& out, double startSeconds, float amp) {
  const int start = Samples(startSeconds);
  const int n = Span(out, start, 0.3);
  const Window window(n, 0.002, 0.02);
  Osc osc;
  float sweep = 1.0f, level = 1.0f;
  const float sweepFactor = DecayFactor(0.03), levelFactor = DecayFactor(0.11);
  for (int i = 0; i < n; ++i) {
    osc.SetFrequency(50.0f + 70.0f * sweep);
    out[start + i] += amp * level * osc.Next() * window.At(i);
    sweep *= sweepFactor;
    level *= levelFactor;
  }
}

// Filtered noise with an exponential fall: hats, shakers, rustles.
void NoiseHit(Buffer& out, double startSeconds, double seconds, float amp, double decay,
              float cutoffHz, float q, bool highPass, std::uint32_t seed) {
  const int start = Samples(startSeconds);
  const int n = Span(out, start, seconds);
  if (n <= 0) return;
  const Window window(n, 0.001, 0.01);
  Noise noise(seed);
  Svf filter(cutoffHz, q);
  float level = 1.0f;
  const float factor = DecayFactor(decay);
  for (int i = 0; i < n; ++i) {
    const Svf::Out f = filter.Process(noise.Next());
    out[start + i] += amp * level * (highPass ? f.high : f.band) * window.At(i);
    level *= factor;
  }
}

// Scales to `peak` (of full scale) and converts; the window of every part already starts and
// ends the clip at zero.
std::vector<std::int16_t> Finish(const Buffer& buffer, float peak) {
  float highest = 0.0f;
  for (float v : buffer) highest = std::max(highest, std::abs(v));
  const float gain = highest > 0.0f ? peak / highest : 0.0f;
  std::vector<std::int16_t> pcm(buffer.size());
  for (std::size_t i = 0; i < buffer.size(); ++i)
    pcm[i] =
        static_cast<std::int16_t>(std::lrint(std::clamp(buffer[i] * gain, -1.0f, 1.0f) * 32767.0f));
  return pcm;
}

// A fade over the whole clip's last `seconds`, for effects whose parts ring past their length.
void FadeOutEnd(Buffer& buffer, double seconds) {
  const int n = std::min(Samples(seconds), static_cast<int>(buffer.size()));
  const int first = static_cast<int>(buffer.size()) - n;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(n - 1 - i) / std::max(n - 1, 1);
    buffer[first + i] *= 0.5f - 0.5f * std::cos(static_cast<float>(kPi) * x);
  }
}

// Peaks leave headroom for the sources that sound together (music, a jingle over it and an
// effect): the mixer clips their sum hard.
constexpr float kMusicPeak = 0.5f;   // music sits under the effects
constexpr float kJinglePeak = 0.7f;  // played at half volume over the music
constexpr float kEffectPeak = 0.6f;

// --- Tunes --------------------------------------------------------------------------------------

// A note on a grid of steps (eighth notes).
struct Note {
  int step = 0;
  int midi = 60;
  float steps = 1.0f;  // how long it sounds, in steps (its ring, for struck notes)
};

// Tempos with a whole number of samples per step, so the loop length is exact. Notes that would
// ring past the loop's end are cut there with a short release: the join is silence to silence,
// and the tune dips only for those last milliseconds before the downbeat that follows.
struct Grid {
  static constexpr double kCutRelease = 0.03;  // seconds

  double stepSeconds;
  int steps;  // in the whole loop

  double Loop() const { return stepSeconds * steps; }
  double At(int step) const { return stepSeconds * step; }
  void Pluck(Buffer& out, int step, double seconds, float hz, float amp,
             const PluckDef& def) const {
    const double left = Loop() - At(step);
    if (seconds <= left) return rotunda::Pluck(out, At(step), seconds, hz, amp, def);
    rotunda::Pluck(out, At(step), left, hz, amp, def, std::min(def.release, kCutRelease));
  }
  void Pad(Buffer& out, int step, double seconds, float hz, float amp, double attack,
           double release) const {
    const double left = Loop() - At(step);
    if (seconds > left) release = std::min(release, kCutRelease);
    rotunda::Pad(out, At(step), std::min(seconds, left), hz, amp, attack, release);
  }
};

const PluckDef& Marimba() {
  static const PluckDef def{
      {{1.0f, 1.0f, 1.0f}, {2.0f, 0.12f, 0.5f}, {4.0f, 0.10f, 0.22f}, {10.0f, 0.025f, 0.08f}},
      0.28,
      0.004,
      0.03};
  return def;
}

const PluckDef& Bass() {
  static const PluckDef def{
      {{1.0f, 1.0f, 1.0f}, {2.0f, 0.35f, 0.6f}, {3.0f, 0.1f, 0.4f}}, 0.3, 0.006, 0.04};
  return def;
}

const PluckDef& Kalimba() {
  static const PluckDef def{
      {{1.0f, 1.0f, 1.0f}, {2.0f, 0.1f, 0.4f}, {5.4f, 0.05f, 0.15f}}, 0.55, 0.006, 0.05};
  return def;
}

const PluckDef& SoftBell() {
  static const PluckDef def{
      {{1.0f, 1.0f, 1.0f}, {2.0f, 0.08f, 0.5f}, {3.0f, 0.04f, 0.3f}}, 0.9, 0.012, 0.08};
  return def;
}

// 140 beats a minute, 8 bars: C G Am F | C G F G, the last bar leading back to C.
std::vector<std::int16_t> GameplayMusic() {
  const Grid grid{60.0 / 140.0 / 2.0, 64};  // 9450 samples a step; 13.71 s in all
  Buffer out(static_cast<std::size_t>(Samples(grid.Loop())), 0.0f);

  const std::array<std::array<int, 3>, 8> chords{{{60, 64, 67},
                                                  {59, 62, 67},
                                                  {57, 60, 64},
                                                  {57, 60, 65},
                                                  {60, 64, 67},
                                                  {59, 62, 67},
                                                  {57, 60, 65},
                                                  {59, 62, 67}}};
  const std::array<int, 8> roots{48, 43, 45, 41, 48, 43, 41, 43};
  const std::vector<Note> melody{
      {0, 76, 3},  {2, 79, 3},  {4, 81, 2},  {5, 79, 2},  {6, 76, 3},    // C
      {8, 74, 4},  {11, 71, 2}, {12, 74, 2}, {14, 79, 3},                // G
      {16, 72, 3}, {18, 76, 3}, {20, 81, 2}, {22, 79, 2}, {23, 76, 2},   // Am
      {24, 77, 3}, {26, 76, 3}, {28, 72, 5},                             // F
      {32, 76, 3}, {34, 79, 3}, {36, 84, 2}, {38, 83, 2}, {39, 79, 2},   // C
      {40, 81, 3}, {42, 79, 3}, {44, 74, 4}, {47, 71, 2},                // G
      {48, 72, 3}, {50, 77, 3}, {52, 81, 2}, {54, 79, 2}, {55, 77, 2},   // F
      {56, 74, 3}, {58, 71, 3}, {60, 67, 2}, {62, 71, 1}, {63, 74, 1}};  // G
  for (const Note& n : melody)
    grid.Pluck(out, n.step, grid.stepSeconds * n.steps + 0.25, Midi(n.midi), 0.32f, Marimba());

  for (int bar = 0; bar < 8; ++bar) {
    const int first = bar * 8;
    // Bass: root, a syncopated root, the fifth, the root again.
    const std::array<std::pair<int, int>, 4> bass{
        {{0, roots[bar]}, {3, roots[bar]}, {4, roots[bar] + 7}, {6, roots[bar]}}};
    for (const auto& [offset, midi] : bass) {
      const int step = first + offset;
      grid.Pluck(out, step, grid.stepSeconds * 1.8, Midi(midi), 0.34f, Bass());
    }
    // Pad: the chord across the bar, overlapping the next one's rise.
    for (int midi : chords[bar])
      grid.Pad(out, first, grid.stepSeconds * 8 + 0.2, Midi(midi), 0.05f, 0.15, 0.3);
    // Drums: soft kick on 1 and 3, a shaker on 2 and 4, hats on the off-beats.
    Kick(out, grid.At(first), 0.42f);
    Kick(out, grid.At(first + 4), 0.36f);
    for (int s : {2, 6})
      NoiseHit(out, grid.At(first + s), 0.12, 0.12f, 0.045, 2400.0f, 0.9f, false, 101 + first + s);
    for (int s : {1, 3, 5, 7})
      NoiseHit(out, grid.At(first + s), 0.06, 0.06f, 0.018, 8000.0f, 0.8f, false, 7 + first + s);
  }
  return Finish(out, kMusicPeak);
}

// 84 beats a minute, 4 bars of gentle arpeggios: Cmaj7 Am7 Fmaj7 G6.
std::vector<std::int16_t> TutorialMusic() {
  const Grid grid{60.0 / 84.0 / 2.0, 32};  // 15750 samples a step; 11.43 s in all
  Buffer out(static_cast<std::size_t>(Samples(grid.Loop())), 0.0f);

  // Per bar: bass root, then five arpeggio tones from low to high.
  const std::array<std::array<int, 6>, 4> bars{{{36, 60, 67, 72, 76, 71},
                                                {33, 57, 64, 69, 72, 67},
                                                {29, 53, 60, 65, 69, 76},
                                                {31, 55, 62, 67, 71, 76}}};
  const std::array<int, 8> pattern{1, 2, 3, 4, 5, 4, 3, 2};  // up and back down
  const std::vector<Note> melody{{0, 79, 4},  {4, 76, 4},  {8, 76, 3},  {11, 74, 1}, {12, 72, 4},
                                 {16, 81, 4}, {20, 79, 2}, {22, 77, 2}, {24, 74, 6}};
  for (int bar = 0; bar < 4; ++bar) {
    const int first = bar * 8;
    const auto& tones = bars[bar];
    grid.Pluck(out, first, grid.stepSeconds * 8, Midi(tones[0] + 12), 0.3f,
               PluckDef{{{1.0f, 1.0f, 1.0f}, {2.0f, 0.15f, 0.6f}}, 1.2, 0.015, 0.12});
    for (int s = 0; s < 8; ++s)
      grid.Pluck(out, first + s, grid.stepSeconds * 3, Midi(tones[pattern[s]]), 0.16f, Kalimba());
    for (int i = 2; i <= 4; ++i)
      grid.Pad(out, first, grid.stepSeconds * 8 + 0.35, Midi(tones[i] - 12), 0.035f, 0.4, 0.45);
  }
  for (const Note& n : melody)
    grid.Pluck(out, n.step, grid.stepSeconds * n.steps + 0.4, Midi(n.midi), 0.2f, SoftBell());
  return Finish(out, kMusicPeak);
}

// --- Effects ------------------------------------------------------------------------------------

// The shot: a quick falling "pew" with a breath of noise.
std::vector<std::int16_t> Shoot() {
  Buffer out(static_cast<std::size_t>(Samples(0.16)), 0.0f);
  const int n = static_cast<int>(out.size());
  const Window window(n, 0.002, 0.03);
  Osc osc;
  float sweep = 1.0f, level = 1.0f;
  const float sweepFactor = DecayFactor(0.035), levelFactor = DecayFactor(0.05);
  for (int i = 0; i < n; ++i) {
    osc.SetFrequency(480.0f + 950.0f * sweep);
    out[i] = level * (osc.Harmonic(1) + 0.22f * osc.Harmonic(2)) * window.At(i);
    osc.Advance();
    sweep *= sweepFactor;
    level *= levelFactor;
  }
  NoiseHit(out, 0.0, 0.08, 0.15f, 0.025, 1800.0f, 0.8f, false, 11);
  return Finish(out, kEffectPeak);
}

// The button click: a short, soft tick of two sines a fifth apart.
std::vector<std::int16_t> Click() {
  Buffer out(static_cast<std::size_t>(Samples(0.06)), 0.0f);
  Pluck(out, 0.0, 0.06, 1760.0f, 1.0f,
        PluckDef{{{1.0f, 1.0f, 1.0f}, {1.5f, 0.4f, 0.7f}}, 0.014, 0.002, 0.012});
  return Finish(out, kEffectPeak);
}

// Fire: a dull roar, a low thump and sparse crackles that thin out.
std::vector<std::int16_t> HitFire() {
  Buffer out(static_cast<std::size_t>(Samples(0.55)), 0.0f);
  NoiseHit(out, 0.0, 0.55, 0.5f, 0.13, 1100.0f, 0.7f, false, 23);
  Pluck(out, 0.0, 0.3, 95.0f, 0.5f, PluckDef{{{1.0f, 1.0f, 1.0f}}, 0.07, 0.004, 0.03});
  Noise dice(97);
  for (int i = 0; i < 30; ++i) {
    const float u = dice.Uniform(0.0f, 1.0f);
    const double at = 0.005 + 0.43 * u * u;  // denser early
    const float amp = dice.Uniform(0.25f, 1.0f) * std::exp(-static_cast<float>(at) / 0.25f);
    NoiseHit(out, at, 0.006, 1.4f * amp, 0.0012, 4000.0f, 0.5f, false, 300 + i);
  }
  FadeOutEnd(out, 0.04);
  return Finish(out, kEffectPeak);
}

// Glass bar partials (1, 2.76, 5.40, 8.93), each dying faster than the one below.
void Chime(Buffer& out, double at, float hz, float amp) {
  Pluck(
      out, at, 0.95 - at, hz, amp,
      PluckDef{
          {{1.0f, 1.0f, 1.0f}, {2.76f, 0.5f, 0.55f}, {5.40f, 0.25f, 0.27f}, {8.93f, 0.12f, 0.13f}},
          0.45,
          0.0015,
          0.06});
}

// Ice: a glassy chime of E6 and B6 struck one after the other, and a faint tink.
std::vector<std::int16_t> HitIce() {
  Buffer out(static_cast<std::size_t>(Samples(0.95)), 0.0f);
  Chime(out, 0.0, 1318.5f, 0.6f);
  Chime(out, 0.045, 1975.5f, 0.35f);
  NoiseHit(out, 0.0, 0.02, 0.15f, 0.003, 6000.0f, 0.7f, true, 41);
  return Finish(out, kEffectPeak);
}

// Grass: a soft low thump under a short rustle of leaves.
std::vector<std::int16_t> HitGrass() {
  Buffer out(static_cast<std::size_t>(Samples(0.38)), 0.0f);
  const int n = static_cast<int>(out.size());
  const Window window(n, 0.003, 0.05);
  Osc osc;
  float sweep = 1.0f, level = 1.0f;
  const float sweepFactor = DecayFactor(0.025), levelFactor = DecayFactor(0.08);
  for (int i = 0; i < n; ++i) {
    osc.SetFrequency(75.0f + 90.0f * sweep);
    out[i] = 0.8f * level * osc.Next() * window.At(i);
    sweep *= sweepFactor;
    level *= levelFactor;
  }
  // The rustle: band-passed noise whose loudness wanders, like leaves brushing.
  Noise noise(53), wander(59);
  Svf band(2800.0f, 0.8f), smooth(30.0f, 0.7f);
  const Window rustleWindow(n, 0.01, 0.08);
  float rustle = 1.0f;
  const float rustleFactor = DecayFactor(0.09);
  for (int i = 0; i < n; ++i) {
    const float gate = 0.6f + 6.0f * smooth.Process(wander.Next()).low;
    out[i] += 0.3f * rustle * std::clamp(gate, 0.0f, 1.2f) * band.Process(noise.Next()).band *
              rustleWindow.At(i);
    rustle *= rustleFactor;
  }
  Svf soften(4500.0f, 0.7f);
  for (float& v : out) v = soften.Process(v).low;
  return Finish(out, kEffectPeak);
}

// Electric: a buzzing, wobbling square-ish tone diving down, with sparks.
std::vector<std::int16_t> HitElectric() {
  Buffer out(static_cast<std::size_t>(Samples(0.38)), 0.0f);
  const int n = static_cast<int>(out.size());
  const Window window(n, 0.003, 0.05);
  Osc tone, wobble(38.0f), buzz(60.0f);
  float sweep = 1.0f, level = 1.0f;
  const float sweepFactor = DecayFactor(0.07), levelFactor = DecayFactor(0.12);
  for (int i = 0; i < n; ++i) {
    tone.SetFrequency((190.0f + 700.0f * sweep) * (1.0f + 0.08f * wobble.Next()));
    const float square = tone.Harmonic(1) + tone.Harmonic(3) / 3.0f + tone.Harmonic(5) / 5.0f +
                         tone.Harmonic(7) / 7.0f;
    tone.Advance();
    out[i] = 0.45f * level * square * (0.7f + 0.3f * buzz.Next()) * window.At(i);
    sweep *= sweepFactor;
    level *= levelFactor;
  }
  Noise dice(71);
  for (int i = 0; i < 14; ++i) {
    const double at = 0.004 + 0.3 * dice.Uniform(0.0f, 1.0f);
    NoiseHit(out, at, 0.012, dice.Uniform(0.2f, 0.5f), 0.003, 3500.0f, 0.8f, false, 700 + i);
  }
  Svf soften(6500.0f, 0.7f);
  for (float& v : out) v = soften.Process(v).low;
  return Finish(out, kEffectPeak);
}

// One stone striking another: short inharmonic modes, a click of band noise and a thud.
void Knock(Buffer& out, double at, float pitch, float amp, std::uint32_t seed) {
  Pluck(out, at, 0.2, 310.0f * pitch, amp,
        PluckDef{
            {{1.0f, 0.6f, 1.0f}, {2.81f, 0.5f, 0.6f}, {5.32f, 0.35f, 0.4f}, {9.35f, 0.2f, 0.24f}},
            0.05,
            0.001,
            0.02});
  NoiseHit(out, at, 0.06, 0.5f * amp, 0.015, 1200.0f * pitch, 1.5f, false, seed);
  Pluck(out, at, 0.2, 95.0f, 0.5f * amp, PluckDef{{{1.0f, 1.0f, 1.0f}}, 0.06, 0.002, 0.03});
}

// Rock: a stony knock and two smaller ones as the rubble settles.
std::vector<std::int16_t> HitRock() {
  Buffer out(static_cast<std::size_t>(Samples(0.32)), 0.0f);
  Knock(out, 0.0, 1.0f, 1.0f, 83);
  Knock(out, 0.085, 1.18f, 0.45f, 89);
  Knock(out, 0.14, 0.92f, 0.25f, 97);
  FadeOutEnd(out, 0.03);
  return Finish(out, kEffectPeak);
}

// --- Jingles ------------------------------------------------------------------------------------

// Win: a rising C major arpeggio landing on a ringing C with the chord beneath.
std::vector<std::int16_t> JingleWin() {
  Buffer out(static_cast<std::size_t>(Samples(1.7)), 0.0f);
  const std::array<int, 4> run{72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) {
    const double at = 0.1 * i;
    Pluck(out, at, 1.7 - at, Midi(run[i]), i == 3 ? 0.5f : 0.38f,
          PluckDef{Marimba().partials, i == 3 ? 0.6 : 0.25, 0.004, 0.3});
  }
  for (int midi : {60, 64, 67, 72}) Pad(out, 0.3, 1.4, Midi(midi), 0.08f, 0.05, 0.6);
  Chime(out, 0.3, Midi(100), 0.05f);  // a sparkle two octaves over the top note
  FadeOutEnd(out, 0.05);
  return Finish(out, kJinglePeak);
}

// Lose: a soft, muted "wah wah wah waah" down by semitones, the last note wavering.
std::vector<std::int16_t> JingleLose() {
  Buffer out(static_cast<std::size_t>(Samples(1.8)), 0.0f);
  struct Step {
    double at, seconds;
    int midi;
  };
  const std::array<Step, 4> steps{
      {{0.0, 0.3, 67}, {0.32, 0.3, 66}, {0.64, 0.3, 65}, {0.96, 0.84, 64}}};
  for (const Step& s : steps) {
    const int start = Samples(s.at);
    const int n = Span(out, start, s.seconds);
    const Window window(n, 0.015, 0.08);
    Osc tone, vibrato(5.5f);
    const bool last = s.midi == 64;
    float level = 1.0f;
    const float factor = DecayFactor(1.0);
    for (int i = 0; i < n; ++i) {
      const float bend = last ? 1.0f + 0.006f * vibrato.Next() : 1.0f;
      tone.SetFrequency(Midi(s.midi) * bend);
      const float v = tone.Harmonic(1) + 0.35f * tone.Harmonic(2) + 0.15f * tone.Harmonic(3) +
                      0.06f * tone.Harmonic(4);
      tone.Advance();
      out[start + i] += 0.5f * level * v * window.At(i);
      level *= factor;
    }
  }
  Svf mute(2200.0f, 0.7f);
  for (float& v : out) v = mute.Process(v).low;
  FadeOutEnd(out, 0.02);
  return Finish(out, kJinglePeak * 0.8f);  // held tones sound louder than struck ones
}

// --- The clip table -----------------------------------------------------------------------------

struct ClipMaker {
  const char* name;
  std::vector<std::int16_t> (*make)();
};

constexpr std::array<ClipMaker, 11> kClips{{{"shoot", Shoot},
                                            {"click", Click},
                                            {"hit_fire", HitFire},
                                            {"hit_ice", HitIce},
                                            {"hit_grass", HitGrass},
                                            {"hit_electric", HitElectric},
                                            {"hit_rock", HitRock},
                                            {"music_gameplay", GameplayMusic},
                                            {"music_tutorial", TutorialMusic},
                                            {"jingle_win", JingleWin},
                                            {"jingle_lose", JingleLose}}};

// --- WAV ----------------------------------------------------------------------------------------

void PutLittleEndian(std::ofstream& file, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<std::string> ClipNames() {
  std::vector<std::string> names;
  for (const ClipMaker& clip : kClips) names.emplace_back(clip.name);
  return names;
}

std::vector<std::int16_t> SynthesiseClip(std::string_view name) {
  for (const ClipMaker& clip : kClips)
    if (name == clip.name) return clip.make();
  std::string known;
  for (const ClipMaker& clip : kClips) known += std::string(known.empty() ? "" : ", ") + clip.name;
  throw std::invalid_argument("sound clip '" + std::string(name) +
                              "' is unknown; expected one of " + known);
}

// A clip the build wrote is handed over by its length only, and read when the sound device opens
// (never, without one): the first frame waits for none of the 2.8 MB. Any other clip is made now,
// each on a thread of its own: the two tunes take most of the time, so start-up waits for about the
// longer tune rather than for all of them. Where no thread can start (a browser page), they are
// made one after the other on this thread. The mixer is given them on this thread.
void AddGameClips(AudioMixer& mixer, const std::filesystem::path& builtClips, Log& log) {
  std::vector<std::vector<std::int16_t>> clips(kClips.size());
  std::vector<std::filesystem::path> files(kClips.size());
  std::vector<std::optional<std::size_t>> built(kClips.size());
  std::vector<std::thread> makers;
  std::string missing;
  for (std::size_t i = 0; i < kClips.size(); ++i) {
    files[i] = builtClips / (std::string(kClips[i].name) + ".wav");
    built[i] = WavFrames(files[i], kClipSampleRate);
    if (built[i]) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(kClips[i].name);
    auto make = [&clips, i] { clips[i] = kClips[i].make(); };
    try {
      makers.emplace_back(make);
    } catch (const std::system_error&) {
      make();
    }
  }
  for (std::thread& maker : makers) maker.join();
  // A build without the folder (the browser's, for a smaller download) makes them all on purpose.
  std::error_code error;
  if (!std::filesystem::is_directory(builtClips, error)) {
    log.Info("sound clips: synthesised, as this build bundles none (no " + builtClips.string() +
             ")");
  } else if (!missing.empty()) {
    log.Warning("sound clips not found in " + builtClips.string() + " (" + missing +
                "); synthesising them now. The build writes them with rotunda-clips.");
  }
  for (std::size_t i = 0; i < kClips.size(); ++i) {
    const ClipMaker& clip = kClips[i];
    if (!built[i]) {
      mixer.AddClip(clip.name, std::move(clips[i]), kClipSampleRate);
      continue;
    }
    // A file gone or spoilt by the time the device opens is made instead: the same clip.
    mixer.AddClip(clip.name, *built[i], kClipSampleRate, [file = files[i], &clip] {
      std::vector<std::int16_t> samples = ReadWav(file, kClipSampleRate);
      return samples.empty() ? clip.make() : samples;
    });
  }
}

namespace {

// The data chunk's size in bytes when `in` holds a whole file WriteWav wrote at `sampleRate`; `in`
// is left at the first sample.
std::optional<std::uint32_t> WavDataBytes(std::ifstream& in, const std::filesystem::path& file,
                                          int sampleRate) {
  if (!in) return std::nullopt;
  unsigned char header[44];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  auto word = [&](int at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | header[at + i];
    return v;
  };
  const bool ours = std::memcmp(header, "RIFF", 4) == 0 &&
                    std::memcmp(header + 8, "WAVEfmt ", 8) == 0 && word(16, 4) == 16 &&
                    word(20, 2) == 1 && word(22, 2) == 1 &&
                    word(24, 4) == static_cast<std::uint32_t>(sampleRate) && word(34, 2) == 16 &&
                    std::memcmp(header + 36, "data", 4) == 0;
  if (!ours) return std::nullopt;
  const std::uint32_t dataBytes = word(40, 4);
  std::error_code error;
  const std::uintmax_t fileBytes = std::filesystem::file_size(file, error);
  if (error || dataBytes > fileBytes - sizeof header) return std::nullopt;  // cut short, or bad
  return dataBytes;
}

}  // namespace

std::vector<std::int16_t> ReadWav(const std::filesystem::path& file, int sampleRate) {
  std::ifstream in(file, std::ios::binary);
  const std::optional<std::uint32_t> dataBytes = WavDataBytes(in, file, sampleRate);
  if (!dataBytes) return {};
  // One read of the whole data chunk straight into the samples, no second copy of the bytes; the
  // file is little-endian, so only a big-endian machine swaps them after.
  std::vector<std::int16_t> samples(*dataBytes / 2);
  if (!in.read(reinterpret_cast<char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t))))
    return {};
  if constexpr (std::endian::native == std::endian::big)
    for (std::int16_t& s : samples)
      s = static_cast<std::int16_t>(static_cast<std::uint16_t>(s) >> 8 |
                                    static_cast<std::uint16_t>(s) << 8);
  return samples;
}

std::optional<std::size_t> WavFrames(const std::filesystem::path& file, int sampleRate) {
  std::ifstream in(file, std::ios::binary);
  const std::optional<std::uint32_t> dataBytes = WavDataBytes(in, file, sampleRate);
  if (!dataBytes) return std::nullopt;
  return *dataBytes / 2;
}

bool WriteWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples,
              int sampleRate) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  PutLittleEndian(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLittleEndian(out, 16, 4);                                          // fmt chunk size
  PutLittleEndian(out, 1, 2);                                           // PCM
  PutLittleEndian(out, 1, 2);                                           // mono
  PutLittleEndian(out, static_cast<std::uint32_t>(sampleRate), 4);      // frames a second
  PutLittleEndian(out, static_cast<std::uint32_t>(sampleRate) * 2, 4);  // bytes a second
  PutLittleEndian(out, 2, 2);                                           // bytes a frame
  PutLittleEndian(out, 16, 2);                                          // bits a sample
  out.write("data", 4);
  PutLittleEndian(out, dataBytes, 4);
  for (std::int16_t s : samples) PutLittleEndian(out, static_cast<std::uint16_t>(s), 2);
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace rotunda
