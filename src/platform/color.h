// Colour value type: red, green, blue and opacity, each 0..1.
#pragma once

namespace rotunda {

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;  // 0 fully transparent, 1 opaque

  friend constexpr bool operator==(Color, Color) = default;

  // From 0xRRGGBB and an opacity.
  static constexpr Color Hex(unsigned rgb, float alpha = 1.0f) {
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f,
            alpha};
  }
};

}  // namespace rotunda
