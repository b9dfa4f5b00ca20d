// The few widget builders the SDK stand-ins' overlays share (the test ads, the test store, the
// rate-us dialog). They stay below the scene assembly's builders on purpose: the stand-ins sit
// under src/scene in the layers and must not reach up to it.
#pragma once

#include <string>
#include <utility>

#include "platform/color.h"
#include "platform/vector.h"
#include "runtime/scene.h"
#include "runtime/ui.h"

namespace rotunda::overlay {

// A widget of `size` pixels centred on `anchor` of its parent plus `position`.
inline SceneObject* MakeWidget(Scene& scene, SceneObject* parent, const std::string& name,
                               Vec2 anchor, Vec2 position, Vec2 size) {
  SceneObject* o = scene.CreateObject(name, parent);
  auto* rect = o->AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = anchor;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return o;
}

inline Image* AddRect(SceneObject* o, Color color) {
  auto* image = o->AddComponent<Image>();
  image->color = color;
  return image;
}

inline Text* AddLabel(SceneObject* o, std::string text, float size, Color color,
                      TextAlignment alignment = TextAlignment::Center) {
  auto* label = o->AddComponent<Text>();
  label->text = std::move(text);
  label->fontSize = size;
  label->color = color;
  label->bold = true;
  label->alignment = alignment;
  return label;
}

}  // namespace rotunda::overlay
