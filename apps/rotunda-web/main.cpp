// rotunda-web: the game in a browser page. The page's start-up script (page/start.js) has
// mounted the data directory from IndexedDB and fetched the remote settings before main runs, and
// passes the page address's options as arguments. Each animation frame of the browser runs one
// frame of the game through the engine's one-frame call, which polls, steps and draws as on the
// desktop (more frames with --steps, for a bot that plays fast).
#include <SDL2/SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "platform/service_settings.h"
#include "runtime/frame_input.h"
#include "scene/bot.h"
#include "scene/game.h"

namespace {

namespace fs = std::filesystem;

// Where the page's data package puts the files and where it mounts the store.
const fs::path kDataDir = "/rotunda";
const fs::path kDataFiles = "/data";
const fs::path kBuiltFiles = "/share";

struct Options {
  bool bot = false;
  std::uint64_t seed = 1;
  std::optional<std::int64_t> frames;
  float frameTime = 0.0f;  // 0: the browser's real frame times, as a desktop window's
  int steps = 1;           // game frames per animation frame (bot play only)
  bool quiet = false;
  std::vector<std::string> sets;  // "KEY=VALUE"
};

// The running game. The exported calls below reach it; there is one page, so one game.
struct WebGame {
  std::unique_ptr<rotunda::Engine> engine;
  std::unique_ptr<rotunda::Game> game;
  std::optional<rotunda::Bot> bot;
  Options options;
  bool drewFirstFrame = false;
  std::string report;  // kept for the caller of rotunda_report
};

WebGame* running = nullptr;

// Tells the page's script what happened: the store may have changed, the first frame is drawn
// (and how long this one's work took, for the benchmarks), the game stopped.
// clang-format off: JavaScript
EM_JS(void, rotunda_frame_ended, (int firstFrame, double workMs), {
  if (Module.rotundaStore) Module.rotundaStore.frameEnded();
  const times = Module.rotundaFrameTimes || (Module.rotundaFrameTimes = []);
  times.push(workMs);
  if (times.length > 600) times.shift();
  if (firstFrame && Module.onRotundaFirstFrame) Module.onRotundaFirstFrame();
});
// clang-format on

// clang-format off: JavaScript
EM_JS(void, rotunda_stopped, (), {
  if (Module.onRotundaStopped) Module.onRotundaStopped();
});
// clang-format on

EM_BOOL AnimationFrame(double, void* data) {
  WebGame& web = *static_cast<WebGame*>(data);
  const double began = emscripten_get_now();
  bool going = true;
  try {
    for (int i = 0; i < web.options.steps && going; ++i) going = web.engine->Frame();
  } catch (const std::exception& e) {
    // A setting a component reads late, say: the page stops with the reason on its console.
    std::cerr << "rotunda: " << e.what() << "\n";
    going = false;
  }
  rotunda_frame_ended(web.drewFirstFrame ? 0 : 1, emscripten_get_now() - began);
  web.drewFirstFrame = true;
  if (!going) {
    rotunda_stopped();
    return EM_FALSE;
  }
  return EM_TRUE;
}

}  // namespace

extern "C" {

// The run's figures as JSON, the same as the desktop's --report; "{}" before the game runs.
EMSCRIPTEN_KEEPALIVE const char* rotunda_report() {
  if (!running || !running->game) return "{}";
  running->report = running->game->Report(running->engine->progress()).dump();
  return running->report.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  auto web = std::make_unique<WebGame>();
  Options& o = web->options;
  CLI::App app{"Rotunda in the browser; the page passes its address's options"};
  app.add_flag("--bot", o.bot, "Let the bot play through the pointer input");
  app.add_option("--seed", o.seed, "Seed of the random source")->check(CLI::NonNegativeNumber);
  app.add_option("--frames", o.frames, "Stop after N frames")->check(CLI::PositiveNumber);
  app.add_option("--frame-time", o.frameTime, "Seconds of game time per frame (default: real)")
      ->check(CLI::Range(0.001f, 1.0f));
  app.add_option("--steps", o.steps, "Game frames per animation frame, for the bot")
      ->check(CLI::Range(1, 64));
  app.add_flag("--quiet", o.quiet, "Only warnings and errors on the console");
  app.add_option("--set", o.sets, "Set a setting (KEY=VALUE)")->take_all()->expected(1);
  try {
    app.parse(argc, argv);
    if (o.steps > 1 && !o.bot) throw CLI::ValidationError("--steps", "needs --bot");
  } catch (const CLI::ParseError& e) {
    std::cerr << "rotunda: " << e.what() << "\n";
    return 2;
  }

  rotunda::EngineOptions engineOptions;
  engineOptions.dataDir = kDataDir;
  engineOptions.dataFiles = kDataFiles;
  engineOptions.builtFiles = kBuiltFiles;
  engineOptions.seed = o.seed;
  engineOptions.quiet = o.quiet;
  for (const std::string& set : o.sets) {
    const std::size_t equals = set.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::cerr << "rotunda: --set " << set << ": expected KEY=VALUE\n";
      return 2;
    }
    engineOptions.settingOverrides.emplace_back(set.substr(0, equals), set.substr(equals + 1));
  }
  // A bot that plays several frames an animation frame runs at a fixed frame time.
  if (o.steps > 1 && o.frameTime <= 0.0f) o.frameTime = 1.0f / 60.0f;

  try {
    web->engine = std::make_unique<rotunda::Engine>(engineOptions);
    web->game = std::make_unique<rotunda::Game>(*web->engine);
  } catch (const std::exception& e) {
    std::cerr << "rotunda: " << e.what() << "\n";
    return 1;
  }
  if (o.bot) web->bot.emplace(web->game->objects(), o.seed);

  rotunda::RunOptions run;
  run.frames = o.frames;
  if (o.frameTime > 0.0f) {
    run.frameTime = o.frameTime;
    run.fixedFrameTime = true;
  }
  run.beforeFrame = [game = web.get()](std::int64_t f, rotunda::FrameInput& in) {
    if (game->bot) game->bot->BeforeFrame(f, in);
  };
  // WebGL, the browser's accelerated drawing; the window falls back to SDL's software renderer
  // where the browser has none.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  try {
    if (!web->engine->Start(run)) {
      std::cerr << "rotunda: " << web->engine->Finish().error << "\n";
      return 1;
    }
  } catch (const rotunda::SettingsError& e) {
    // Components read their settings as the scene loads: the same clean stop as at start-up.
    std::cerr << "rotunda: " << e.what() << "\n";
    return 1;
  }

  running = web.release();  // lives as long as the page
  emscripten_request_animation_frame_loop(AnimationFrame, running);
  return 0;
}
