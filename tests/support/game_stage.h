// The whole game built in one process on a headless engine, past its first-run screens, pressed
// as a person presses it: for tests of what the player meets on screen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "runtime/ui_layout.h"
#include "runtime/ui_system.h"
#include "scene/game.h"
#include "support/temp_folder.h"

namespace rotunda {

inline bool Within(const SceneObject& object, const SceneObject& root) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (o == &root) return true;
  return false;
}

inline Vec2 Middle(const SceneObject& o) {
  const Rect r = LayoutRect(o);
  return {r.x + r.width / 2, r.y + r.height / 2};
}

class GameStage {
 public:
  GameStage() {
    EngineOptions options;
    options.dataDir = folder / "data";
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = std::filesystem::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
    options.quiet = true;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    engine.emplace(options);
    game.emplace(*engine, GameOptions{false});
    RunOptions run;
    run.headless = true;
    run.frames = 2;
    engine->Run(run);
    // From here each frame is one Engine::Frame; a press waits in `tap` for the next frame's input.
    run.frames.reset();
    run.beforeFrame = [this](std::int64_t, FrameInput& input) {
      if (tap) input.Tap(*tap);
      tap.reset();
    };
    engine->Start(run);
    // Past the first-run screens.
    Press(*game->objects().shell.acceptPolicy->gameObject());
    Frames(30);
    Press(*game->objects().shell.closeTutorial->gameObject());
    Frames(30);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame();
  }
  // A press at the middle of the object and its release a frame later; true when a control
  // acted on the release.
  bool Press(const SceneObject& o) {
    tap = Middle(o);
    engine->Frame();
    engine->Frame();
    return engine->ui().lastPressed() != nullptr;
  }
  const GameObjects& objects() const { return game->objects(); }
  Scene& scene() { return engine->scene(); }

  TempFolder folder;
  std::optional<Vec2> tap;  // pressed in the next frame
  std::optional<Engine> engine;
  std::optional<Game> game;
};

}  // namespace rotunda
