// rotunda: the game. In a window by default; --headless runs without one at a fixed frame time.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/data_folder_lock.h"
#include "engine/engine.h"
#include "engine/replay_file.h"
#include "engine/replay_session.h"
#include "game/state/saved_state.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "scene/scene_data.h"
#include "simulate_command.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  bool headless = false;
  std::optional<std::int64_t> frames;
  float frameTime = 1.0f / 60.0f;
  std::uint64_t seed = 1;
  std::string dataDir;
  std::string dataFiles;
  std::string screenshot;
  std::string report;
  std::string taps;
  std::string commitLog;  // "frame tokens" per commit that reached the store; empty: none
  std::string record;     // a copy of this session's replay
  std::string replay;     // a replay to play in place of the outside
  bool bot = false;
  bool quiet = false;
  bool verbose = false;
  std::string settingsFile;
  std::vector<std::string> sets;  // "KEY=VALUE"
  // Key -> value from the options that stand for one setting each, in the order given.
  std::vector<std::pair<std::string, std::string>> serviceOptions;
};

// The options that stand for one setting each.
struct ServiceOption {
  const char* option;
  const char* key;
  const char* help;
  bool file = false;  // the value names a file that must exist; otherwise it is a URL
};
constexpr ServiceOption kServiceOptions[] = {
    {"--analytics-url", "analytics.url",
     "URL of the analytics endpoint (/default/QuillonAnalytics)"},
    {"--time-url", "time.url", "URL of the time service (/time.php)"},
    {"--remote-settings-url", "remoteSettings.url", "URL of the remote settings JSON"},
    {"--privacy-url", "privacy.url", "URL of the privacy-policy page"},
    {"--ca-file", "web.caFile", "A PEM file of CA certificates trusted besides the system's", true},
};

// Exit statuses besides 0, 1 (the game cannot start or go on) and 2 (a bad argument).
constexpr int kStatusDataFolderInUse = 3;  // another game holds the data folder

constexpr const char* kUsage =
    "usage: rotunda [--headless] [--frames N] [--frame-time S] [--seed S] [--data-dir D]\n"
    "               [--data-files D] [--screenshot FILE] [--report FILE] [--bot | --taps FILE]\n"
    "               [--commit-log FILE] [--record FILE | --replay FILE]\n"
    "               [--settings FILE] [--set KEY=VALUE]... [--analytics-url URL] [--time-url URL]\n"
    "               [--remote-settings-url URL] [--privacy-url URL] [--ca-file FILE]\n";

// "" for a good "KEY=VALUE" (a dotted key of letters, digits and '_'), else what is wrong.
std::string CheckSetting(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return "expected KEY=VALUE, as in --set web.timeout=5";
  const std::string key = text.substr(0, equals);
  bool good = !key.empty() && key.front() != '.' && key.back() != '.' &&
              key.find("..") == std::string::npos;
  for (const char c : key)
    good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.');
  if (!good) return "\"" + key + "\" is not a key; expected a dotted name like ads.fillRate";
  return "";
}

// A whole number of type T, at least `least`, written in decimal; its text is checked before
// CLI11 converts it, so a number past the type's range is refused rather than cut down.
template <typename T>
CLI::Validator WholeNumber(T least) {
  return CLI::Validator(
      [least](std::string& text) -> std::string {
        T value{};
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec == std::errc::result_out_of_range)
          return "\"" + text + "\" is out of range (at most " +
                 std::to_string(std::numeric_limits<T>::max()) + ")";
        if (ec != std::errc() || ptr != end) return "\"" + text + "\" is not a whole number";
        if (value < least) return "\"" + text + "\" is less than " + std::to_string(least);
        return "";
      },
      "");
}

// A finite decimal number from `low` to `high`; "nan" and "inf" are refused.
CLI::Validator FiniteRange(double low, double high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        double value = 0.0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end || !std::isfinite(value))
          return "\"" + text + "\" is not a number";
        if (value < low || value > high)
          return "\"" + text + "\" is not in [" + CLI::detail::to_string(low) + " - " +
                 CLI::detail::to_string(high) + "]";
        return "";
      },
      "");
}

// The command line's settings, in the order they win: --set first, the named options after it.
std::vector<std::pair<std::string, std::string>> SettingOverrides(const Options& o) {
  std::vector<std::pair<std::string, std::string>> overrides;
  for (const std::string& set : o.sets) {
    const std::size_t equals = set.find('=');
    overrides.emplace_back(set.substr(0, equals), set.substr(equals + 1));
  }
  overrides.insert(overrides.end(), o.serviceOptions.begin(), o.serviceOptions.end());
  return overrides;
}

// share/rotunda beside the program: installed, it holds the data files too; in a build tree,
// the files the build made.
fs::path ShareDir(const char* argv0) {
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  const fs::path base = ec ? fs::path(argv0).parent_path() : exe.parent_path();
  return (base / "../share/rotunda").lexically_normal();
}

// data/ beside the installed program, else the source tree's.
fs::path FindDataFiles(const fs::path& share) {
  std::error_code ec;
  if (fs::exists(share / "remote-settings.json", ec)) return share;
  return ROTUNDA_SOURCE_DATA_DIR;
}

// Appends "frame tokens\n" to a file after each commit of the store that reached the disk: the
// witness a crash test holds the store to. One write() a line, straight to the kernel, from the
// thread whose commit just returned (the store's writer), so a killed process leaves every line
// whose commit returned and never one whose commit did not.
class CommitLog {
 public:
  ~CommitLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  // "" or why the file cannot be opened.
  std::string Open(const std::string& file) {
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd_ < 0 ? "cannot open the commit log " + file + ": " + std::strerror(errno) : "";
  }
  void Committed(std::int64_t frame, const rotunda::Preferences& store) {
    const std::string line =
        std::to_string(frame) + " " +
        std::to_string(rotunda::saved::Read(store, rotunda::saved::kCurrentTokens)) + "\n";
    // A short line to a local file is written whole; a failure only thins the witness.
    if (::write(fd_, line.data(), line.size()) < 0) return;
  }

 private:
  int fd_ = -1;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    std::string name = (fs::temp_directory_path() / "rotunda-replay-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
    path = name;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

bool WriteReport(const fs::path& file, const nlohmann::ordered_json& report) {
  std::ofstream out(file);
  out << report.dump(2) << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures of a megabyte or more come and go as rooms change. glibc raises its threshold for
  // mapping a block of its own to the largest block freed, after which such pictures come from
  // the heap and leave holes in it that a window session's memory only grows by; a fixed
  // threshold gives each its own mapping, handed back whole when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  if (argc > 1 && std::string_view(argv[1]) == "simulate") {
    const fs::path share = ShareDir(argv[0]);
    return rotunda::SimulateMain(argc - 1, argv + 1, FindDataFiles(share), share);
  }
  // The game's few threads (the store's writer, the picture painter and writer, SDL's) allocate
  // little and seldom; an arena each would keep what they once used resident for the session.
  mallopt(M_ARENA_MAX, 1);
  Options o;
  CLI::App app{
      "Rotunda: a one-touch arcade game. Tap to launch, break the door, miss the wall.\n"
      "The balance simulator: rotunda simulate --help"};
  app.add_flag("--headless", o.headless,
               "Run without a window at a fixed frame time (600 frames unless --frames)");
  app.add_option("--frames", o.frames, "Stop after N frames")->check(WholeNumber<std::int64_t>(1));
  app.add_option("--frame-time", o.frameTime, "Seconds per headless frame (default 1/60)")
      ->check(FiniteRange(0.001, 1.0));
  app.add_option("--seed", o.seed, "Seed of the random source (default 1)")
      ->check(WholeNumber<std::uint64_t>(0));
  app.add_option("--data-dir", o.dataDir,
                 "Where the preference store and the log live (default $XDG_DATA_HOME/rotunda)");
  app.add_option("--data-files", o.dataFiles, "Folder of scene.json and remote-settings.json")
      ->check(CLI::ExistingDirectory);
  app.add_option("--screenshot", o.screenshot, "Write the last frame as a PNG file");
  app.add_option("--report", o.report, "Write the run's figures as JSON");
  app.add_flag("--bot", o.bot, "Let the bot play through the pointer input");
  app.add_option("--taps", o.taps, "Play pointer-downs from a file of lines \"frame x y\"")
      ->check(CLI::ExistingFile)
      ->excludes("--bot");
  app.add_option("--commit-log", o.commitLog,
                 "Append \"frame tokens\" to FILE after each commit of the store")
      ->type_name("FILE");
  app.add_option("--record", o.record, "Write this session's replay to FILE too")
      ->type_name("FILE");
  CLI::Option* replay =
      app.add_option("--replay", o.replay, "Play a replay (it brings its seed, settings and store)")
          ->type_name("FILE")
          ->check(CLI::ExistingFile)
          ->excludes("--record", "--bot", "--taps", "--seed", "--frame-time");
  app.add_flag("--quiet", o.quiet, "Only warnings and errors on the terminal (the default)");
  app.add_flag("--verbose", o.verbose, "Every trace line on the terminal too, not only in the log");
  // The type names say what a value is; these checks would only repeat it in the help.
  CLI::Validator existingFile = CLI::ExistingFile;
  existingFile.description("");
  app.add_option("--settings", o.settingsFile,
                 "Settings file, a JSON object (default <data-dir>/settings.json when there)")
      ->type_name("FILE")
      ->check(existingFile)
      ->group("Services");
  app.add_option("--set", o.sets, "Set a setting, winning over the environment and the file")
      ->type_name("KEY=VALUE")
      ->check(CLI::Validator(CheckSetting, ""))
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false)
      ->group("Services");
  replay->excludes(app.get_option("--settings"))->excludes(app.get_option("--set"));
  for (const ServiceOption& known : kServiceOptions) {
    CLI::Option* added = app.add_option_function<std::string>(
        known.option,
        [&o, key = known.key](const std::string& value) {
          o.serviceOptions.emplace_back(key, value);
        },
        known.help);
    added->group("Services")->type_name(known.file ? "FILE" : "URL")->excludes(replay);
    if (known.file) added->check(existingFile);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "rotunda: " << e.what() << "\n"
              << kUsage << "Run with --help for more information.\n";
    return 2;
  }

  rotunda::EngineOptions engineOptions;
  engineOptions.dataDir = o.dataDir.empty() ? rotunda::DefaultDataDir() : fs::path(o.dataDir);
  engineOptions.builtFiles = ShareDir(argv[0]);
  engineOptions.dataFiles =
      o.dataFiles.empty() ? FindDataFiles(engineOptions.builtFiles) : fs::path(o.dataFiles);
  engineOptions.seed = o.seed;
  engineOptions.quiet = !o.verbose;
  engineOptions.settingsFile = o.settingsFile;
  engineOptions.settingOverrides = SettingOverrides(o);
  // Declared before the engine, which calls it up to its last commit as it goes.
  CommitLog commitLog;
  if (!o.commitLog.empty()) {
    if (const std::string error = commitLog.Open(o.commitLog); !error.empty()) {
      std::cerr << "rotunda: " << error << " (--commit-log)\n";
      return 1;
    }
    engineOptions.afterCommit = [&commitLog](std::int64_t frame,
                                             const rotunda::Preferences& committed) {
      commitLog.Committed(frame, committed);
    };
  }

  if (!o.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cerr << "rotunda: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
              << "rotunda: run without a window instead: rotunda --headless --frames 600 "
                 "--screenshot shot.png\n";
    return 1;
  }

  // A playback brings its own store and settings, so it plays in a folder of its own: a given
  // one must hold neither yet, else a fresh temporary one (removed at the end).
  std::optional<TemporaryFolder> playFolder;
  if (!o.replay.empty()) {
    try {
      auto played = std::make_shared<rotunda::Replay>(rotunda::ReadReplay(o.replay));
      if (const std::string error = rotunda::CheckReplay(*played, engineOptions.dataFiles);
          !error.empty())
        throw rotunda::ReplayError(error);
      if (!played->complete)
        std::cerr << "rotunda: replay " << o.replay << " ends after frame "
                  << played->playedFrames()
                  << " without its end (the session was cut short); playing what it holds\n";
      if (o.dataDir.empty()) {
        engineOptions.dataDir = playFolder.emplace().path;
      } else {
        for (const char* held : {"preferences.sqlite3", "settings.json"})
          if (fs::exists(engineOptions.dataDir / held))
            throw rotunda::ReplayError("replay " + o.replay + ": --data-dir " + o.dataDir +
                                       " already holds " + held +
                                       "; a replay plays in a folder of its own");
      }
      engineOptions.seed = played->header.seed;
      o.frames = std::min(o.frames.value_or(played->playedFrames()), played->playedFrames());
      engineOptions.playback = std::move(played);
    } catch (const std::exception& e) {
      std::cerr << "rotunda: " << e.what() << "\n";
      return 1;
    }
  } else {
    std::error_code ec;
    fs::create_directories(engineOptions.dataDir, ec);
    engineOptions.recordTo.push_back(rotunda::RotateSessionReplay(engineOptions.dataDir));
    if (!o.record.empty()) engineOptions.recordTo.push_back(o.record);
  }

  // Headless runs play their sound into SDL's dummy driver; a setting of the user's wins.
  if (o.headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
  engineOptions.opensWindow = !o.headless;

  std::unique_ptr<rotunda::Engine> engine;
  std::unique_ptr<rotunda::Game> game;
  std::optional<rotunda::TapScript> taps;
  try {
    engine = std::make_unique<rotunda::Engine>(engineOptions);
    game = std::make_unique<rotunda::Game>(*engine);
    if (!o.taps.empty()) taps = rotunda::TapScript::Load(o.taps);
  } catch (const rotunda::DataFolderInUse& e) {
    std::cerr << "rotunda: " << e.what() << "\n";
    return kStatusDataFolderInUse;
  } catch (const std::exception& e) {
    std::cerr << "rotunda: " << e.what() << "\n";
    return 1;
  }
  std::optional<rotunda::Bot> bot;
  if (o.bot) bot.emplace(game->objects(), o.seed);

  rotunda::RunOptions run;
  run.headless = o.headless;
  run.frames = o.frames;
  run.frameTime = o.frameTime;
  run.screenshot = o.screenshot;
  run.beforeFrame = [&bot, &taps](std::int64_t f, rotunda::FrameInput& in) {
    if (bot) {
      bot->BeforeFrame(f, in);
    } else if (taps) {
      taps->BeforeFrame(f, in);
    }
  };
  rotunda::RunResult result;
  try {
    result = engine->Run(run);
  } catch (const rotunda::SettingsError& e) {
    // Components read their settings as the scene loads: the same clean exit as at start-up.
    std::cerr << "rotunda: " << e.what() << "\n";
    return 1;
  }
  if (!result.ok) {
    std::cerr << "rotunda: " << result.error << "\n";
    return 1;
  }
  if (!o.report.empty() && !WriteReport(o.report, game->Report(result))) {
    std::cerr << "rotunda: cannot write the report " << o.report << "\n";
    return 1;
  }
  return 0;
}
