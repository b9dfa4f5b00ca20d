// Draws the scene on an SDL renderer in logical 720 x 1280 pixels: the canvases under the world,
// the world through the orthographic camera, then the canvases over the world.
//
// [x] sprites turned and scaled with their objects; the wall band along a closed spline
// [x] images: picture or plain colour, colour and opacity, fill by amount (horizontal from the
//     left, vertical from the bottom, radial from the bottom clockwise)
// [x] texts and world texts through the text cache
// [x] pictures made by our Cairo code on first draw and kept as textures; a large one unused
//     for five seconds (half a second, or at once when another large one is made, if the
//     picture cache holds it) gives its texture back and is made again when next drawn
// [x] painted pictures kept on disk between starts (PictureCache), when the caller gives one
// [x] PNG screenshots of the current frame
// [ ] masks, nine-slice images, text outlines or shadows
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;

namespace rotunda {

class Log;
class PictureCache;
class FirstPictures;
class PictureLibrary;
class Scene;

class Renderer {
 public:
  // None owned; all outlive the renderer. With a `cache`, a picture kept there from an earlier
  // start is read rather than painted, and one painted is kept there.
  Renderer(SDL_Renderer* target, const PictureLibrary& pictures, Log& log,
           PictureCache* cache = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears with the main camera's background and draws one frame; the caller presents it.
  void Draw(const Scene& scene);

  // Writes what the target holds now (call it after Draw, before presenting) as a PNG of all the
  // target's pixels: 720 x 1280 off-screen, a window's size (bars included) on screen. False,
  // with the reason and the file in *error, when it cannot.
  bool SaveScreenshot(const std::filesystem::path& file, std::string* error);

  // Pictures painted ahead for the first frame; taken from there while drawing it, dropped
  // after it.
  void UseFirstPictures(std::unique_ptr<FirstPictures> first);
  // The pictures shown by what is active in the scene now: the first frame's, painted ahead.
  static std::vector<std::string> PicturesShown(const Scene& scene);

  // Pictures made into textures so far (each once).
  std::size_t picturesMade() const;
  // Bytes of the picture textures held now (four a pixel).
  std::size_t pictureBytesHeld() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rotunda
