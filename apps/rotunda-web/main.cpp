// rotunda-web: the game in a browser page. The page's start-up script (shell/rotunda.js) has
// mounted the data directory from IndexedDB and fetched the remote settings before main runs, and
// passes the page address's options as arguments. Each animation frame of the browser runs one
// frame of the game (more with --steps, for a bot that plays fast) and draws it.
#include <SDL2/SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/window.h"
#include "runtime/frame_input.h"
#include "scene/bot.h"
#include "scene/game.h"

namespace {

namespace fs = std::filesystem;

// Where the page's data package puts the files and where it mounts the store.
const fs::path kDataDir = "/rotunda";
const fs::path kDataFiles = "/data";
const fs::path kBuiltFiles = "/share";

// A frame longer than this (a hidden tab, a stall) counts as this much game time, as on the
// desktop.
constexpr double kLongestFrame = 0.1;

struct Options {
  bool bot = false;
  std::uint64_t seed = 1;
  std::optional<std::int64_t> frames;
  float frameTime = 0.0f;  // 0: the browser's real frame times
  int steps = 1;           // game frames per animation frame (bot play only)
  bool quiet = false;
  std::vector<std::string> sets;  // "KEY=VALUE"
};

// The running game. The exported calls below reach it; there is one page, so one game.
struct WebGame {
  std::unique_ptr<rotunda::Engine> engine;
  std::unique_ptr<rotunda::Game> game;
  std::unique_ptr<rotunda::Window> window;
  std::unique_ptr<rotunda::Renderer> renderer;
  std::optional<rotunda::Bot> bot;
  Options options;
  std::int64_t frame = 0;
  double lastTime = -1.0;  // ms, the previous animation frame's time stamp
  bool drewFirstFrame = false;
  std::string report;  // kept for the caller of rotunda_report
};

WebGame* running = nullptr;

rotunda::RunResult Result(const WebGame& web) {
  rotunda::RunResult result;
  result.frames = web.frame;
  result.seconds = web.engine->scene().time();
  result.picturesMade = web.renderer ? web.renderer->picturesMade() : 0;
  return result;
}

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

EM_BOOL AnimationFrame(double time, void* data) {
  WebGame& web = *static_cast<WebGame*>(data);
  const double began = emscripten_get_now();
  const double elapsed = web.lastTime < 0 ? 1.0 / 60.0 : (time - web.lastTime) / 1000.0;
  web.lastTime = time;
  const float seconds = web.options.frameTime > 0.0f
                            ? web.options.frameTime
                            : static_cast<float>(std::clamp(elapsed, 0.001, kLongestFrame));

  // The window's events belong to the first game frame of this animation frame.
  web.engine->input().BeginFrame();
  const rotunda::Window::Events events = web.window->Poll(web.engine->input());
  if (events.pause) web.engine->scene().PauseApplication(*events.pause);
  bool going = true;
  for (int i = 0; i < web.options.steps && going; ++i) {
    if (web.options.frames && web.frame >= *web.options.frames) {
      going = false;
      break;
    }
    ++web.frame;
    if (i > 0) web.engine->input().BeginFrame();
    if (web.bot) web.bot->BeforeFrame(web.frame, web.engine->input());
    web.engine->RunFrame(seconds);
  }
  web.renderer->Draw(web.engine->scene());
  web.window->Present();
  rotunda_frame_ended(web.drewFirstFrame ? 0 : 1, emscripten_get_now() - began);
  web.drewFirstFrame = true;
  if (!going || events.quit) {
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
  running->report = running->game->Report(Result(*running)).dump();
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

  // WebGL, the browser's accelerated drawing; the window falls back to SDL's software renderer
  // where the browser has none.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  std::string error;
  web->window = rotunda::Window::Open("Rotunda", web->engine->log(), &error);
  if (!web->window) {
    std::cerr << "rotunda: " << error << "\n";
    return 1;
  }
  web->renderer = std::make_unique<rotunda::Renderer>(web->window->renderer(),
                                                      web->engine->pictures(), web->engine->log());
  web->engine->scene().Load();

  running = web.release();  // lives as long as the page
  emscripten_request_animation_frame_loop(AnimationFrame, running);
  return 0;
}
