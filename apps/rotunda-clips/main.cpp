// rotunda-clips DIR: synthesises every sound clip of the game once, at build time, into DIR as
// WAV files, so that the game's start-up only reads them.
#include <filesystem>
#include <future>
#include <iostream>
#include <vector>

#include "scene/sound_clips.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: rotunda-clips DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::cerr << "rotunda-clips: cannot make " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  std::vector<std::future<bool>> written;
  for (const std::string& name : rotunda::ClipNames()) {
    written.push_back(std::async(std::launch::async, [dir, name] {
      return rotunda::WriteWav(dir / (name + ".wav"), rotunda::SynthesiseClip(name),
                               rotunda::kClipSampleRate);
    }));
  }
  bool ok = true;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (!written[i].get()) {
      std::cerr << "rotunda-clips: cannot write " << (dir / (rotunda::ClipNames()[i] + ".wav"))
                << "\n";
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
