// Small builders for the scene assembly: widgets placed on the canvas, animation clips and the
// engine's event trackers.
#pragma once

#include <string>
#include <vector>

#include "runtime/animation.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "sdk/sdk_event_tracker.h"

namespace rotunda {

inline const Color kInk = Color::Hex(0xf4f1e8);
inline const Color kSoftInk = Color::Hex(0xb9c3e0);
inline const Color kDarkInk = Color::Hex(0x141824);

// A widget of `size` pixels with its pivot at `anchor` of its parent plus `position`.
RectTransform* Place(SceneObject* o, Vec2 anchor, Vec2 position, Vec2 size);
// A widget that fills its parent.
RectTransform* Stretch(SceneObject* o);
Image* AddImage(SceneObject* o, std::string sprite, Color color = {});
Text* AddText(Scene& scene, SceneObject* parent, const char* name, std::string text, Vec2 anchor,
              Vec2 position, float size, Color color = kInk, float width = 640);
// Makes the text's box tall enough for `lines` lines of its size (texts that wrap, or that hold
// a line break).
Text* AllowLines(Text* text, int lines);
// A pill-shaped button with a label as its first child.
Button* AddButton(Scene& scene, SceneObject* parent, const char* name, const std::string& label,
                  const char* picture, Vec2 anchor, Vec2 position, Vec2 size = {400, 120});
Button* AddIcon(Scene& scene, SceneObject* parent, const char* name, const char* picture,
                Vec2 anchor, Vec2 position);
// A dark layer that covers the screen and takes the presses meant for what lies under it.
SceneObject* AddBackdrop(Scene& scene, SceneObject* parent, const char* name, float opacity);
SceneObject* AddPanel(Scene& scene, SceneObject* parent, const char* name, Vec2 size);
// Makes `o` a panel that, whenever it opens, covers everything else and dims it by `dim` (0 when
// its own backdrop does); see Overlay.
Overlay* MakeOverlay(SceneObject* o, float dim = 0.6f);

// The engine's event tracker on `o`, sending `event` with the named figures read when it fires.
void AddTracker(SceneObject* o, std::string event, std::vector<TrackedParameter> parameters);

AnimationClip Clip(float length, bool loop, std::vector<AnimationTrack> tracks);
AnimatorState State(std::string name, AnimationClip clip, std::string next = "");

}  // namespace rotunda
