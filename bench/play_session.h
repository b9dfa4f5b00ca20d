// The game on its engine with the bot playing, as the headless program runs it, for the
// benchmarks that time play: a fresh data directory under the temporary folder, the data files of
// the source tree, dummy SDL video and audio drivers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "scene/bot.h"
#include "scene/game.h"

namespace rotunda {

struct PlaySession {
  static constexpr float kFrameTime = 1.0f / 60.0f;  // seconds of game time a frame
  static constexpr std::uint64_t kBotSeed = 7;
  static constexpr int kFramesIntoARun = 600;  // by then the menu is gone and a room turns

  // `name` names the data directory; `tweak` may change the engine's options before it starts.
  explicit PlaySession(const std::string& name,
                       const std::function<void(EngineOptions&)>& tweak = {}) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    EngineOptions options;
    options.dataDir = dir;
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = ROTUNDA_BUILT_FILES_DIR;
    options.quiet = true;
    if (tweak) tweak(options);
    engine = std::make_unique<Engine>(options);
    game = std::make_unique<Game>(*engine);
    bot = std::make_unique<Bot>(game->objects(), kBotSeed);
    RunOptions run;
    run.headless = true;
    run.frameTime = kFrameTime;
    run.beforeFrame = [this](std::int64_t f, FrameInput& input) {
      frame = f;
      bot->BeforeFrame(f, input);
    };
    engine->Start(run);
  }
  ~PlaySession() {
    bot.reset();
    game.reset();
    engine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  // One frame as the headless program runs it: the bot's input, then logic and physics.
  void Frame() { engine->Frame(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  std::filesystem::path dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Game> game;
  std::unique_ptr<Bot> bot;
  std::int64_t frame = 0;  // frames run so far
};

}  // namespace rotunda
