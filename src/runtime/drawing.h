// World drawing: the camera, sprite renderers and the wall drawn along a closed spline.
// Pictures are named; the engine makes each from its PictureDef the first time it is drawn.
#pragma once

#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/vector.h"
#include "runtime/scene.h"

namespace rotunda {

// The orthographic camera on the main camera's object. The camera shake sets `shakeOffset`.
class Camera : public Component {
 public:
  float orthographicSize = 8.0f;  // half the view's height, world units (1280 px: 80 px a unit)
  float distanceToWorld = 10.0f;  // canvases nearer than this draw over the world
  Color backgroundColor = Color::Hex(0x1b1f2e);
  Vec3 shakeOffset;            // world units, added to the object's position
  float shakeRotation = 0.0f;  // degrees
};

class SpriteRenderer : public Component {
 public:
  std::string sprite;     // a picture's name; empty draws nothing
  Color color;            // multiplies the picture
  Vec2 size{1.0f, 1.0f};  // world units before the object's scale
  int sortingOrder = 0;   // higher draws later (over)
};

// A thick closed band along `points` (local), each segment drawn with the texture that its first
// point's sprite index picks from `sprites`.
class SplineSprite : public Component {
 public:
  struct Point {
    Vec2 position;
    int spriteIndex = 0;
  };
  std::vector<Point> points;
  std::vector<std::string> sprites;  // picture names, the textures
  float thickness = 0.5f;            // world units, centred on the outline
  Color color;
  int sortingOrder = 0;
};

}  // namespace rotunda
