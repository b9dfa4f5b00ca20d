// rotunda-icons DIR: draws the browser page's home-screen icons (icon-192.png, icon-512.png) at
// build time with the game's own art: the first character on the first room's floor.
#include <cairo.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "engine/cairo_painter.h"
#include "scene/game_art.h"

namespace {

// Paints `def` scaled into the square x, y, side of the painter's surface.
void PaintInto(rotunda::CairoPainter& painter, const rotunda::PictureDef& def, float x, float y,
               float side) {
  painter.Save();
  painter.Translate(x, y);
  painter.Scale(side / static_cast<float>(def.width), side / static_cast<float>(def.height));
  def.paint(painter);
  painter.Restore();
}

bool WriteIcon(const rotunda::PictureLibrary& pictures, int size,
               const std::filesystem::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cairo = cairo_create(surface);
  {
    rotunda::CairoPainter painter(cairo, size, size);
    const auto side = static_cast<float>(size);
    if (const rotunda::PictureDef* floor = pictures.Find(rotunda::BackgroundPictureName(0, 0)))
      PaintInto(painter, *floor, 0, 0, side);
    // The maskable icon's safe zone is the middle 80%: the character stays well inside it.
    if (const rotunda::PictureDef* hero = pictures.Find(rotunda::CharacterPictureName(1, 0)))
      PaintInto(painter, *hero, side * 0.2f, side * 0.2f, side * 0.6f);
  }
  const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: rotunda-icons DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  rotunda::PictureLibrary pictures;
  rotunda::AddGamePictures(pictures);
  for (int size : {192, 512}) {
    const std::filesystem::path file = dir / ("icon-" + std::to_string(size) + ".png");
    if (!WriteIcon(pictures, size, file)) {
      std::cerr << "rotunda-icons: cannot write " << file << "\n";
      return 1;
    }
  }
  return 0;
}
