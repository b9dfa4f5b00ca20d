/*
 * Builds canvas widgets in layers: a new scene object under its parent gets its rectangle from
 * Place or Stretch, then its picture, text or button, and the caller receives a pointer for
 * further changes. Nothing is kept between calls. Clip and State return plain values instead.
 */
#include "scene/ui_builders.h"

namespace rotunda {

// Both anchors sit on one point, so the widget keeps this size whatever its parent's size.
RectTransform* Place(SceneObject* o, Vec2 anchor, Vec2 position, Vec2 size) {
  auto* rect = o->AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = anchor;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return rect;
}

RectTransform* Stretch(SceneObject* o) {
  auto* rect = o->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  // With the anchors on opposite corners the size is a difference from the parent's, so zero is an
  // exact fit.
  rect->sizeDelta = {0, 0};
  return rect;
}

Image* AddImage(SceneObject* o, std::string sprite, Color color) {
  auto* image = o->AddComponent<Image>();
  image->sprite = std::move(sprite);
  image->color = color;
  return image;
}

Text* AddText(Scene& scene, SceneObject* parent, const char* name, std::string text, Vec2 anchor,
              Vec2 position, float size, Color color, float width) {
  SceneObject* o = scene.CreateObject(name, parent);
  Place(o, anchor, position, {width, size * 1.5f});
  auto* t = o->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = color;
  t->bold = true;
  return t;
}

// One line gives 1.5 times the font size, the height AddText already sets; two lines at size 40
// give 40 * 2.7 = 108. Set the font size first, as the box does not follow later changes.
Text* AllowLines(Text* text, int lines) {
  text->GetComponent<RectTransform>()->sizeDelta.y = text->fontSize * (1.2f * lines + 0.3f);
  return text;
}

// The label's font follows the height and its box the width: 400 by 120 gives size 43.2 and a box
// 320 wide, 40 clear at each end.
Button* AddButton(Scene& scene, SceneObject* parent, const char* name, const std::string& label,
                  const char* picture, Vec2 anchor, Vec2 position, Vec2 size) {
  SceneObject* o = scene.CreateObject(name, parent);
  Place(o, anchor, position, size);
  AddImage(o, picture);
  // The label keeps clear of the pill's rounded ends.
  AddText(scene, o, "Label", label, {0.5f, 0.5f}, {0, 0}, size.y * 0.36f, kDarkInk, size.x * 0.8f);
  return o->AddComponent<Button>();
}

Button* AddIcon(Scene& scene, SceneObject* parent, const char* name, const char* picture,
                Vec2 anchor, Vec2 position) {
  SceneObject* o = scene.CreateObject(name, parent);
  Place(o, anchor, position, {112, 112});
  AddImage(o, picture);
  return o->AddComponent<Button>();
}

SceneObject* AddBackdrop(Scene& scene, SceneObject* parent, const char* name, float opacity) {
  SceneObject* o = scene.CreateObject(name, parent);
  Stretch(o);
  AddImage(o, "", Color{0, 0, 0, opacity})->raycastTarget = true;
  return o;
}

SceneObject* AddPanel(Scene& scene, SceneObject* parent, const char* name, Vec2 size) {
  SceneObject* o = scene.CreateObject(name, parent);
  Place(o, {0.5f, 0.5f}, {0, 0}, size);
  AddImage(o, "panel")->raycastTarget = true;
  return o;
}

Overlay* MakeOverlay(SceneObject* o, float dim) {
  auto* overlay = o->AddComponent<Overlay>();
  overlay->dim = dim;
  return overlay;
}

void AddTracker(SceneObject* o, std::string event, std::vector<TrackedParameter> parameters) {
  auto* tracker = o->AddComponent<SdkEventTracker>();
  tracker->eventName = std::move(event);
  tracker->parameters = std::move(parameters);
}

// The tracks are taken by value and moved on, so a temporary list is not copied.
AnimationClip Clip(float length, bool loop, std::vector<AnimationTrack> tracks) {
  AnimationClip clip;
  clip.length = length;
  clip.loop = loop;
  clip.tracks = std::move(tracks);
  return clip;
}

AnimatorState State(std::string name, AnimationClip clip, std::string next) {
  AnimatorState state;
  state.name = std::move(name);
  state.clip = std::move(clip);
  state.next = std::move(next);
  return state;
}

}  // namespace rotunda
