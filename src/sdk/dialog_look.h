// The pictures a stand-in's window (the rate-us dialog, the test store) is drawn with, so that it
// looks like the game it opens over. An empty name keeps that part's flat colour: tests, and a
// game without those pictures.
#pragma once

#include <string>

#include "runtime/ui.h"

namespace rotunda {

struct DialogLook {
  std::string panel;      // the window's panel
  std::string primary;    // its main action: buy, rate us in the store
  std::string secondary;  // the other actions: cancel, write to us, not now
  std::string slot;       // a star's place in the rate-us row

  // Draws `image` with `picture` instead of its flat colour, keeping the colour's opacity.
  static void Dress(Image* image, const std::string& picture) {
    if (picture.empty()) return;
    image->sprite = picture;
    image->color = Color{1, 1, 1, image->color.a};
  }
};

}  // namespace rotunda
