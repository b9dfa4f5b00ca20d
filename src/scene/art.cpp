/*
 * Registers painter functions by name and pixel size; a picture's pixels are made only when its
 * function is called with a Painter. Each function is stateless and takes its dimensions from the
 * Painter, so most shapes scale with the registered size, while stroke widths and insets stay in
 * pixels. Steps paint over earlier ones, so their order is the layering: base gradient first,
 * details last.
 */
#include "scene/art.h"

#include <array>
#include <cmath>

namespace rotunda {
namespace {

void PaintBackground(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0x2c3450)}, {1.0f, Color::Hex(0x11131c)}};
  p.Rectangle(0, 0, w, h);
  // The radius must reach the corners: at 360x640 they lie about 367 pixels from the centre,
  // within 640 * 0.6 = 384.
  p.FillRadial(w / 2, h / 2, h * 0.6f, stops);
}

void PaintFloor(Painter& p) {
  const float c = p.width() / 2.0f;
  const GradientStop stops[] = {{0.0f, Color::Hex(0x3d4668)}, {0.8f, Color::Hex(0x2a3150)},
                                {1.0f, Color::Hex(0x1e2339)}};
  p.Circle(c, c, c - 1);
  p.FillRadial(c, c, c, stops);
  // Faint rings give the floor depth without drawing the eye from the character.
  for (int i = 1; i <= 3; ++i) {
    // At 512 pixels c is 256, so the rings have radii 64, 128 and 192, all inside the disc.
    p.Circle(c, c, c * i / 4.0f);
    p.Stroke(Color::Hex(0xffffff, 0.05f), 3.0f);
  }
}

// Four wall textures, each tiling along the band (left edge meets right edge).
void PaintWall(Painter& p, int kind) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  // kind indexes both tables unchecked, so it must be 0 to 3; the switch's default stands for 3.
  static constexpr std::array<unsigned, 4> base = {0x6c7a9c, 0x8a6f9e, 0x5f9a8e, 0x9c8a6c};
  static constexpr std::array<unsigned, 4> dark = {0x48536e, 0x5e4a70, 0x3f6d63, 0x6e5f48};
  const GradientStop stops[] = {{0.0f, Color::Hex(base[kind])}, {1.0f, Color::Hex(dark[kind])}};
  p.Rectangle(0, 0, w, h);
  p.FillLinear(0, 0, 0, h, stops);
  const Color line = Color::Hex(0xffffff, 0.18f);
  switch (kind) {
    case 0:  // bricks
      p.Rectangle(0, h / 2 - 1, w, 2);
      p.Fill(line);
      for (float x : {w / 4, w * 3 / 4}) {
        p.Rectangle(x - 1, 0, 2, h / 2);
        p.Fill(line);
      }
      p.Rectangle(w / 2 - 1, h / 2, 2, h / 2);
      p.Fill(line);
      break;
    case 1:  // diagonal stripes
      // Starting at -h includes stripes that enter through the left edge. The step divides w, so a
      // stripe leaving on the right continues on the left: at 128x48, the one from x = 112 resumes
      // as the one from -16.
      for (float x = -h; x < w; x += w / 4) {
        p.MoveTo(x, h);
        p.LineTo(x + h, 0);
        p.Stroke(line, 6.0f);
      }
      break;
    case 2:  // dots
      // The half-step start keeps dots off the edges: centres at 16, 48, 80 and 112 for w = 128.
      for (float x = w / 8; x < w; x += w / 4) {
        p.Circle(x, h / 2, h / 7);
        p.Fill(line);
      }
      break;
    default:  // waves
      p.MoveTo(0, h / 2);
      for (int i = 0; i < 4; ++i) {
        const float x = i * w / 4;
        // Each wave starts and ends at h / 2 with the same slope, so neighbouring waves and tiles
        // join smoothly.
        p.CurveTo(x + w / 16, h / 4, x + w * 3 / 16, h * 3 / 4, x + w / 4, h / 2);
      }
      p.Stroke(line, 5.0f);
      break;
  }
  p.Rectangle(0, 0, w, 4);
  p.Fill(Color::Hex(0xffffff, 0.25f));
}

void PaintDoor(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0xff9a3c)}, {1.0f, Color::Hex(0xd9481f)}};
  p.RoundedRectangle(4, 4, w - 8, h - 8, 18);
  // The final true keeps the path, so the Stroke below outlines the same shape.
  p.FillLinear(0, 0, 0, h, stops, true);
  p.Stroke(Color::Hex(0x7a2410), 6);
  // A flame: two curves meeting at the tip.
  const float cx = w / 2, base = h * 0.78f, tip = h * 0.2f;
  p.MoveTo(cx, tip);
  p.CurveTo(cx + w * 0.32f, h * 0.45f, cx + w * 0.22f, base, cx, base);
  p.CurveTo(cx - w * 0.22f, base, cx - w * 0.32f, h * 0.45f, cx, tip);
  p.Fill(Color::Hex(0xfff1b8));
}

void PaintCharacter(Painter& p) {
  // The inset leaves room for the outline, which reaches 3 pixels beyond the circle.
  const float c = p.width() / 2.0f, r = c - 6;
  const GradientStop body[] = {{0.0f, Color::Hex(0x9fe3ff)}, {1.0f, Color::Hex(0x3a8fd0)}};
  p.Circle(c, c, r);
  p.FillRadial(c - r * 0.3f, c - r * 0.3f, r * 1.4f, body, true);
  p.Stroke(Color::Hex(0x1d4f7a), 6);
  // It faces along +x: the eyes sit towards the right.
  for (float dy : {-r * 0.32f, r * 0.32f}) {
    p.Circle(c + r * 0.42f, c + dy, r * 0.2f);
    p.Fill(Color::Hex(0xffffff));
    p.Circle(c + r * 0.5f, c + dy, r * 0.1f);
    p.Fill(Color::Hex(0x1b1f2e));
  }
}

void PaintButton(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0x7bd88f)}, {1.0f, Color::Hex(0x3fa35a)}};
  // The corner radius is half the inset height, which makes the ends semicircles: 57 for a height
  // of 114.
  p.RoundedRectangle(3, 3, w - 6, h - 6, h / 2 - 3);
  p.FillLinear(0, 0, 0, h, stops, true);
  p.Stroke(Color::Hex(0x1f5f33), 5);
}

}  // namespace

void AddDemoPictures(PictureLibrary& pictures) {
  pictures.Add("background", {360, 640, PaintBackground});
  pictures.Add("floor", {512, 512, PaintFloor});
  // i is captured by value because the painter runs after the loop has ended.
  for (int i = 0; i < 4; ++i)
    pictures.Add("wall" + std::to_string(i), {128, 48, [i](Painter& p) { PaintWall(p, i); }});
  pictures.Add("door", {160, 160, PaintDoor});
  pictures.Add("character", {160, 160, PaintCharacter});
  pictures.Add("button", {400, 120, PaintButton});
}

}  // namespace rotunda
