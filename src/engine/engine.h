// The engine assembled: the desktop services, the scene, its systems and the two loops (a window,
// or headless with a fixed frame time). The program's main and the end-to-end tests drive it.
//
// [x] SQLite preference store committed at the end of every frame, with a hook after each commit
// [x] service settings from the command line, the environment and the settings file
// [x] web requests moved on once per frame, before the frame's game code
// [x] remote settings fetched at start-up and cached, else the cached copy, else the bundled file
// [x] headless frames with an optional off-screen screenshot of the last frame
// [x] a resizable window with real frame times
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/layered_settings.h"
#include "platform/painter.h"
#include "platform/preferences.h"
#include "runtime/frame_input.h"
#include "runtime/scene.h"

namespace rotunda {

class AnimationSystem;
class FrameLoop;
class JsonRemoteSettings;
class PhysicsWorld;
class PictureCache;
class SeededRandom;
class SpdlogLog;
class SqlitePreferences;
class UiSystem;

// The backends that differ by target: libcurl and the Linux desktop, or the browser's fetch and
// facts. Both pairs have the same constructors and calls.
#ifdef __EMSCRIPTEN__
class FetchWebRequests;
class BrowserDevice;
using TargetWebRequests = FetchWebRequests;
using TargetDevice = BrowserDevice;
#else
class CurlWebRequests;
class DesktopDevice;
using TargetWebRequests = CurlWebRequests;
using TargetDevice = DesktopDevice;
#endif

struct EngineOptions {
  std::filesystem::path dataDir;    // the preference store, caches and the log live here
  std::filesystem::path dataFiles;  // data/scene.json and data/remote-settings.json
  // Files the build made (share/rotunda/clips), beside the program.
  std::filesystem::path builtFiles;
  std::uint64_t seed = 1;  // the one random source
  // Trace lines only to the log file, the terminal showing warnings and errors; false (the
  // program's --verbose) shows every line on the terminal too.
  bool quiet = true;
  // The settings file; empty: <dataDir>/settings.json when it exists. A file given here must exist.
  std::filesystem::path settingsFile;
  // Key -> text from the command line, winning over the environment and the file; later wins.
  std::vector<std::pair<std::string, std::string>> settingOverrides;
  EnvironmentLookup environment;  // empty: the process's environment
  // Called after each commit of the preference store that reached the file (not after a frame
  // with nothing to commit, nor after a failed commit); empty: none. Crash tests log from it.
  std::function<void(const Preferences& committed)> afterCommit;
};

struct RunOptions {
  bool headless = false;
  std::optional<std::int64_t> frames;  // stop after this many frames; none: until closed
  float frameTime = 1.0f / 60.0f;      // seconds a headless frame; windows use real time
  std::filesystem::path screenshot;    // the last frame, as PNG; empty: none
  // Called before each frame with its number (1, 2, ...); fills the frame's pointer input.
  std::function<void(std::int64_t frame, FrameInput& input)> beforeFrame;
};

struct RunResult {
  std::int64_t frames = 0;
  double seconds = 0.0;  // game time
  std::size_t picturesMade = 0;
  bool ok = true;
  std::string error;  // why the run could not go on (no display, screenshot not written)
};

class Engine {
 public:
  // Throws SettingsError, with the fix in its text, for a settings file or a setting it cannot use.
  explicit Engine(EngineOptions options);
  ~Engine();

  Scene& scene() { return *scene_; }
  PictureLibrary& pictures() { return pictures_; }
  FrameInput& input() { return input_; }
  const UiSystem& ui() const { return *ui_; }  // the scene's presses; made with the engine
  Log& log();
  const EngineOptions& options() const { return options_; }

  ServiceSettings& settings();
  PhysicsWorld& physics() { return *physics_; }  // benchmarks compare it with bare Box2D
  TargetWebRequests& webRequests() { return *webRequests_; }

  // Loads the scene (its Awake and OnEnable calls) and runs frames until done.
  RunResult Run(const RunOptions& run);
  // One frame without drawing; the scene must be loaded.
  void RunFrame(float seconds);
  // Commits the store and takes the scene down with its systems. Services that the scene's
  // components refer to but the engine does not own (the game's audio mixer) call this before
  // they go.
  void EndScene();

 private:
  RunResult RunHeadless(const RunOptions& run);
  RunResult RunWindow(const RunOptions& run);
  void CommitPreferences();  // and tells afterCommit when it reached the file

  EngineOptions options_;
  std::unique_ptr<SpdlogLog> log_;
  std::unique_ptr<LayeredSettings> settings_;
  std::unique_ptr<TargetWebRequests> webRequests_;  // outlives the scene, whose routines wait on it
  std::unique_ptr<SeededRandom> random_;
  std::unique_ptr<SqlitePreferences> preferences_;
  std::unique_ptr<JsonRemoteSettings> remoteSettings_;
  std::unique_ptr<TargetDevice> device_;
  std::unique_ptr<PictureCache> pictureCache_;  // outlives the renderers the loops make
  FrameInput input_;
  PictureLibrary pictures_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<FrameLoop> loop_;
};

// How long the start-up fetch of the remote settings may hold up the start.
inline constexpr double kRemoteSettingsWaitSeconds = 1.5;

// The remote settings at start-up: fetched from "remoteSettings.url" when set, waiting at most
// `waitSeconds`, and cached in `cacheFile`; failing that (logged in one line), the cache, then
// `bundledFile`. One more info line says which copy is used.
std::unique_ptr<JsonRemoteSettings> StartRemoteSettings(const ServiceSettings& settings,
                                                        TargetWebRequests& web,
                                                        const std::filesystem::path& cacheFile,
                                                        const std::filesystem::path& bundledFile,
                                                        double waitSeconds, Log& log);

// The default data directory: $XDG_DATA_HOME/rotunda, else ~/.local/share/rotunda.
std::filesystem::path DefaultDataDir();

}  // namespace rotunda
