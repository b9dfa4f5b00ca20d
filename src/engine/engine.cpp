#include "engine/engine.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "engine/data_folder_lock.h"
#include "engine/first_pictures.h"
#include "engine/json_remote_settings.h"
#include "engine/layered_settings.h"
#include "engine/offscreen.h"
#include "engine/physics_world.h"
#include "engine/picture_cache.h"
#include "engine/renderer.h"
#include "engine/replay_ad_mediation.h"
#include "engine/replay_device.h"
#include "engine/replay_purchases.h"
#include "engine/replay_session.h"
#include "engine/replay_web_requests.h"
#include "engine/spdlog_log.h"
#include "engine/sqlite_preferences.h"
#include "engine/window.h"
#include "runtime/animation_system.h"
#include "runtime/frame_loop.h"
#include "runtime/seeded_random.h"
#include "runtime/ui_system.h"
#ifdef __EMSCRIPTEN__
#include "web/browser_device.h"
#include "web/fetch_web_requests.h"
#else
#include "engine/curl_web_requests.h"
#include "engine/desktop_device.h"
#endif

namespace rotunda {
namespace {

// A window frame longer than this (a stall, a debugger) counts as this much game time, so the
// physics never has to catch up seconds at once.
constexpr float kLongestFrame = 0.1f;
// A headless run without a frame count stops after this many.
constexpr std::int64_t kHeadlessFrames = 600;

const char* kRemoteSettingsReply = "the reply of remoteSettings.url";

// The text of the remote settings a session plays with: the file read, or the fetched copy,
// which is cached whole.
std::optional<std::string> RemoteSettingsText(const JsonRemoteSettings& remote,
                                              const std::filesystem::path& cacheFile) {
  if (remote.source().empty()) return std::nullopt;
  std::ifstream in(
      remote.source() == kRemoteSettingsReply ? cacheFile : std::filesystem::path(remote.source()),
      std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whole-process timings (start to the first present, the last frame to exit) can only be taken
// from outside the process, and only the process knows when those moments are. A program that
// starts the game with ROTUNDA_TIMESTAMP_FD=N gets "<moment> <CLOCK_MONOTONIC nanoseconds>" lines
// on that descriptor at each of them.
class Timestamps {
 public:
  Timestamps() {
    const char* fd = std::getenv("ROTUNDA_TIMESTAMP_FD");
    if (!fd || !*fd) return;
    char* end = nullptr;
    const long n = std::strtol(fd, &end, 10);
    if (*end == '\0' && n > STDERR_FILENO && n < 1024) fd_ = static_cast<int>(n);
  }
  void Mark(const char* moment) const {
    if (fd_ < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%s %lld\n", moment,
                      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    while (write(fd_, line, static_cast<std::size_t>(length)) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "rotunda";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/rotunda";
  return std::filesystem::current_path() / ".rotunda";
}

std::unique_ptr<JsonRemoteSettings> StartRemoteSettings(const ServiceSettings& settings,
                                                        TargetWebRequests& web,
                                                        const std::filesystem::path& cacheFile,
                                                        const std::filesystem::path& bundledFile,
                                                        double waitSeconds, Log& log) {
  const std::vector<std::filesystem::path> files{cacheFile, bundledFile};
  std::unique_ptr<JsonRemoteSettings> remote;
  const std::optional<std::string> url = settings.Text("remoteSettings.url");
  if (!url || url->empty()) {
    log.Info("remote settings: remoteSettings.url is not set, so the channel is off");
    remote = JsonRemoteSettings::Load(files, log);
  } else if (const auto reply = web.GetAndWait(*url, waitSeconds); reply->networkError) {
    log.Warning("remote settings: the fetch from remoteSettings.url failed: " + reply->error);
    remote = JsonRemoteSettings::Load(files, log);
  } else if (reply->status < 200 || reply->status > 299) {
    log.Warning("remote settings: remoteSettings.url answered with HTTP status " +
                std::to_string(reply->status) + " instead of the settings");
    remote = JsonRemoteSettings::Load(files, log);
  } else {
    remote =
        JsonRemoteSettings::FromFetched(reply->body, kRemoteSettingsReply, cacheFile, files, log);
  }
  log.Info(remote->source().empty() ? "remote settings: none found; every key reads as its default"
                                    : "remote settings: using " + remote->source());
  return remote;
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  if (options_.opensWindow) video_ = std::make_unique<VideoAhead>();
  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  // Before anything in the folder is touched, the log file included: a second game here must
  // leave the first one's files alone.
  if (!ec) lock_ = std::make_unique<DataFolderLock>(options_.dataDir);
  log_ = std::make_unique<SpdlogLog>(
      ec ? std::filesystem::path{} : options_.dataDir / "rotunda.log", options_.quiet);
  if (ec)
    log_->Error("cannot make the data directory " + options_.dataDir.string() + ": " +
                ec.message() + "; nothing will be kept (choose another with --data-dir)");
  if (lock_ && !lock_->held())
    log_->Warning("data folder: " + lock_->problem() +
                  "; another game started on this folder would not be stopped");

  SettingsSources sources;
  sources.overrides = options_.settingOverrides;
  sources.environment =
      options_.environment ? options_.environment : LayeredSettings::ProcessEnvironment();
  sources.fileRequired = !options_.settingsFile.empty();
  sources.file = sources.fileRequired ? options_.settingsFile : options_.dataDir / "settings.json";
  if (options_.playback) {  // the recorded settings only
    sources.overrides = PlaybackSettings(options_.playback->header);
    sources.environment = [](const std::string&) { return std::optional<std::string>(); };
    sources.fileRequired = false;
    sources.file = options_.dataDir / "settings.json";
  }
  settings_ = LayeredSettings::Load(std::move(sources), *log_);
  webRequests_ = std::make_unique<TargetWebRequests>(WebRequestOptionsFrom(*settings_), *log_);

  random_ = std::make_unique<SeededRandom>(options_.seed);
  const std::filesystem::path storeFile = options_.dataDir / "preferences.sqlite3";
  if (options_.playback) {
    const std::string error = WriteRecordedStore(options_.playback->header, storeFile, *log_);
    if (!error.empty())
      throw ReplayError("replay " + options_.playback->file.string() + ": " + error);
  }
  preferences_ = SqlitePreferences::Open(storeFile, *log_);
  if (options_.afterCommit) preferences_->OnCommitted(options_.afterCommit);
  // Before the scene loads, so every component reads the fetched values from its first call.
  if (!options_.playback) {
    remoteSettings_ = StartRemoteSettings(
        *settings_, *webRequests_, options_.dataDir / "remote-settings.json",
        options_.dataFiles / "remote-settings.json", kRemoteSettingsWaitSeconds, *log_);
  } else if (const auto& text = options_.playback->header.remoteSettings) {
    remoteSettings_ = JsonRemoteSettings::FromText(*text, "the replay's remote settings", *log_);
  } else {
    remoteSettings_ = JsonRemoteSettings::Load({}, *log_);
  }
  device_ = std::make_unique<TargetDevice>(options_.dataDir);
#ifndef __EMSCRIPTEN__
  if (options_.clockStart)
    device_->SimulateClock(*options_.clockStart, [this] { return scene_ ? scene_->time() : 0.0; });
#endif
    // Only a data directory that exists keeps pictures; the version clears a cache of another
    // build.
#ifdef __EMSCRIPTEN__
  // The page's data directory lives in IndexedDB and is read whole into memory at every start:
  // megabytes of pictures there would slow the start they are meant to speed up.
  const bool keepPictures = false;
#else
  const bool keepPictures = !ec;
#endif
  pictureCache_ = std::make_unique<PictureCache>(
      options_.dataDir / "picture-cache",
      keepPictures ? PictureCache::ProgramVersion() : std::string(), *log_);
  StartReplay();

  Services services;
  services.log = replayLog_ ? static_cast<Log*>(replayLog_.get()) : log_.get();
  services.random = random_.get();
  services.input = &input_;
  services.preferences = preferences_.get();
  services.remoteSettings = remoteSettings_.get();
  services.device = replayDevice_ ? static_cast<Device*>(replayDevice_.get()) : device_.get();
  services.webRequests = replayWeb_             ? static_cast<WebRequests*>(replayWeb_.get())
                         : options_.webRequests ? options_.webRequests
                                                : webRequests_.get();
  services.settings = settings_.get();
  scene_ = std::make_unique<Scene>(services);

  physics_ = std::make_unique<PhysicsWorld>(*scene_);
  animation_ = std::make_unique<AnimationSystem>(*scene_);
  ui_ = std::make_unique<UiSystem>(*scene_, input_);
  FrameSystems systems;
  systems.scene = scene_.get();
  systems.input = &input_;
  systems.ui = ui_.get();
  systems.physics = physics_.get();
  systems.animation = animation_.get();
  loop_ = std::make_unique<FrameLoop>(systems);
  loop_->AddEndOfFrame([this] { preferences_->CommitFrame(frame_); });
}

void Engine::StartReplay() {
  if (options_.playback) {
    replay_ = ReplaySession::Play(options_.playback, *log_);
  } else if (!options_.recordTo.empty()) {
    ReplayHeader header = MakeReplayHeader(options_.seed, options_.dataFiles, *settings_,
                                           options_.dataDir / "preferences.sqlite3");
    header.remoteSettings =
        RemoteSettingsText(*remoteSettings_, options_.dataDir / "remote-settings.json");
    header.device = ReplayDevice::Facts(*device_);
    replay_ = ReplaySession::Record(options_.recordTo, header, *log_);
    replayLog_ = std::make_unique<ReplayNamingLog>(*log_, options_.recordTo.front());
  } else {
    return;
  }
  replayWeb_ = std::make_unique<ReplayWebRequests>(*webRequests_, *replay_);
  replayDevice_ = std::make_unique<ReplayDevice>(*device_, *replay_);
}

AdMediation* Engine::WrapAds(AdMediation* ads) {
  if (!replay_ || !ads) return ads;
  replayAds_ = std::make_unique<ReplayAdMediation>(*ads, *replay_);
  return replayAds_.get();
}

bool Engine::TakeFrame(std::int64_t f, float& seconds, std::optional<bool> pause) {
  if (replay_ && !replay_->Frame(f, seconds, input_, pause)) return false;
  if (pause) scene_->PauseApplication(*pause);
  return true;
}

Engine::~Engine() { EndScene(); }

void Engine::EndScene() {
  if (preferences_) preferences_->Save();
  if (replay_) replay_->Finish();
  loop_.reset();
  ui_.reset();
  animation_.reset();
  physics_.reset();
  scene_.reset();
}

// Error lines name the session's replay, whoever writes them.
Log& Engine::log() { return replayLog_ ? static_cast<Log&>(*replayLog_) : *log_; }

ServiceSettings& Engine::settings() { return *settings_; }

bool Engine::Start(const RunOptions& run) {
  run_ = run;
  started_ = true;
  frame_ = 0;
  result_ = RunResult{};
  if (!scene_->loaded()) {
    if (replay_) WatchPurchases(*scene_, *replay_);
    scene_->Load();
  }
  if (run_.headless) return true;
  // Painted while the window opens, which is mostly waiting on the display server.
  auto first = std::make_unique<FirstPictures>(pictures_, pictureCache_.get(),
                                               Renderer::PicturesShown(*scene_));
  std::string error;
  window_ = Window::Open("Rotunda", *log_, &error);
  if (!window_) {
    result_.ok = false;
    result_.error = error;
    return false;
  }
  renderer_ =
      std::make_unique<Renderer>(window_->renderer(), pictures_, *log_, pictureCache_.get());
  renderer_->UseFirstPictures(std::move(first));
  lastMillis_ = Milliseconds();
  return true;
}

bool Engine::Frame() {
  if (!started_) {
    RunOptions headless;
    headless.headless = true;
    Start(headless);
  }
  if (!result_.ok) return false;
  const std::int64_t f = frame_ + 1;
  input_.BeginFrame();
  std::optional<bool> pause;
  if (window_) {
    const Window::Events events = window_->Poll(input_);
    if (events.quit) return false;
    pause = events.pause;
  } else if (f % 64 == 0 && SDL_WasInit(0) != 0 && SDL_QuitRequested()) {
    // SDL turns SIGINT and SIGTERM into a quit request once any subsystem is up (the audio is);
    // looking every 64 frames keeps Ctrl-C working at a negligible cost.
    log_->Info("headless run stopped by a quit request (SIGINT or SIGTERM) at frame " +
               std::to_string(f));
    return false;
  }
  if (run_.beforeFrame) run_.beforeFrame(f, input_);
  float seconds = NextFrameSeconds();
  if (!TakeFrame(f, seconds, pause)) return false;
  // Replies that came in since the last frame are there for this frame's routines.
  webRequests_->Pump();
  frame_ = f;  // the end-of-frame commit names the frame under way
  loop_->RunFrame(seconds);
  if (window_) Draw();
  if (frame_ == 1 && !afterFirstFrame_.empty()) {
    const std::vector<std::function<void()>> work = std::move(afterFirstFrame_);
    afterFirstFrame_.clear();
    for (const auto& w : work) w();
  }
  return !run_.frames || frame_ < *run_.frames;
}

void Engine::AfterFirstFrame(std::function<void()> work) {
  afterFirstFrame_.push_back(std::move(work));
}

// Window frame times in whole milliseconds of a clock that loses nothing between frames: a frame
// is never more than a millisecond off (the next one makes it up), and a replay of a ten-minute
// session stays small, for the jitter of finer ticks costs more than a byte a frame.
std::int64_t Engine::Milliseconds() {
  const auto ticks = static_cast<unsigned __int128>(SDL_GetPerformanceCounter());
  return static_cast<std::int64_t>(ticks * 1000 / SDL_GetPerformanceFrequency());
}

float Engine::NextFrameSeconds() {
  if (!window_ || run_.fixedFrameTime) return run_.frameTime;
  const std::int64_t now = Milliseconds();
  const float seconds =
      std::min(kLongestFrame, static_cast<float>(static_cast<double>(now - lastMillis_) / 1000.0));
  lastMillis_ = now;
  return seconds > 0.0f ? seconds : run_.frameTime;
}

void Engine::Draw() {
  renderer_->Draw(*scene_);
  if (!run_.screenshot.empty() && run_.frames && frame_ == *run_.frames)
    result_.ok = renderer_->SaveScreenshot(run_.screenshot, &result_.error);
  window_->Present();
  if (frame_ == 1) Timestamps().Mark("first-present");
}

RunResult Engine::Finish() {
  Timestamps().Mark("last-frame");
  started_ = false;
  afterFirstFrame_.clear();  // a run without frames: what was asked may be gone by the next
  RunResult result = result_;
  result.frames = frame_;
  result.seconds = scene_->time();
  if (renderer_) {
    result.picturesMade = renderer_->picturesMade();
    renderer_.reset();
    window_.reset();
    return result;
  }
  if (run_.screenshot.empty() || !result.ok) return result;

  // Only the last frame is drawn: a headless run pays for no picture it does not show.
  std::string error;
  auto target = OffscreenTarget::Create(&error);
  if (!target) {
    result.ok = false;
    result.error = "cannot draw off-screen: " + error;
    return result;
  }
  Renderer renderer(target->renderer(), pictures_, *log_, pictureCache_.get());
  renderer.Draw(*scene_);
  result.picturesMade = renderer.picturesMade();
  if (!renderer.SaveScreenshot(run_.screenshot, &result.error)) result.ok = false;
  return result;
}

RunResult Engine::progress() const {
  RunResult result = result_;
  result.frames = frame_;
  result.seconds = scene_->time();
  if (renderer_) result.picturesMade = renderer_->picturesMade();
  return result;
}

RunResult Engine::Run(const RunOptions& run) {
  RunOptions bounded = run;
  if (bounded.headless && !bounded.frames) bounded.frames = kHeadlessFrames;
  if (Start(bounded))
    while (Frame()) {
    }
  return Finish();
}

}  // namespace rotunda
