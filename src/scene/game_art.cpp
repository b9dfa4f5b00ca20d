/*
 * Draws the game's pictures from code and registers them by name in a picture library.
 * AddGamePictures pairs each name with a size and a paint function, while AddBossPictures adds one
 * boss at a time for a caller that knows its element. The painters take small numbers for kind,
 * rarity, pool or symbol, and these index the colour tables and name tables without a range check,
 * so the tables and loops must keep one order. Shapes are mostly fractions of the picture's size,
 * and later shapes cover earlier ones. No randomness is used: the same numbers give the same
 * picture.
 */
#include "scene/game_art.h"

#include <array>
#include <cmath>
#include <string>

namespace rotunda {
namespace {

constexpr float kPi = 3.14159265358979f;

// HSV to colour, hue in turns (0..1).
Color Hsv(float h, float s, float v, float a = 1.0f) {
  // Wraps any hue into one turn, so 1.25 becomes 0.25 and -0.1 becomes 0.9.
  h = h - std::floor(h);
  // Splits the turn into six sectors: i is the sector and f the way through it. Hue 0.5 gives i =
  // 3 and f = 0, so case 3 returns {p, v, v}, a cyan.
  const float i = std::floor(h * 6.0f), f = h * 6.0f - i;
  // The lowest channel is p, while q falls from v to p across a sector and t rises from p to v.
  const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  // The remainder matters for a tiny negative hue, which can round to exactly 1 after wrapping: i
  // is then 6 and has to count as sector 0, red.
  switch (static_cast<int>(i) % 6) {
    case 0:
      return {v, t, p, a};
    case 1:
      return {q, v, p, a};
    case 2:
      return {p, v, t, a};
    case 3:
      return {p, q, v, a};
    case 4:
      return {t, p, v, a};
    default:
      return {v, p, q, a};
  }
}

// Scales brightness and leaves alpha alone. Nothing is clamped here, so a factor above 1 can lift
// a channel past 1: 0.95 * 1.12 is 1.064.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Builds a closed path and leaves it for the caller to fill. It has two corners per point,
// alternating between the radii: 5 points give 10 corners, 36 degrees apart. With an inner radius
// close to the outer one it serves as a halo, spikes or a gear.
void Star(Painter& p, float cx, float cy, float outer, float inner, int points, float turn = 0) {
  p.NewPath();
  for (int i = 0; i < points * 2; ++i) {
    const float r = i % 2 ? inner : outer;
    // The quarter turn taken off puts the first outer corner straight up, since y grows downwards;
    // turn is in radians and is added to that.
    const float a = turn + kPi * i / points - kPi / 2;
    const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    if (i == 0) {
      p.MoveTo(x, y);
    } else {
      p.LineTo(x, y);
    }
  }
  p.ClosePath();
}

// --- Backgrounds, floor and walls -------------------------------------------------------------

void PaintFloor(Painter& p);

// The colour family of each door kind: fire, ice, grass, electrical, brick.
constexpr std::array<unsigned, 5> kKindLight = {0xff9a3c, 0x9fe6ff, 0x8be07a, 0xffe45c, 0xd08a62};
// In the same order as kKindLight. Gives the lower end of a door's gradient, its outline once
// shaded, and the glow in the middle of a room.
constexpr std::array<unsigned, 5> kKindDark = {0xb8321a, 0x2f7fc0, 0x2e8a3a, 0xc08a10, 0x7a3e26};
// The colour a room's background fades to at its edges, again by door kind.
constexpr std::array<unsigned, 5> kKindNight = {0x2a1218, 0x0f1c33, 0x10261a, 0x2a2410, 0x24160f};

// kind must be 0 to 4; variant 0 draws rings and any other value draws motes. The marks go down
// before the floor, which therefore dims those that fall inside its circle.
void PaintBackground(Painter& p, int kind, int variant) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const Color night = Color::Hex(kKindNight[kind]);
  const Color glow = Shade(Color::Hex(kKindDark[kind]), 0.55f);
  const GradientStop stops[] = {{0.0f, glow}, {1.0f, night}};
  p.Rectangle(0, 0, w, h);
  // At 720 by 1280 the radius is about 794 pixels and a corner lies about 734 from the centre, so
  // the fade reaches across the whole picture.
  p.FillRadial(w / 2, h / 2, h * 0.62f, stops);
  const Color mark = Color::Hex(kKindLight[kind], 0.07f);
  if (variant == 0) {
    // Soft rings around the room.
    for (int i = 1; i <= 5; ++i) {
      // At a width of 720 the radii are about 130, 259, 389, 518 and 648. The outer three pass the
      // sides and show as arcs above and below the floor.
      p.Circle(w / 2, h / 2, w * 0.18f * i);
      p.Stroke(mark, 10.0f);
    }
  } else {
    // Scattered motes.
    for (int i = 0; i < 40; ++i) {
      // Multiples of 97 and 173 wrapped to the picture's size look scattered yet stay the same on
      // each painting. For kind 0, mote 8 lands at 776 - 720 = 56 across and 1384 - 1280 = 104
      // down.
      const float x = std::fmod(i * 97.0f + kind * 31.0f, w);
      const float y = std::fmod(i * 173.0f + kind * 57.0f, h);
      // The radius cycles through 4, 6.5, 9, 11.5 and 14.
      p.Circle(x, y, 4.0f + (i % 5) * 2.5f);
      p.Fill(mark);
    }
  }
  PaintFloor(p);
}

void PaintMenuBackground(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0x2c3450)}, {1.0f, Color::Hex(0x11131c)}};
  p.Rectangle(0, 0, w, h);
  // The glow sits a little above the middle, so its radius is larger than in the rooms: about 832
  // pixels, against about 791 to the furthest corner.
  p.FillRadial(w / 2, h * 0.45f, h * 0.65f, stops);
  PaintFloor(p);
}

// The room's floor, painted into every background: the backgrounds are opaque full-screen
// copies, so the floor costs the renderer nothing each frame. The world's origin is the
// picture's centre and a world unit 80 pixels, as the camera shows them.
void PaintFloor(Painter& p) {
  // Four world units at 80 pixels each give a radius of 320, which leaves 40 pixels on either side
  // of a 720-wide picture. A change of camera scale or room size has to be repeated here.
  const float cx = p.width() / 2.0f, cy = p.height() / 2.0f, r = 4.0f * 80.0f;
  const GradientStop stops[] = {{0.0f, Color::Hex(0x3d4668, 0.92f)},
                                {0.8f, Color::Hex(0x2a3150, 0.92f)},
                                {1.0f, Color::Hex(0x1e2339, 0.92f)}};
  p.Circle(cx, cy, r);
  p.FillRadial(cx, cy, r, stops);
  // Rings at 80, 160 and 240 pixels, one world unit apart.
  for (int i = 1; i <= 3; ++i) {
    p.Circle(cx, cy, r * i / 4.0f);
    p.Stroke(Color::Hex(0xffffff, 0.05f), 3.0f);
  }
}

// Four wall textures, each tiling along the band (its left edge meets its right edge).
void PaintWall(Painter& p, int kind) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  // The texture number, 0 to 3, picks both the colours here and the pattern below.
  static constexpr std::array<unsigned, 4> base = {0x6c7a9c, 0x8a6f9e, 0x5f9a8e, 0x9c8a6c};
  static constexpr std::array<unsigned, 4> dark = {0x48536e, 0x5e4a70, 0x3f6d63, 0x6e5f48};
  const GradientStop stops[] = {{0.0f, Color::Hex(base[kind])}, {1.0f, Color::Hex(dark[kind])}};
  p.Rectangle(0, 0, w, h);
  p.FillLinear(0, 0, 0, h, stops);
  const Color line = Color::Hex(0xffffff, 0.18f);
  switch (kind) {
    case 0:  // bricks
      // At 128 by 48 the upper row has joints at 32 and 96 and the lower row one at 64. No joint
      // falls on the left or right edge, so a brick runs on across the seam.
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
      // Starts a full height left of the picture, so that stripes entering over the left edge are
      // drawn too. The spacing is a quarter of the width, so the stripe leaving on the right at x
      // = 112 goes on as the one starting at -16.
      for (float x = -h; x < w; x += w / 4) {
        p.MoveTo(x, h);
        p.LineTo(x + h, 0);
        p.Stroke(line, 6.0f);
      }
      break;
    case 2:  // dots
      // Centres at 16, 48, 80 and 112 in a 128-wide picture: half a gap at each edge keeps the
      // spacing of 32 across the seam.
      for (float x = w / 8; x < w; x += w / 4) {
        p.Circle(x, h / 2, h / 7);
        p.Fill(line);
      }
      break;
    default:  // waves
      // Each of the four pieces starts and ends at mid-height and leaves in the direction in which
      // it arrives, so the joins are smooth, the one across the seam included.
      p.MoveTo(0, h / 2);
      for (int i = 0; i < 4; ++i) {
        const float x = i * w / 4;
        p.CurveTo(x + w / 16, h / 4, x + w * 3 / 16, h * 3 / 4, x + w / 4, h / 2);
      }
      p.Stroke(line, 5.0f);
      break;
  }
  p.Rectangle(0, 0, w, 4);
  p.Fill(Color::Hex(0xffffff, 0.25f));
}

// --- Doors: a colour family and an icon per kind, so the kind reads by shape too ---------------

void DoorIcon(Painter& p, int kind, float w, float h) {
  // The icons are laid out in fractions of the door's width and height around its middle, so they
  // stretch with the door picture.
  const Color ink = Color::Hex(0xfffbe8, 0.95f);
  const float cx = w / 2;
  switch (kind) {
    case 0: {  // flame
      // base is the height of two control points, which the curve does not reach: the flame's
      // bottom comes to 0.64h + 0.75 * 0.16h = 0.76h, about 73 pixels on a 96-high door.
      const float base = h * 0.8f, tip = h * 0.16f;
      p.MoveTo(cx, tip);
      p.CurveTo(cx + w * 0.05f, h * 0.34f, cx + w * 0.26f, h * 0.44f, cx + w * 0.2f, h * 0.64f);
      p.CurveTo(cx + w * 0.16f, base, cx - w * 0.16f, base, cx - w * 0.2f, h * 0.64f);
      p.CurveTo(cx - w * 0.24f, h * 0.5f, cx - w * 0.08f, h * 0.4f, cx, tip);
      p.Fill(ink);
      // A smaller flame in the door's light colour goes over the pale one and reads as its core.
      p.MoveTo(cx, h * 0.46f);
      p.CurveTo(cx + w * 0.12f, h * 0.58f, cx + w * 0.08f, h * 0.74f, cx, h * 0.74f);
      p.CurveTo(cx - w * 0.08f, h * 0.74f, cx - w * 0.1f, h * 0.6f, cx, h * 0.46f);
      p.Fill(Color::Hex(kKindLight[0]));
      break;
    }
    case 1: {  // crystal
      p.MoveTo(cx, h * 0.16f);
      p.LineTo(cx + w * 0.2f, h * 0.38f);
      p.LineTo(cx, h * 0.84f);
      p.LineTo(cx - w * 0.2f, h * 0.38f);
      p.ClosePath();
      // The true keeps the path, so that the Stroke after it outlines the same crystal. The edges
      // between its facets are a separate path, drawn afterwards.
      p.Fill(ink, true);
      p.Stroke(Color::Hex(kKindDark[1]), 4);
      p.MoveTo(cx - w * 0.2f, h * 0.38f);
      p.LineTo(cx + w * 0.2f, h * 0.38f);
      p.MoveTo(cx, h * 0.16f);
      p.LineTo(cx, h * 0.84f);
      p.Stroke(Color::Hex(kKindDark[1], 0.6f), 3);
      break;
    }
    case 2: {  // leaf
      p.MoveTo(cx - w * 0.24f, h * 0.76f);
      p.CurveTo(cx - w * 0.3f, h * 0.3f, cx + w * 0.1f, h * 0.16f, cx + w * 0.26f, h * 0.2f);
      p.CurveTo(cx + w * 0.3f, h * 0.56f, cx, h * 0.8f, cx - w * 0.24f, h * 0.76f);
      p.Fill(ink);
      // The middle vein runs from the leaf's base and stops just short of its tip.
      p.MoveTo(cx - w * 0.24f, h * 0.76f);
      p.CurveTo(cx - w * 0.05f, h * 0.55f, cx + w * 0.08f, h * 0.4f, cx + w * 0.22f, h * 0.24f);
      p.Stroke(Color::Hex(kKindDark[2]), 4);
      break;
    }
    case 3: {  // bolt
      // Six corners; the sideways steps at 0.54h and 0.42h make the zigzag.
      p.MoveTo(cx + w * 0.08f, h * 0.14f);
      p.LineTo(cx - w * 0.2f, h * 0.54f);
      p.LineTo(cx - w * 0.01f, h * 0.54f);
      p.LineTo(cx - w * 0.1f, h * 0.86f);
      p.LineTo(cx + w * 0.22f, h * 0.42f);
      p.LineTo(cx + w * 0.02f, h * 0.42f);
      p.ClosePath();
      p.Fill(ink);
      break;
    }
    default: {  // bricks, in running bond
      const float bw = w * 0.2f, bh = h * 0.15f, gap = 4.0f;
      for (int row = 0; row < 3; ++row) {
        const float y = h * 0.27f + row * (bh + gap);
        const int count = row % 2 ? 2 : 3;
        // Centres each row whatever its count. On a 192-wide door a brick is 38.4 wide, so a row
        // of three starts at 34.4 and a row of two at 55.6: a shift of 21.2, half a brick and its
        // gap, which gives the bond.
        const float left = cx - (count * bw + (count - 1) * gap) / 2;
        for (int col = 0; col < count; ++col) {
          p.RoundedRectangle(left + col * (bw + gap), y, bw, bh, 3);
          p.Fill(ink);
        }
      }
      break;
    }
  }
}

void PaintDoor(Painter& p, int kind) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(kKindLight[kind])},
                                {1.0f, Color::Hex(kKindDark[kind])}};
  // The 5-pixel inset leaves room for half of the 7-pixel outline, which would otherwise be cut
  // off at the picture's edge.
  p.RoundedRectangle(5, 5, w - 10, h - 10, 22);
  p.FillLinear(0, 0, 0, h, stops, true);
  p.Stroke(Shade(Color::Hex(kKindDark[kind]), 0.55f), 7);
  p.RoundedRectangle(14, 12, w - 28, h * 0.22f, 12);
  p.Fill(Color::Hex(0xffffff, 0.18f));
  DoorIcon(p, kind, w, h);
}

// --- Characters: round creatures; outline and ornaments show the rarity ------------------------

struct CharacterLook {
  int rarity;  // 0 Legendary, 1 Common, 2 Rare, 3 Epic, 4 Secret
  int index;   // within its pool
};

// Paints from back to front: ornament, body, belly, face, headgear. Rarity chooses the ornament,
// rim and headgear, while the index varies hue, eyes and mouth within a rarity. Sizes hang on the
// width alone, so the picture should be square; at 160 pixels c is 80 and r is 57.6.
void PaintCharacter(Painter& p, CharacterLook look) {
  const float c = p.width() / 2.0f, r = c * 0.72f;
  // Neighbours in a pool lie 0.137 of a turn apart. Index 7 comes back to within 0.041 of index 0,
  // but it has a beak, larger eyes and a wider gap between them, which still tell the two apart.
  const float hue = std::fmod(0.07f + look.index * 0.137f + look.rarity * 0.31f, 1.0f);
  const bool secret = look.rarity == 4;
  // A secret character keeps its own hue but is dark and greyish, so that its green eyes and mask
  // stand out.
  const Color body = secret ? Hsv(hue, 0.35f, 0.32f) : Hsv(hue, 0.55f, 0.95f);
  const Color deep = secret ? Hsv(hue, 0.5f, 0.14f) : Hsv(hue, 0.75f, 0.55f);
  // Indexed by rarity. PaintLocked holds the same five colours, so that a locked character already
  // shows its rarity; change both together.
  static constexpr std::array<unsigned, 5> rim = {0xffd34a, 0xf4f1e8, 0x5cc8ff, 0xc77dff, 0x7dffb0};
  const Color rimColor = Color::Hex(rim[look.rarity]);

  // Ornaments behind the body.
  if (look.rarity == 0) {  // legendary: a golden star halo
    Star(p, c, c, c * 0.98f, c * 0.8f, 12, look.index * 0.1f);
    p.Fill(Color::Hex(0xffd34a, 0.9f));
  } else if (look.rarity == 3) {  // epic: spikes
    // Gives 8 to 11 spikes. Their inner corners lie just inside the body's radius, so the body
    // painted next covers them and leaves the tips showing.
    Star(p, c, c, c * 0.95f, r * 0.98f, 8 + look.index % 4, look.index * 0.2f);
    p.Fill(Shade(rimColor, 0.8f));
  } else if (look.rarity == 2) {  // rare: a second ring
    // At 0.84c the ring stands clear of the body, whose rim ends at about 0.76c.
    p.Circle(c, c, r + c * 0.12f);
    p.Stroke(rimColor, c * 0.06f);
  } else if (secret) {  // secret: a faint glow
    const GradientStop glow[] = {{0.0f, Color::Hex(0x7dffb0, 0.45f)},
                                 {1.0f, Color::Hex(0x7dffb0, 0.0f)}};
    // The glow's alpha reaches 0 at the circle's edge, so no border shows.
    p.Circle(c, c, c * 0.98f);
    p.FillRadial(c, c, c * 0.98f, glow);
  }

  // The body, lit from the top-left.
  const GradientStop shading[] = {{0.0f, Shade(body, 1.12f)}, {1.0f, deep}};
  p.Circle(c, c, r);
  // The light's centre is about 0.495r from the body's, so the far rim is about 1.495r away and
  // the gradient's 1.5r just reaches its dark end there.
  p.FillRadial(c - r * 0.35f, c - r * 0.35f, r * 1.5f, shading, true);
  // A common character gets a thin rim in its own darkened colour instead of the rarity's colour.
  p.Stroke(look.rarity == 1 ? Shade(deep, 0.7f) : rimColor, c * (look.rarity == 1 ? 0.05f : 0.07f));

  // Belly patch for variety.
  if (look.index % 3 == 0) {
    p.Circle(c - r * 0.1f, c + r * 0.35f, r * 0.38f);
    p.Fill(Color::Hex(0xffffff, secret ? 0.08f : 0.22f));
  }

  // The face looks along +x, the way the character is launched.
  const float eyeX = c + r * 0.38f, eyeGap = r * (0.26f + (look.index % 4) * 0.03f);
  // The radius is 0.17r, 0.20r or 0.23r. Even at index 8, with the largest eyes at the narrowest
  // gap, the two stay 0.06r apart.
  const float eyeR = r * (0.17f + (look.index % 3) * 0.03f);
  for (float dy : {-eyeGap, eyeGap}) {
    p.Circle(eyeX, c + dy, eyeR);
    p.Fill(secret ? Color::Hex(0x7dffb0) : Color::Hex(0xffffff));
    // The pupil is shifted forward and reaches 0.85 of the eye's radius, so it stays inside the
    // white.
    p.Circle(eyeX + eyeR * 0.35f, c + dy, eyeR * 0.5f);
    p.Fill(Color::Hex(0x141824));
  }
  // A mouth or a beak.
  if (look.index % 2 == 0) {
    // Even indexes get this arc, open towards the back; odd ones get the beak, whose tip at 0.95r
    // still lies within the body.
    p.Arc(c + r * 0.62f, c, r * 0.16f, -60, 60);
    p.Stroke(Color::Hex(0x141824, 0.8f), c * 0.035f);
  } else {
    p.MoveTo(c + r * 0.74f, c - r * 0.1f);
    p.LineTo(c + r * 0.95f, c);
    p.LineTo(c + r * 0.74f, c + r * 0.1f);
    p.ClosePath();
    p.Fill(Color::Hex(0xffb347));
  }
  // A crown for the legendary, horns for the epic, a mask for the secret.
  if (look.rarity == 0) {
    // The quarter turn cancels the one inside Star, so that one tip points along +x, the way the
    // face looks.
    Star(p, c - r * 0.55f, c, r * 0.3f, r * 0.14f, 5, kPi / 2);
    p.Fill(Color::Hex(0xfff1b8));
  } else if (look.rarity == 3) {
    // dy mirrors one horn to the other side. The bases lie on the body and the tips reach back
    // past its edge, to about 1.19r from the centre.
    for (float dy : {-1.0f, 1.0f}) {
      p.MoveTo(c - r * 0.6f, c + dy * r * 0.35f);
      p.LineTo(c - r * 1.05f, c + dy * r * 0.55f);
      p.LineTo(c - r * 0.72f, c + dy * r * 0.12f);
      p.ClosePath();
      p.Fill(Color::Hex(0xf4f1e8));
    }
  } else if (secret) {
    // The frame is sized from the eyes' gap and radius, so it surrounds both of them in each
    // variant. It is stroked without a fill, which leaves the eyes visible.
    p.RoundedRectangle(eyeX - eyeR * 1.6f, c - eyeGap - eyeR * 1.4f, eyeR * 3.2f,
                       2 * eyeGap + eyeR * 2.8f, eyeR);
    p.Stroke(Color::Hex(0x7dffb0, 0.7f), c * 0.03f);
  }
}

// --- Interface pieces ------------------------------------------------------------------------

void PaintPill(Painter& p, unsigned light, unsigned dark) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(light)}, {1.0f, Color::Hex(dark)}};
  // A corner radius of half the height turns both ends into half circles, whatever the picture's
  // width.
  p.RoundedRectangle(4, 4, w - 8, h - 8, (h - 8) / 2);
  p.FillLinear(0, 0, 0, h, stops, true);
  p.Stroke(Shade(Color::Hex(dark), 0.6f), 6);
  p.RoundedRectangle(18, 10, w - 36, h * 0.3f, h * 0.15f);
  p.Fill(Color::Hex(0xffffff, 0.18f));
}

void PaintPanel(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0x313a5c)}, {1.0f, Color::Hex(0x1f2540)}};
  // Inset by 4 pixels so that the 5-pixel outline fits inside the picture.
  p.RoundedRectangle(4, 4, w - 8, h - 8, 36);
  p.FillLinear(0, 0, 0, h, stops, true);
  p.Stroke(Color::Hex(0x8fa0d8, 0.6f), 5);
}

// The symbol numbers are tied to the icon names in AddGamePictures. Number 2 has no case of its
// own and reaches the gear through the default, as would any unknown number.
void PaintRoundIcon(Painter& p, int symbol) {
  const float w = static_cast<float>(p.width()), c = w / 2;
  const GradientStop stops[] = {{0.0f, Color::Hex(0x4a5686)}, {1.0f, Color::Hex(0x2a3150)}};
  p.Circle(c, c, c - 5);
  p.FillLinear(0, 0, 0, w, stops, true);
  p.Stroke(Color::Hex(0x9fb0e8, 0.7f), 5);
  const Color ink = Color::Hex(0xf4f1e8);
  switch (symbol) {
    case 0:  // pause
      p.RoundedRectangle(c - w * 0.17f, c - w * 0.2f, w * 0.12f, w * 0.4f, 4);
      p.Fill(ink);
      p.RoundedRectangle(c + w * 0.05f, c - w * 0.2f, w * 0.12f, w * 0.4f, 4);
      p.Fill(ink);
      break;
    case 1:  // catalogue: a grid of four
      for (int i = 0; i < 4; ++i) {
        // i % 2 is the column and i / 2 the row. Cells of 0.18w at steps of 0.22w leave gaps of
        // 0.04w and span 0.4w, centred in the disc.
        p.RoundedRectangle(c - w * 0.2f + (i % 2) * w * 0.22f, c - w * 0.2f + (i / 2) * w * 0.22f,
                           w * 0.18f, w * 0.18f, 5);
        p.Fill(ink);
      }
      break;
    case 3:  // close: a cross
      // Both bars go into one path and are stroked together.
      p.MoveTo(c - w * 0.17f, c - w * 0.17f);
      p.LineTo(c + w * 0.17f, c + w * 0.17f);
      p.MoveTo(c + w * 0.17f, c - w * 0.17f);
      p.LineTo(c - w * 0.17f, c + w * 0.17f);
      p.Stroke(ink, w * 0.09f);
      break;
    case 4:  // shop: a gold token with a plus, "more tokens"
      p.Circle(c, c, w * 0.24f);
      p.Fill(Color::Hex(0xffd23f), true);
      p.Stroke(Color::Hex(0xd08a10), w * 0.04f);
      p.CenteredText("+", c, c, w * 0.42f, Color::Hex(0x6b4300));
      break;
    case 5:  // help: a question mark
      p.CenteredText("?", c, c, w * 0.5f, ink);
      break;
    case 6:  // rate: a star
      Star(p, c, c, w * 0.27f, w * 0.12f, 5);
      p.Fill(Color::Hex(0xffd23f));
      break;
    case 7:  // daily reward: a calendar page with a tick
      p.RoundedRectangle(c - w * 0.22f, c - w * 0.2f, w * 0.44f, w * 0.42f, 6);
      p.Fill(ink);
      // The red band goes over the top of the page and serves as the calendar's header.
      p.Rectangle(c - w * 0.22f, c - w * 0.2f, w * 0.44f, w * 0.1f);
      p.Fill(Color::Hex(0xe0524a));
      p.NewPath();
      p.MoveTo(c - w * 0.1f, c + w * 0.05f);
      p.LineTo(c - w * 0.02f, c + w * 0.13f);
      p.LineTo(c + w * 0.12f, c - w * 0.03f);
      p.Stroke(Color::Hex(0x3fa35a), w * 0.06f);
      break;
    case 8:  // gift: a box with a ribbon
      p.RoundedRectangle(c - w * 0.21f, c - w * 0.08f, w * 0.42f, w * 0.3f, 4);
      p.Fill(Color::Hex(0xe0524a));
      p.Rectangle(c - w * 0.24f, c - w * 0.15f, w * 0.48f, w * 0.1f);
      p.Fill(Color::Hex(0xf06a60));
      // Painted after the box and the lid, and as tall as the two together, so the ribbon runs
      // down over both.
      p.Rectangle(c - w * 0.04f, c - w * 0.15f, w * 0.08f, w * 0.37f);
      p.Fill(Color::Hex(0xffd23f));
      p.Circle(c - w * 0.08f, c - w * 0.2f, w * 0.06f);
      p.Circle(c + w * 0.08f, c - w * 0.2f, w * 0.06f);
      p.Fill(Color::Hex(0xffd23f));
      break;
    default:  // settings: a gear
      Star(p, c, c, w * 0.27f, w * 0.2f, 8);
      p.Fill(ink);
      // The hole is not cut out but painted in the darker end of the disc's gradient; a new disc
      // colour needs a new colour here.
      p.Circle(c, c, w * 0.09f);
      p.Fill(Color::Hex(0x2a3150));
      break;
  }
}

void PaintToggle(Painter& p, bool on) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  p.RoundedRectangle(4, 4, w - 8, h - 8, (h - 8) / 2);
  p.Fill(on ? Color::Hex(0x4fc46a) : Color::Hex(0x59607a), true);
  p.Stroke(Color::Hex(0x141824, 0.5f), 4);
  // The knob's centre is half a height from one end: x = 120 for on and 40 for off in a 160 by 80
  // picture, with a radius of 28.
  p.Circle(on ? w - h / 2 : h / 2, h / 2, h / 2 - 12);
  p.Fill(Color::Hex(0xf4f1e8));
}

void PaintBar(Painter& p, bool fill) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  // Frame and fill use the same inset and corners, so that one picture laid over the other lines
  // up.
  p.RoundedRectangle(3, 3, w - 6, h - 6, (h - 6) / 2);
  if (fill) {
    const GradientStop stops[] = {{0.0f, Color::Hex(0xffe27a)}, {1.0f, Color::Hex(0xf0a020)}};
    p.FillLinear(0, 0, 0, h, stops);
  } else {
    // Half transparent, so that what lies behind the bar shows through its empty part.
    p.Fill(Color::Hex(0x141824, 0.55f), true);
    p.Stroke(Color::Hex(0xf4f1e8, 0.6f), 4);
  }
}

void PaintToken(Painter& p) {
  const float c = p.width() / 2.0f;
  const GradientStop stops[] = {{0.0f, Color::Hex(0xffe27a)}, {1.0f, Color::Hex(0xd08a10)}};
  p.Circle(c, c, c - 4);
  // The gradient's centre is up and to the left of the token's, so it looks lit from there, as the
  // characters are.
  p.FillRadial(c * 0.7f, c * 0.7f, c * 1.4f, stops, true);
  p.Stroke(Color::Hex(0x8a5a08), 5);
  Star(p, c, c, c * 0.45f, c * 0.2f, 5);
  p.Fill(Color::Hex(0xfff6cf));
}

void PaintNewMark(Painter& p) {
  const float c = p.width() / 2.0f;
  p.Circle(c, c, c - 3);
  p.Fill(Color::Hex(0xff4a5c));
  p.CenteredText("!", c, c, c * 1.2f, Color::Hex(0xffffff));
}

// --- Bosses: big horned creatures in their element's colours; rarer pools wear more ---------

// Ice, grass, electrical, brick: the door kinds 1 to 4 share their colour families.
void PaintBoss(Painter& p, int pool, int index, int element) {
  const float c = p.width() / 2.0f, r = c * 0.66f;
  // element runs from 0 to 3 and skips fire, the first door colour: 0 reads the ice entry and 3
  // the brick entry, the last one.
  const Color light = Color::Hex(kKindLight[element + 1]);
  const Color dark = Color::Hex(kKindDark[element + 1]);
  // Horns, more of them for rarer pools.
  const int horns = 2 + pool;
  // Pools 0 to 3 give 2 to 5 horns, spread evenly about straight up. With two horns the angles are
  // 238.5 and 301.5 degrees, which lie in the upper half because y grows downwards.
  for (int i = 0; i < horns; ++i) {
    const float a = kPi * (1.15f + 0.7f * (i + 0.5f) / horns);
    const float bx = c + r * 0.8f * std::cos(a), by = c + r * 0.8f * std::sin(a);
    const float tx = c + r * 1.45f * std::cos(a), ty = c + r * 1.45f * std::sin(a);
    const float side = r * 0.22f;
    // The base is widened at right angles to the horn's direction. It lies at 0.8r, inside the
    // body, which is painted afterwards and hides where the horn begins.
    p.MoveTo(bx - side * std::sin(a), by + side * std::cos(a));
    p.LineTo(tx, ty);
    p.LineTo(bx + side * std::sin(a), by - side * std::cos(a));
    p.ClosePath();
    p.Fill(pool == 3 ? Color::Hex(0x7dffb0) : Color::Hex(0xf4f1e8));
  }
  const GradientStop body[] = {{0.0f, Shade(light, 1.05f)}, {1.0f, Shade(dark, 0.8f)}};
  p.Circle(c, c, r);
  p.FillRadial(c - r * 0.3f, c - r * 0.4f, r * 1.6f, body, true);
  p.Stroke(Shade(dark, 0.45f), c * 0.06f);
  // Brows, eyes and a toothy grin; the index varies them.
  const float eyeY = c - r * 0.1f, eyeDx = r * (0.34f + 0.03f * (index % 3));
  for (float dx : {-eyeDx, eyeDx}) {
    p.Circle(c + dx, eyeY, r * 0.17f);
    p.Fill(Color::Hex(0xfffbe8));
    // The pupils sit slightly towards the middle and below the centre of the eye.
    p.Circle(c + dx * 0.92f, eyeY + r * 0.03f, r * 0.08f);
    p.Fill(pool == 3 ? Color::Hex(0xff4a5c) : Color::Hex(0x141824));
    // The outer end is higher than the inner one, which gives a frown; an odd index raises the
    // inner end a little and softens it.
    p.MoveTo(c + dx * 1.5f, eyeY - r * 0.3f);
    p.LineTo(c + dx * 0.5f, eyeY - r * (0.18f + 0.04f * (index % 2)));
    p.Stroke(Color::Hex(0x141824), c * 0.05f);
  }
  p.RoundedRectangle(c - r * 0.42f, c + r * 0.3f, r * 0.84f, r * 0.3f, r * 0.12f);
  p.Fill(Color::Hex(0x141824, 0.85f));
  // Four teeth hang from the mouth's upper edge, 0.14r long in a mouth 0.3r high.
  for (int t = 0; t < 4; ++t) {
    const float x = c - r * 0.32f + t * r * 0.21f;
    p.MoveTo(x, c + r * 0.3f);
    p.LineTo(x + r * 0.1f, c + r * 0.3f);
    p.LineTo(x + r * 0.05f, c + r * 0.44f);
    p.ClosePath();
    p.Fill(Color::Hex(0xfffbe8));
  }
  if (pool >= 2) {  // epic and secret bosses wear a crown
    // Painted last, so it covers the middle horns where they meet. Its top reaches 1.38r, about
    // 0.91c, and so stays inside the picture.
    Star(p, c, c - r * 1.02f, r * 0.36f, r * 0.18f, 5);
    p.Fill(Color::Hex(0xffd34a));
  }
}

void PaintCardBack(Painter& p) {
  const float w = static_cast<float>(p.width()), h = static_cast<float>(p.height());
  const GradientStop stops[] = {{0.0f, Color::Hex(0x5b4fc7)}, {1.0f, Color::Hex(0x2c2470)}};
  p.RoundedRectangle(6, 6, w - 12, h - 12, 24);
  // Runs from corner to corner, unlike the upright gradients of the panel and buttons.
  p.FillLinear(0, 0, w, h, stops, true);
  p.Stroke(Color::Hex(0xffd34a), 8);
  p.RoundedRectangle(24, 24, w - 48, h - 48, 14);
  p.Stroke(Color::Hex(0xffd34a, 0.5f), 4);
  Star(p, w / 2, h / 2, w * 0.26f, w * 0.11f, 5);
  p.Fill(Color::Hex(0xffd34a));
  p.CenteredText("?", w / 2, h * 0.82f, h * 0.12f, Color::Hex(0xfff1b8));
}

void PaintLocked(Painter& p, int rarity) {
  // The same body radius as in PaintCharacter, so the disc keeps its size when the character takes
  // its place.
  const float c = p.width() / 2.0f, r = c * 0.72f;
  static constexpr std::array<unsigned, 5> rim = {0xffd34a, 0xf4f1e8, 0x5cc8ff, 0xc77dff, 0x7dffb0};
  p.Circle(c, c, r);
  p.Fill(Color::Hex(0x1b1f2e), true);
  p.Stroke(Color::Hex(rim[rarity], 0.55f), c * 0.06f);
  p.CenteredText("?", c, c, c * 0.9f, Color::Hex(rim[rarity], 0.8f));
}

void PaintArrow(Painter& p, bool up) {
  const float w = static_cast<float>(p.width()), c = w / 2;
  p.Circle(c, c, c - 4);
  p.Fill(Color::Hex(0x3a4470), true);
  p.Stroke(Color::Hex(0x9fb0e8, 0.7f), 4);
  // The sign flips the arrowhead vertically. In a 96-pixel picture an up arrow has its tip at
  // about 34.6 and its ends at about 55.7, since smaller y is higher.
  const float d = up ? -1.0f : 1.0f;
  p.MoveTo(c - w * 0.2f, c - d * w * 0.08f);
  p.LineTo(c, c + d * w * 0.14f);
  p.LineTo(c + w * 0.2f, c - d * w * 0.08f);
  p.Stroke(Color::Hex(0xf4f1e8), w * 0.09f);
}

void PaintCell(Painter& p) {
  // The width stands in for the height as well, so the cell's picture has to be square.
  const float w = static_cast<float>(p.width());
  p.RoundedRectangle(4, 4, w - 8, w - 8, 18);
  p.Fill(Color::Hex(0x262d4a), true);
  p.Stroke(Color::Hex(0x8fa0d8, 0.35f), 3);
}

}  // namespace

// The order is that of the pool numbers, which PaintBoss also reads as rarity when it adds horns
// and crowns.
const std::array<const char*, 4> kBossPoolNames = {"common", "rare", "epic", "secret"};

// Pool 1 and index 3 give "boss_rare_3". The caller must keep pool within 0 to 3.
std::string BossPictureName(int pool, int index) {
  return std::string("boss_") + kBossPoolNames[pool] + "_" + std::to_string(index);
}

// Uses the character rarities, not the boss pools: rarity 2 gives "locked_Rare".
std::string LockedPictureName(int rarity) { return std::string("locked_") + kPoolNames[rarity]; }

// The element is not part of the name, so one pool and index stands for one picture. The lambda
// copies its numbers and stays usable after this call returns.
void AddBossPictures(PictureLibrary& pictures, int pool, int index, int element) {
  pictures.Add(BossPictureName(pool, index),
               {192, 192, [=](Painter& p) { PaintBoss(p, pool, index, element); }});
}

// Sets what a rarity number means for the rim colours, the pool sizes and the ornaments; the
// spelling, capitals included, goes into picture names such as "character_Common_3".
const std::array<const char*, 5> kPoolNames = {"Legendary", "Common", "Rare", "Epic", "Secret"};
// Door kinds in the order of the kKind colour tables and of the icons in DoorIcon.
const std::array<const char*, 5> kDoorKindNames = {"fire", "ice", "grass", "electric", "brick"};

std::string CharacterPictureName(int rarity, int index) {
  return std::string("character_") + kPoolNames[rarity] + "_" + std::to_string(index);
}

std::string DoorPictureName(int kind) { return std::string("door_") + kDoorKindNames[kind]; }

std::string BackgroundPictureName(int kind, int variant) {
  return std::string("background_") + kDoorKindNames[kind] + "_" + std::to_string(variant);
}

// Registers the fixed set of pictures; bosses come separately through AddBossPictures. The loop
// variables are captured by value, so each painter keeps the number it was registered with.
void AddGamePictures(PictureLibrary& pictures) {
  pictures.Add("background_menu", {720, 1280, PaintMenuBackground});
  for (int kind = 0; kind < 5; ++kind) {
    pictures.Add(DoorPictureName(kind), {192, 96, [kind](Painter& p) { PaintDoor(p, kind); }});
    for (int v = 0; v < 2; ++v)
      pictures.Add(BackgroundPictureName(kind, v),
                   {720, 1280, [kind, v](Painter& p) { PaintBackground(p, kind, v); }});
  }
  for (int i = 0; i < 4; ++i)
    pictures.Add("wall" + std::to_string(i), {128, 48, [i](Painter& p) { PaintWall(p, i); }});
  // How many characters each rarity has, in the order of kPoolNames, 80 in all. A larger pool
  // needs its size raised here, or its last characters have no picture.
  static constexpr std::array<int, 5> sizes = {12, 16, 16, 16, 20};
  for (int rarity = 0; rarity < 5; ++rarity)
    for (int i = 0; i < sizes[rarity]; ++i)
      pictures.Add(CharacterPictureName(rarity, i), {160, 160, [rarity, i](Painter& p) {
                                                       // The braces fill CharacterLook in the order of its
                                                       // fields, rarity before index.
                                                       PaintCharacter(p, {rarity, i});
                                                     }});
  pictures.Add("button_green", {400, 120, [](Painter& p) { PaintPill(p, 0x7bd88f, 0x3fa35a); }});
  pictures.Add("button_blue", {400, 120, [](Painter& p) { PaintPill(p, 0x7bb4ff, 0x3a6fd0); }});
  pictures.Add("button_grey", {400, 120, [](Painter& p) { PaintPill(p, 0x9aa3c0, 0x59607a); }});
  pictures.Add("panel", {560, 640, PaintPanel});
  pictures.Add("icon_pause", {128, 128, [](Painter& p) { PaintRoundIcon(p, 0); }});
  pictures.Add("icon_catalogue", {128, 128, [](Painter& p) { PaintRoundIcon(p, 1); }});
  // Symbol 2 is the gear, drawn by the default case.
  pictures.Add("icon_settings", {128, 128, [](Painter& p) { PaintRoundIcon(p, 2); }});
  pictures.Add("icon_close", {128, 128, [](Painter& p) { PaintRoundIcon(p, 3); }});
  pictures.Add("icon_shop", {128, 128, [](Painter& p) { PaintRoundIcon(p, 4); }});
  pictures.Add("icon_help", {128, 128, [](Painter& p) { PaintRoundIcon(p, 5); }});
  pictures.Add("icon_rate", {128, 128, [](Painter& p) { PaintRoundIcon(p, 6); }});
  pictures.Add("ring", {128, 128, [](Painter& p) {
                          // Half the 8-pixel stroke lies outside the radius, so the ring ends at
                          // 62 of the 64 pixels available.
                          p.Circle(64, 64, 58);
                          p.Stroke(Color::Hex(0xffffff), 8);
                        }});
  pictures.Add("icon_daily", {128, 128, [](Painter& p) { PaintRoundIcon(p, 7); }});
  pictures.Add("icon_gift", {128, 128, [](Painter& p) { PaintRoundIcon(p, 8); }});
  pictures.Add("toggle_on", {160, 80, [](Painter& p) { PaintToggle(p, true); }});
  pictures.Add("toggle_off", {160, 80, [](Painter& p) { PaintToggle(p, false); }});
  pictures.Add("bar_frame", {400, 48, [](Painter& p) { PaintBar(p, false); }});
  pictures.Add("bar_fill", {400, 48, [](Painter& p) { PaintBar(p, true); }});
  pictures.Add("token", {96, 96, PaintToken});
  pictures.Add("new_mark", {64, 64, PaintNewMark});
  pictures.Add("card_back", {200, 280, PaintCardBack});
  // A trophy still to win: a dim cup with a question mark.
  pictures.Add("trophy_locked", {160, 160, [](Painter& p) {
                                   const Color dim = Color::Hex(0x59607a);
                                   p.Circle(80, 80, 74);
                                   p.Fill(Color::Hex(0x222842), true);
                                   p.Stroke(dim, 5);
                                   p.RoundedRectangle(50, 40, 60, 56, 18);
                                   p.Fill(dim);
                                   // The stem overlaps the cup by two pixels above and the foot by
                                   // two below, so that no gap shows between the parts.
                                   p.Rectangle(74, 94, 12, 18);
                                   p.Fill(dim);
                                   p.RoundedRectangle(56, 110, 48, 12, 4);
                                   p.Fill(dim);
                                   // The question mark has the disc's own colour, so it looks cut
                                   // out of the cup.
                                   p.CenteredText("?", 80, 68, 40, Color::Hex(0x222842));
                                 }});
  for (int rarity = 0; rarity < 5; ++rarity)
    pictures.Add(LockedPictureName(rarity),
                 {160, 160, [rarity](Painter& p) { PaintLocked(p, rarity); }});
  pictures.Add("arrow_up", {96, 96, [](Painter& p) { PaintArrow(p, true); }});
  pictures.Add("arrow_down", {96, 96, [](Painter& p) { PaintArrow(p, false); }});
  pictures.Add("cell", {160, 160, PaintCell});
}

}  // namespace rotunda
