// The animation system and the Animator's operations. The order of one update is written in
// animation_system.h.
#include "runtime/animation_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/log.h"

namespace rotunda {

namespace {

// The time a pose's state holds after the update that showed it, even a zero-time update: it marks
// the pose as shown (normalized time 1) so its end is reached only once.
constexpr float kPoseShown = std::numeric_limits<float>::min();

bool ValidState(const Animator& a) {
  return a.stateIndex_ >= 0 && a.stateIndex_ < static_cast<int>(a.states.size());
}

int StateIndex(const Animator& a, std::string_view name) {
  for (std::size_t i = 0; i < a.states.size(); ++i)
    if (a.states[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string StateNames(const Animator& a) {
  std::string names;
  for (const auto& s : a.states) {
    if (!names.empty()) names += ", ";
    names += '\'' + s.name + '\'';
  }
  return names.empty() ? "none" : names;
}

void LogError(const Animator& a, const std::string& line) {
  if (!a.gameObject()) return;
  if (Log* log = a.services().log) log->Error(line);
}

std::string Owner(const Animator& a) {
  return "animator on '" + (a.gameObject() ? a.gameObject()->name() : std::string("?")) + "'";
}

// Moves to a state at its start; an unknown name logs the fix and keeps the current state. `why`
// makes the log's words only when they are needed.
template <class Why>
void EnterState(Animator& a, std::string_view name, const Why& why) {
  const int index = StateIndex(a, name);
  if (index < 0) {
    LogError(a, Owner(a) + ": " + why() + " names state '" + std::string(name) +
                    "', which it does not have (its states: " + StateNames(a) +
                    "); use one of those names or add the state");
    return;
  }
  a.stateIndex_ = index;
  a.stateTime_ = 0.0f;
}

float Smoothstep(float u) { return u * u * (3.0f - 2.0f * u); }

// The track's value at `time`: the first value before the first key, the last after the last, and
// eased in and out between neighbouring keys.
float Sample(const std::vector<Keyframe>& keys, float time) {
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                      [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& k0 = *(after - 1);
  const Keyframe& k1 = *after;  // k0.time <= time < k1.time, so the span is not zero
  return k0.value + (k1.value - k0.value) * Smoothstep((time - k0.time) / (k1.time - k0.time));
}

// Where in the clip a state's time falls: a looping clip wraps, a holding one stops at its end.
float ClipTime(const AnimationClip& clip, float stateTime) {
  if (clip.length <= 0.0f) return 0.0f;
  if (clip.loop) return std::fmod(stateTime, clip.length);
  return std::min(stateTime, clip.length);
}

// How many times the clip's end lies in (before, after]; a pose's end is its first update.
std::int64_t EndsCrossed(const AnimationClip& clip, float before, float after) {
  if (clip.length <= 0.0f) return before == 0.0f ? 1 : 0;
  if (!clip.loop) return before < clip.length && after >= clip.length ? 1 : 0;
  return static_cast<std::int64_t>(std::floor(after / clip.length)) -
         static_cast<std::int64_t>(std::floor(before / clip.length));
}

// Consumes the trigger of the first transition that applies; triggers no transition uses stay set.
// Called only while a trigger is set: every transition needs one.
void TakeTransition(Animator& a) {
  const std::string& current = a.states[a.stateIndex_].name;
  for (const auto& t : a.transitions) {
    if (!t.from.empty() && t.from != current) continue;
    if (!a.IsTriggerSet(t.trigger)) continue;
    a.ResetTrigger(t.trigger);
    EnterState(a, t.to, [&t] { return "the transition on trigger '" + t.trigger + "'"; });
    return;
  }
}

// The clip's event once per end crossed (ends > 0), then `next` after a non-looping clip. The event
// may switch the animator off or move it itself; either ends its update here.
void ReachEnds(Animator& a, std::int64_t ends, float after) {
  const int index = a.stateIndex_;
  for (std::int64_t i = 0; i < ends; ++i) {
    // A copy: the call may change the animator's states and with them this function.
    if (auto onEnd = a.states[index].clip.onEnd) onEnd();
    if (!a.isActiveAndEnabled() || a.stateIndex_ != index || a.stateTime_ != after) return;
  }
  const AnimatorState& state = a.states[index];
  if (!state.clip.loop && !state.next.empty()) {
    EnterState(a, state.next, [&state] { return "the next of state '" + state.name + "'"; });
  }
}

}  // namespace

// --- Animator ----------------------------------------------------------------------------------

void Animator::SetTrigger(std::string_view name) {
  if (!IsTriggerSet(name)) triggers_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
  std::erase_if(triggers_, [name](const std::string& t) { return t == name; });
}

bool Animator::IsTriggerSet(std::string_view name) const {
  return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::Play(std::string_view state) {
  EnterState(*this, state, [] { return std::string("Play"); });
}

const std::string& Animator::currentState() const {
  static const std::string kNone;
  return ValidState(*this) ? states[stateIndex_].name : kNone;
}

float Animator::normalizedTime() const {
  if (!ValidState(*this)) return 0.0f;
  const float length = states[stateIndex_].clip.length;
  if (length <= 0.0f) return stateTime_ > 0.0f ? 1.0f : 0.0f;
  return stateTime_ / length;
}

void Animator::OnEnable() {
  // Switched on again: the entry state from its start, nothing pending from before.
  stateIndex_ = 0;
  stateTime_ = 0.0f;
  triggers_.clear();
}

// --- AnimationSystem ---------------------------------------------------------------------------

AnimationSystem::AnimationSystem(Scene& scene) : scene_(scene) {}

void AnimationSystem::Update(float frameSeconds) {
  // A stable list: clip events may switch animators on or off while it is walked. What is active
  // changes only with the scene's activity version (which counts structure changes too), so most
  // frames keep the last list.
  const std::uint64_t activity = scene_.activityVersion();
  if (!frameListVersion_ || *frameListVersion_ != activity) {
    RefreshTargets();
    frameList_.clear();
    for (const Target& t : targets_)
      if (t.animator->isActiveAndEnabled()) frameList_.push_back(t);
    frameListVersion_ = activity;
  }
  for (const Target& t : frameList_)
    if (t.animator->isActiveAndEnabled()) Advance(t, frameSeconds);
}

void AnimationSystem::RefreshTargets() {
  if (cached_ && cachedVersion_ == scene_.structureVersion()) return;
  targets_.clear();
  for (Animator* a : scene_.FindObjectsOfType<Animator>(/*includeInactive=*/true)) {
    const SceneObject& o = *a->gameObject();
    targets_.push_back({a, o.GetComponent<SpriteRenderer>(), o.GetComponent<Image>(),
                        o.GetComponent<Text>(), o.GetComponent<WorldText>()});
  }
  cached_ = true;
  cachedVersion_ = scene_.structureVersion();
}

void AnimationSystem::Advance(const Target& target, float frameSeconds) {
  Animator& a = *target.animator;
  if (!ValidState(a)) return;

  // 1. Triggers set since the last update act now. Most updates have none, and so no transition.
  if (!a.triggers_.empty()) TakeTransition(a);

  // 2. Advance the state's time.
  const AnimatorState& playing = a.states[a.stateIndex_];
  const AnimationClip& clip = playing.clip;
  const float before = a.stateTime_;
  float after = before + frameSeconds * std::max(playing.speed, 0.0f);
  if (clip.length <= 0.0f) after = std::max(after, kPoseShown);
  a.stateTime_ = after;

  // 3. Apply the pose at that time.
  SceneObject& object = *a.gameObject();
  const float at = ClipTime(clip, after);
  for (const AnimationTrack& track : clip.tracks) {
    if (track.keys.empty()) continue;
    const float v = Sample(track.keys, at);
    switch (track.property) {
      case AnimatedProperty::PositionX: {
        Vec3 p = object.localPosition();
        p.x = v;
        object.SetLocalPosition(p);
        break;
      }
      case AnimatedProperty::PositionY: {
        Vec3 p = object.localPosition();
        p.y = v;
        object.SetLocalPosition(p);
        break;
      }
      case AnimatedProperty::Rotation:
        object.SetLocalRotation(v);
        break;
      case AnimatedProperty::Scale:
        object.SetLocalScale({v, v, object.localScale().z});
        break;
      case AnimatedProperty::Alpha:
        if (target.sprite) target.sprite->color.a = v;
        if (target.image) target.image->color.a = v;
        if (target.text) target.text->color.a = v;
        if (target.worldText) target.worldText->color.a = v;
        break;
    }
  }

  // 4. The clip's event once per end crossed, then `next` after a non-looping clip.
  const std::int64_t ends = EndsCrossed(clip, before, after);
  if (ends > 0) ReachEnds(a, ends, after);
}

}  // namespace rotunda
