// The engine assembled: the desktop services, the scene, its systems and the one-frame step that
// every host calls (the desktop window's loop, the headless loop, the tests, a browser's animation
// frame). The program's main and the end-to-end tests drive it.
//
// [x] one game per data folder, refused at once with the holder named
// [x] SQLite preference store handed its writes at the end of every frame, with a hook after each
//     commit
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
#include "platform/ad_mediation.h"
#include "platform/painter.h"
#include "platform/preferences.h"
#include "runtime/frame_input.h"
#include "runtime/scene.h"

namespace rotunda {

class AnimationSystem;
class DataFolderLock;
class FrameLoop;
class JsonRemoteSettings;
class PhysicsWorld;
class PictureCache;
class Renderer;
class ReplayAdMediation;
class ReplayDevice;
class ReplayNamingLog;
class ReplaySession;
class ReplayWebRequests;
struct Replay;
class SeededRandom;
class SpdlogLog;
class SqlitePreferences;
class UiSystem;
class VideoAhead;
class WebRequests;
class Window;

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
  // with nothing to commit, nor after a failed commit), on the thread that committed (the
  // store's writer; the engine's own thread at the end of the scene), with the
  // last frame (1, 2, ...; 0 while the scene loads) the commit holds and the values it left in
  // the file; empty: none. Crash tests log from it.
  std::function<void(std::int64_t frame, const Preferences& committed)> afterCommit;
  // A simulated session: the device's clock (local and UTC alike) reads this moment, in seconds
  // since 1970 UTC, at the first frame and moves on with game time; none: the real clock.
  std::optional<std::int64_t> clockStart;
  // The web requests the scene uses instead of the engine's own (not owned; it outlives the
  // engine's scene). The simulator answers the time service with its own clock through one.
  WebRequests* webRequests = nullptr;
  // Files this session's replay is written to as it goes; empty: none.
  std::vector<std::filesystem::path> recordTo;
  // A replay played in place of the outside (its settings, store, clocks, replies, input and
  // frame times); null: a live session. Check it with CheckReplay first; the data directory must
  // hold no preference store and no settings file yet.
  std::shared_ptr<const Replay> playback;
  // The run will open a window: SDL's video starts before anything else, while the process has
  // one thread (see VideoAhead).
  bool opensWindow = false;
};

struct RunOptions {
  bool headless = false;
  // Stop after this many frames; none: until closed (Run stops a headless run after 600).
  std::optional<std::int64_t> frames;
  float frameTime = 1.0f / 60.0f;    // seconds a headless frame; windows use real time
  bool fixedFrameTime = false;       // a window's frames last frameTime too (a bot playing fast)
  std::filesystem::path screenshot;  // the last frame, as PNG; empty: none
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
  // Throws SettingsError, with the fix in its text, for a settings file or a setting it cannot use,
  // and DataFolderInUse when another game holds the data folder.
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
  // The session's replay, recording or playing; null when neither.
  ReplaySession* replay() { return replay_.get(); }
  // The ads as the game should reach them: through the replay when there is one. The
  // decorator lives as long as the engine.
  AdMediation* WrapAds(AdMediation* ads);

  // Loads the scene (its Awake and OnEnable calls) unless loaded and, for a windowed run, opens
  // the window. False, with the reason in Finish()'s result, when the window cannot open.
  bool Start(const RunOptions& run);
  // One whole frame: the frame's input, the fixed steps with physics and contacts, Update, the
  // due routines, animation, the end-of-frame commit, and in a window the drawing and present.
  // Its time comes from the engine's clock: real time in a window, the fixed frame time headless.
  // False when the game should stop: after the run's last frame, or (running no frame) when the
  // window closes or a quit is requested. Without Start, the first call starts a headless run of
  // the default options.
  bool Frame();
  // Ends the run: the headless screenshot, the window closed, the run's figures. Frames after it
  // start a new headless run.
  RunResult Finish();
  // The run's figures so far (frames, game time, pictures made), as Finish will give them.
  RunResult progress() const;
  // The desktop host: Start, Frame until it says stop, Finish.
  RunResult Run(const RunOptions& run);
  // Runs `work` once, right after the first frame of the next run is presented (headless: after
  // the first frame): for what the first picture does not need, such as opening the sound device,
  // which probes the system's sound servers for tens of milliseconds.
  void AfterFirstFrame(std::function<void()> work);
  // Commits the store and takes the scene down with its systems. Services that the scene's
  // components refer to but the engine does not own (the game's audio mixer) call this before
  // they go.
  void EndScene();

 private:
  float NextFrameSeconds();            // the engine's clock
  static std::int64_t Milliseconds();  // of SDL's performance counter
  void Draw();  // the window's frame, and its screenshot on the run's last frame
  // Where a frame's outside input is settled: the replay records it or puts the recorded one in
  // its place, and the pause is applied. False when a playback has no frame `f`.
  bool TakeFrame(std::int64_t f, float& seconds, std::optional<bool> pause);
  void StartReplay();  // the session, its header and the decorators, before the scene

  EngineOptions options_;
  std::unique_ptr<VideoAhead> video_;     // before every thread; gone after the window
  std::unique_ptr<DataFolderLock> lock_;  // first made, last gone: the folder is ours meanwhile
  std::unique_ptr<SpdlogLog> log_;
  std::unique_ptr<LayeredSettings> settings_;
  std::unique_ptr<TargetWebRequests> webRequests_;  // outlives the scene, whose routines wait on it
  std::unique_ptr<SeededRandom> random_;
  std::unique_ptr<SqlitePreferences> preferences_;
  std::unique_ptr<JsonRemoteSettings> remoteSettings_;
  std::unique_ptr<TargetDevice> device_;
  std::unique_ptr<ReplaySession> replay_;
  std::unique_ptr<ReplayNamingLog> replayLog_;
  std::unique_ptr<ReplayWebRequests> replayWeb_;
  std::unique_ptr<ReplayDevice> replayDevice_;
  std::unique_ptr<ReplayAdMediation> replayAds_;
  std::unique_ptr<PictureCache> pictureCache_;  // outlives the renderers the loops make
  FrameInput input_;
  PictureLibrary pictures_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<FrameLoop> loop_;

  // The run the host started; see Start.
  RunOptions run_;
  bool started_ = false;
  std::int64_t frame_ = 0;  // frames of this run, the one under way included
  RunResult result_;
  std::unique_ptr<Window> window_;                      // windowed runs only
  std::unique_ptr<Renderer> renderer_;                  // draws into window_, so goes before it
  std::int64_t lastMillis_ = 0;                         // Milliseconds() at the last windowed frame
  std::vector<std::function<void()>> afterFirstFrame_;  // run and cleared after frame 1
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
