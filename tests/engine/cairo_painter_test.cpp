/*
 * Paints small pictures through CairoPainter and checks single pixels of the result, so that a
 * fault in shape, colour or placement shows up as a wrong value at a known point. Most tests hand
 * a painting function to Paint, which returns a 64 by 64 picture as packed pixels, and then read
 * them with At or reduce them to an ink box or a weighted centre. Sample points keep clear of
 * edges where smoothing would blend colours, or the checks allow a small tolerance. The last test
 * writes PNG files to a temporary folder instead.
 */
#include "engine/cairo_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace rotunda {
namespace {

constexpr int kSide = 64;
constexpr float kMid = kSide / 2.0f;
constexpr Color kRed{1, 0, 0, 1};

// At and InkOf index with kSide, so they are right only for pictures of the size made here.
std::vector<std::uint32_t> Paint(std::function<void(Painter&)> paint) {
  return CairoPainter::PaintPicture({kSide, kSide, std::move(paint)});
}
// Rows follow one another without padding: (5, 5) is element 5 * 64 + 5 = 325.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kSide + x];
}

TEST(CairoPainterTest, APictureIsItsPixelsRowByRowAndTransparentWhereNothingWasPainted) {
  const auto pixels = CairoPainter::PaintPicture({3, 2, [](Painter& p) {
                                                    EXPECT_EQ(p.width(), 3);
                                                    EXPECT_EQ(p.height(), 2);
                                                    p.Rectangle(2, 1, 1, 1);
                                                    p.Fill(kRed);
                                                  }});
  // The painted pixel (2, 1) is element 1 * 3 + 2 = 5, the last of six. Its value holds alpha in
  // the top byte, then red, green and blue.
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0xffff0000}));
  // A picture without a painting function is valid and fully transparent; one without width has no
  // pixels at all.
  EXPECT_EQ(CairoPainter::PaintPicture({4, 4, nullptr}), std::vector<std::uint32_t>(16, 0));
  EXPECT_TRUE(CairoPainter::PaintPicture({0, 4, nullptr}).empty());
}

TEST(CairoPainterTest, PixelsArePremultipliedAndUnpremultiplyRestoresTheColour) {
  auto pixels = Paint([](Painter& p) {
    p.Rectangle(0, 0, kSide, kSide);
    p.Fill({1, 0.5f, 0, 0.5f});
  });
  // Alpha 0.5 is stored as 0x80. Each colour is multiplied by it: red 1 * 0.5 gives 0x80 and green
  // 0.5 * 0.5 gives 0x40.
  EXPECT_EQ(At(pixels, 5, 5), 0x80804000u);
  UnpremultiplyPixels(pixels);
  // Dividing by alpha gives red 0x80 * 255 / 0x80 = 0xff and green 0x40 * 255 / 0x80 = 127.5,
  // rounded to 0x80. Alpha itself stays as it was.
  EXPECT_EQ(At(pixels, 5, 5), 0x80ff8000u);
}

TEST(CairoPainterTest, ShapesLandWhereThePictureSaysWithYDownAndClockwiseAngles) {
  struct Case {
    const char* name;
    std::function<void(Painter&)> paint;
    // Painted points must be exactly opaque red and clear ones exactly zero, so a point on a
    // smoothed edge would fail either way.
    std::vector<std::pair<int, int>> painted, clear;
  };
  const Case cases[] = {
      {"a circle",
       [](Painter& p) {
         // With radius 10 around (32, 32), the point 8 above the centre is inside and the point 12
         // above it is outside.
         p.Circle(kMid, kMid, 10);
         p.Fill(kRed);
       },
       {{32, 32}, {32, 24}},
       {{32, 20}, {2, 2}}},
      {"a turn of 90 degrees points right to down",
       [](Painter& p) {
         // Moving the origin first makes the turn happen around the middle of the canvas. The bar
         // then covers x 30 to 34 and y 32 to 52. The clear points catch a missing turn, at (45,
         // 32), and a turn the other way, at (32, 19).
         p.Translate(kMid, kMid);
         p.Rotate(90);
         p.Rectangle(0, -2, 20, 4);
         p.Fill(kRed);
       },
       {{32, 45}},
       {{45, 32}, {32, 19}}},
      {"an arc from 0 to 90 degrees sweeps through the bottom right",
       [](Painter& p) {
         // Starting at the centre joins it to the arc, and closing the path makes a quarter wedge
         // rather than a thin segment.
         p.MoveTo(kMid, kMid);
         p.Arc(kMid, kMid, 20, 0, 90);
         p.ClosePath();
         p.Fill(kRed);
       },
       {{40, 40}},
       {{40, 24}, {24, 40}}},
      {"a rounded rectangle leaves its corners",
       [](Painter& p) {
         // The corner circle is centred on (16, 16), about 20 away from pixel (1, 1), which is
         // more than its radius of 16. The middles of the sides stay painted.
         p.RoundedRectangle(0, 0, kSide, kSide, 16);
         p.Fill(kRed);
       },
       {{32, 1}, {1, 32}},
       {{1, 1}, {62, 62}}},
      {"a clip keeps the paint inside",
       [](Painter& p) {
         p.Rectangle(0, 0, kMid, kSide);
         p.Clip();
         // The second rectangle covers the whole canvas, so only the clip can keep x = 50 clear.
         p.Rectangle(0, 0, kSide, kSide);
         p.Fill(kRed);
       },
       {{10, 10}},
       {{50, 10}}},
      {"a stroke paints the outline only",
       [](Painter& p) {
         p.Rectangle(10, 10, 44, 44);
         // The stroke is centred on the outline: the left side at x = 10 is painted from 8 to 12,
         // while the middle stays clear.
         p.Stroke(kRed, 4);
       },
       {{10, 32}},
       {{32, 32}}},
      {"save and restore undo a transform",
       [](Painter& p) {
         // If the scale survived the restore, the rectangle would shrink to the single pixel (4,
         // 4), which is the point expected to be clear.
         p.Save();
         p.Scale(0.1f, 0.1f);
         p.Restore();
         p.Rectangle(40, 40, 10, 10);
         p.Fill(kRed);
       },
       {{45, 45}},
       {{4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixels = Paint(c.paint);
    for (auto [x, y] : c.painted) EXPECT_EQ(At(pixels, x, y), 0xffff0000u) << x << ", " << y;
    for (auto [x, y] : c.clear) EXPECT_EQ(At(pixels, x, y), 0u) << x << ", " << y;
  }
}

TEST(CairoPainterTest, GradientsRunFromTheirFirstStopToTheirLast) {
  const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  // The limits leave some room because a pixel is sampled at its centre: the first one lies 0.5 /
  // 64 along the gradient, already about two levels away from pure red.
  const auto red = [](std::uint32_t c) { return (c >> 16 & 0xff) > 0xf0 && (c & 0xff) < 0x10; };
  const auto blue = [](std::uint32_t c) { return (c & 0xff) > 0xf0 && (c >> 16 & 0xff) < 0x10; };
  const auto linear = Paint([&](Painter& p) {
    p.Rectangle(0, 0, kSide, kSide);
    p.FillLinear(0, 0, kSide, 0, stops);
  });
  EXPECT_TRUE(red(At(linear, 0, 10))) << std::hex << At(linear, 0, 10);
  EXPECT_TRUE(blue(At(linear, 63, 10))) << std::hex << At(linear, 63, 10);
  const auto radial = Paint([&](Painter& p) {
    p.Rectangle(0, 0, kSide, kSide);
    p.FillRadial(kMid, kMid, kMid, stops);
  });
  EXPECT_TRUE(red(At(radial, 32, 32))) << std::hex << At(radial, 32, 32);
  // The corner is about 45 from the centre, beyond the radius of 32, so the last stop's colour
  // must carry on outside the circle.
  EXPECT_TRUE(blue(At(radial, 0, 0))) << std::hex << At(radial, 0, 0);
}

// A large radial gradient is worked out at a lower resolution and scaled up: every pixel stays
// within a few levels of the exact colour at its distance from the centre, the centre included.
TEST(CairoPainterTest, LargeRadialGradientStaysCloseToTheExactColourEverywhere) {
  constexpr int kSize = 600;
  constexpr float kRadius = 256.0f;
  const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  PictureDef def{kSize, kSize, [&](Painter& p) {
                   p.Rectangle(0, 0, kSize, kSize);
                   // The extra half puts the gradient's centre on the centre of pixel (300, 300),
                   // so the distance below needs only whole pixel offsets.
                   p.FillRadial(kSize / 2.0f + 0.5f, kSize / 2.0f + 0.5f, kRadius, stops);
                 }};
  const std::vector<std::uint32_t> pixels = CairoPainter::PaintPicture(def);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize));
  int worst = 0;
  for (int y = 0; y < kSize; y += 7) {
    for (int x = 0; x < kSize; x += 7) {
      // The centre of pixel (x, y) sits at x + 0.5: distance from the gradient's centre.
      const float d = std::hypot(x - kSize / 2.0f, y - kSize / 2.0f);
      // Beyond the radius the expected colour stays at the last stop. At distance 128, t is 0.5
      // and both channels should be near 128; at the corner, about 424 away, t is 1 and the pixel
      // should be pure blue.
      const float t = std::min(d / kRadius, 1.0f);
      const std::uint32_t c = pixels[static_cast<std::size_t>(y) * kSize + x];
      worst = std::max(worst, std::abs(static_cast<int>(c >> 16 & 0xff) -
                                       static_cast<int>(std::lround(255 * (1 - t)))));
      worst = std::max(
          worst, std::abs(static_cast<int>(c & 0xff) - static_cast<int>(std::lround(255 * t))));
    }
  }
  EXPECT_LE(worst, 4);
}

TEST(CairoPainterTest, CenteredTextPutsItsInkAroundThePoint) {
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    const auto pixels = Paint([&](Painter& p) {
      p.MoveTo(0, 0);
      p.LineTo(kSide, kSide);  // the text does not paint a path left before it
      p.CenteredText("88", 40, 24, 20, kRed, bold);
      // If the diagonal were still the current path, this stroke would paint it and pull the ink's
      // centre towards (32, 32).
      p.Stroke(kRed, 1);
    });
    double sumX = 0, sumY = 0, weight = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Weighting by alpha lets the smoothed edges of the glyphs count in part, which makes the
        // mean finer than a whole pixel.
        const double a = At(pixels, x, y) >> 24;
        sumX += a * x;
        sumY += a * y;
        weight += a;
      }
    ASSERT_GT(weight, 0);
    // Pixel indices name the left and top edges, half a pixel before the centres, so the expected
    // mean is 39.5 for a text centred on 40.
    EXPECT_NEAR(sumX / weight, 40 - 0.5, 1.5);
    EXPECT_NEAR(sumY / weight, 24 - 0.5, 1.5);
  }
}

// The ink's columns and rows: the first and the last one painted at all.
struct InkBox {
  // The starting values are inverted so that the first inked pixel sets all four. A picture
  // without ink keeps left at 64 and right at -1, which counts as no ink on either side.
  int left = kSide, right = -1, top = kSide, bottom = -1;
};
InkBox InkOf(const std::vector<std::uint32_t>& pixels) {
  InkBox box;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (At(pixels, x, y) >> 24) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

TEST(CairoPainterTest, PlacedTextSitsOnTheSideOfThePointItsFractionsSay) {
  struct Case {
    const char* name;
    float across, down;
    bool left, right, above, below;  // some ink on that side of (32, 32)
  };
  const Case cases[] = {
      {"left edge at the point, top at the point", 0.0f, 0.0f, false, true, false, true},
      {"right edge at the point, bottom at the point", 1.0f, 1.0f, true, false, true, false},
      {"middle at the point", 0.5f, 0.5f, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float width = 0;
    const InkBox ink = InkOf(Paint([&](Painter& p) {
      // Measuring needs a Painter, so the width is taken inside the painting function and checked
      // once Paint has returned.
      width = p.TextWidth("88", 12);
      p.PlacedText("88", kMid, kMid, c.across, c.down, 12, kRed);
    }));
    EXPECT_GT(width, 8.0f);
    // One pixel of slack on each side keeps a smoothed edge at the point from counting as ink
    // beyond it: ink must start before 31 or end after 33.
    EXPECT_EQ(ink.left < kMid - 1, c.left);
    EXPECT_EQ(ink.right > kMid + 1, c.right);
    EXPECT_EQ(ink.top < kMid - 1, c.above);
    EXPECT_EQ(ink.bottom > kMid + 1, c.below);
  }
}

TEST(CairoPainterTest, ADashedStrokeLeavesGapsUntilTheDashesAreCleared) {
  const float dashes[] = {4.0f, 4.0f};
  const auto pixels = Paint([&](Painter& p) {
    p.SetDash(dashes);
    p.MoveTo(0, 10);
    p.LineTo(kSide, 10);
    p.Stroke(kRed, 2);
    // An empty pattern means a solid line again; without this call the second line would have gaps
    // too.
    p.SetDash({});
    p.MoveTo(0, 20);
    p.LineTo(kSide, 20);
    p.Stroke(kRed, 2);
  });
  // The pattern starts with the line at x = 0: pixels 0 to 3 are painted and 4 to 7 are left out.
  // A width of 2 around y = 10 fills rows 9 and 10 completely, so the painted pixel is fully
  // opaque.
  EXPECT_EQ(At(pixels, 2, 10), 0xffff0000u);
  EXPECT_EQ(At(pixels, 6, 10), 0u);
  for (int x = 0; x < kSide; ++x) EXPECT_EQ(At(pixels, x, 20), 0xffff0000u) << x;
}

TEST(CairoPainterTest, WritePngWritesTheFileOrSaysWhy) {
  const TempFolder folder;
  std::string error;
  ASSERT_TRUE(CairoPainter::WritePng({8, 4, nullptr}, folder / "a.png", &error)) << error;
  std::ifstream png(folder / "a.png", std::ios::binary);
  std::string magic(4, '\0');
  png.read(magic.data(), 4);
  // A PNG file starts with these four bytes. The hex escape ends before the P because P is not a
  // hex digit.
  EXPECT_EQ(magic, "\x89PNG");

  // The folder "no" does not exist and is not created for the caller; the error has to name the
  // file.
  EXPECT_FALSE(CairoPainter::WritePng({8, 4, nullptr}, folder / "no" / "b.png", &error));
  EXPECT_NE(error.find("b.png"), std::string::npos) << error;
  // An empty picture is refused, and no file is left behind.
  EXPECT_FALSE(CairoPainter::WritePng({0, 4, nullptr}, folder / "c.png", &error));
  EXPECT_FALSE(std::filesystem::exists(folder / "c.png"));
}

}  // namespace
}  // namespace rotunda
