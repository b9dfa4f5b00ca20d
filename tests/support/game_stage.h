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
    // Past the first-run screens.
    Press(*game->objects().shell.acceptPolicy->gameObject());
    Frames(30);
    Press(*game->objects().shell.closeTutorial->gameObject());
    Frames(30);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine->input().BeginFrame();
      engine->RunFrame(1.0f / 60.0f);
    }
  }
  // A press at the middle of the object and its release a frame later; true when a control
  // acted on the release.
  bool Press(const SceneObject& o) {
    engine->input().BeginFrame();
    engine->input().Tap(Middle(o));
    engine->RunFrame(1.0f / 60.0f);
    engine->input().BeginFrame();
    engine->RunFrame(1.0f / 60.0f);
    return engine->ui().lastPressed() != nullptr;
  }
  const GameObjects& objects() const { return game->objects(); }
  Scene& scene() { return engine->scene(); }

  TempFolder folder;
  std::optional<Engine> engine;
  std::optional<Game> game;
};

}  // namespace rotunda
