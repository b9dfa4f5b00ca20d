// The simulator's sections: checking the options, a run's folder, one run, and the workers.
#include "sim/simulation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/curl_web_requests.h"
#include "engine/engine.h"
#include "engine/json_remote_settings.h"
#include "engine/sqlite_preferences.h"
#include "engine/store_copy.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/state/saved_state.h"
#include "platform/log.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "sim/run_probe.h"

namespace rotunda::sim {
namespace {

namespace fs = std::filesystem;

constexpr float kFrameTime = 1.0f / 60.0f;  // the game's headless frame
constexpr std::uint64_t kAdKeySalt = 0x51a7;

// A file that cannot be opened reads as "". WhyFailed depends on this when a run left no error
// text, and for a missing result line the empty text then fails to parse as JSON.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Checking the options --------------------------------------------------------------------

nlohmann::json ParseObject(const fs::path& file, const std::string& what) {
  std::ifstream in(file);
  if (!in) throw SimulationError(what + " " + file.string() + " cannot be read");
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw SimulationError(what + " " + file.string() + " is not JSON: " + e.what());
  }
  if (!json.is_object())
    throw SimulationError(what + " " + file.string() + " must be a JSON object of key: value");
  return json;
}

const char* KindOf(const nlohmann::json& value) {
  // The whole-number test must come before the number test, because is_number is also true for
  // integers.
  if (value.is_boolean()) return "a boolean";
  if (value.is_number_integer()) return "a whole number";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  return "something else";
}

// Every key must be one the bundled file has, with a value of the same kind: a misspelt key
// would otherwise be ignored and the sweep would measure the bundled value.
void CheckRemoteSettings(const fs::path& file, const fs::path& bundled) {
  const nlohmann::json given = ParseObject(file, "--remote-settings");
  const nlohmann::json known = ParseObject(bundled, "the bundled remote settings");
  for (const auto& [key, value] : given.items()) {
    const auto it = known.find(key);
    if (it == known.end())
      throw SimulationError("--remote-settings " + file.string() + ": \"" + key +
                            "\" is not a remote setting the game reads (see " + bundled.string() +
                            " for the keys)");
    // The bundled value decides what is accepted. Where it has 0.5, a given 1 is fine, but where
    // it has 5, a given 5.0 is refused. Comparing type() alone would be too strict for numbers,
    // because the library gives 5 and -5 different types.
    const bool sameKind = it->is_boolean()          ? value.is_boolean()
                          : it->is_number_integer() ? value.is_number_integer()
                          : it->is_number()         ? value.is_number()
                                                    : value.type() == it->type();
    if (!sameKind)
      throw SimulationError("--remote-settings " + file.string() + ": \"" + key + "\" is " +
                            KindOf(value) + "; expected " + KindOf(*it) + ", as in " +
                            bundled.string());
  }
  // The game refuses a file with a value out of its range, and the sweep would measure defaults.
  struct FirstProblem : Log {
    std::string line;
    void Write(LogLevel level, std::string_view text) override {
      // Keeps just the first warning or error, which becomes the text of the exception below.
      if (level >= LogLevel::Warning && line.empty()) line = text;
    }
  } problem;
  // An empty source() is taken as the sign that the file was refused.
  if (JsonRemoteSettings::FromText(ReadFile(file), file.string(), problem)->source().empty())
    throw SimulationError("--remote-settings: " + problem.line);
}

// "<index><pool>" of a pool of the roster in scene.json, e.g. "3Rare"; "" when good, else why.
std::string CheckCharacter(const std::string& name, const fs::path& sceneFile) {
  const nlohmann::json scene = ParseObject(sceneFile, "the scene data");
  std::string pools;
  for (const nlohmann::json& pool : scene.value("pools", nlohmann::json::array())) {
    const std::string poolName = pool.value("name", "");
    const int size = pool.value("size", 0);
    // Collects the range of each pool for the error message: a pool "Rare" of size 4 adds
    // "0Rare..3Rare".
    pools += (pools.empty() ? "" : ", ") + ("0" + poolName) + ".." +
             saved::CharacterIdentity(size - 1, poolName);
    for (int i = 0; i < size; ++i)
      if (saved::CharacterIdentity(i, poolName) == name) return "";
  }
  return "--character \"" + name + "\" is not in the roster; the characters are " + pools;
}

class QuietLog : public Log {
 public:
  void Write(LogLevel level, std::string_view line) override {
    if (level >= LogLevel::Warning) lines += std::string(line) + "\n";
  }
  std::string lines;
};

// Tests the store by opening a copy of it, so the user's own file is not the one opened. The
// process id in the copy's name keeps two simulators running at once from using the same file.
void CheckStore(const fs::path& store) {
  std::error_code ec;
  if (!fs::is_regular_file(store, ec))
    throw SimulationError("--store " + store.string() + " is not a file");
  const fs::path probe = fs::temp_directory_path() /
                         ("rotunda-store-check-" + std::to_string(::getpid()) + ".sqlite3");
  std::string error = CopyPreferenceStore(store, probe);
  if (error.empty()) {
    QuietLog log;
    // The opened store lives only in this block, so it is closed before its files are removed
    // below.
    auto opened = SqlitePreferences::Open(probe, log);
    if (opened->inMemoryOnly() || !log.lines.empty()) error = log.lines;
  }
  // SQLite can leave -wal and -shm files beside a database. Removing one that does not exist is
  // not an error, and the error code keeps other failures from throwing.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(probe.string() + suffix, ec);
  if (!error.empty())
    throw SimulationError("--store " + store.string() + " is not a preference store: " + error);
}

// ---- A run's folder --------------------------------------------------------------------------

// The store a run starts from: the given one or none, with the first-run screens already passed
// (they are not what a sweep measures) and the chosen character.
void PrepareStore(const SimulationOptions& options, const fs::path& folder) {
  const fs::path file = folder / "preferences.sqlite3";
  if (!options.store.empty()) {
    if (const std::string error = CopyPreferenceStore(options.store, file); !error.empty())
      throw std::runtime_error("cannot copy the store " + options.store.string() + ": " + error);
  }
  QuietLog log;
  auto store = SqlitePreferences::Open(file, log);
  store->SetInt(saved::kAcceptedPolicy.name, 1);
  store->SetInt(saved::kFirstInstall.name, 1);
  if (!options.character.empty()) {
    // Splits the identity after its leading digits: "3Rare" gives the pool "Rare", while the
    // player name keeps the whole "3Rare". A name of digits alone would make substr throw, so the
    // name is expected to have passed CheckCharacter.
    const std::size_t digits = options.character.find_first_not_of("0123456789");
    store->SetString(saved::kPoolName.name, options.character.substr(digits));
    store->SetString(saved::kPlayerName.name, options.character);
  }
  store->Save();
}

// Read before the bundled file: the cache of the fetched settings is where a run looks first.
void PlaceRemoteSettings(const SimulationOptions& options, const fs::path& folder) {
  if (options.remoteSettings.empty()) return;
  fs::copy_file(options.remoteSettings, folder / "remote-settings.json",
                fs::copy_options::overwrite_existing);
}

// ---- The workers -----------------------------------------------------------------------------

fs::path MakeWorkRoot() {
  std::error_code ec;
  // A tmpfs when there is one: each run's store commits with fsync.
  fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                      ? fs::path("/dev/shm")
                      : fs::temp_directory_path();
  // mkdtemp writes the chosen name over the six X's in place, so pattern holds the real folder
  // name once it returns.
  std::string pattern = (base / "rotunda-simulate-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a work folder in " + base.string());
  return pattern;
}

// The child: plays the run, leaves its line (or its error) in the folder, and ends.
[[noreturn]] void RunChild(const SimulationOptions& options, std::uint64_t seed,
                           const fs::path& folder) {
  // What the engine says on the terminal goes to the run's folder, shown only if the run fails.
  const int out = ::open((folder / "output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Both streams share one open file, so their output lands in it in the order written. If the
  // file cannot be opened, the run goes on and its output stays on the terminal.
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::close(out);
  }
  // This is a forked copy of the parent, so an exception must not travel up into the parent's
  // code. It is turned into error.txt and exit status 1 instead.
  try {
    // The line is kept before the game is taken down; the process ends there, and the kernel
    // takes the game down at once.
    PlayOneRun(options, seed, folder, [&folder](const RunLine& line) {
      // The temporary stream closes, and so writes its data, at the end of this statement. That
      // has to happen before _exit, which runs no destructors and flushes no stdio buffers; the
      // fflush takes care of the latter.
      std::ofstream(folder / "line.json") << ToLine(line) << "\n";
      std::fflush(nullptr);
      ::_exit(0);
    });
  } catch (const std::exception& e) {
    std::ofstream(folder / "error.txt") << e.what();
  }
  std::fflush(nullptr);
  ::_exit(1);
}

// Picks the most specific reason there is: the exception text the child left, else the signal that
// ended it, else its exit status. The last 2000 bytes of output follow, so an output of 5000 bytes
// is shown from byte 3000.
std::string WhyFailed(int status, const fs::path& folder) {
  std::string why = ReadFile(folder / "error.txt");
  if (why.empty() && WIFSIGNALED(status))
    why = "ended by signal " + std::to_string(WTERMSIG(status));
  if (why.empty()) why = "ended with status " + std::to_string(WEXITSTATUS(status));
  const std::string output = ReadFile(folder / "output.txt");
  if (!output.empty()) why += "\n" + output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
  return why;
}

}  // namespace

std::string AdKeyOf(std::uint64_t seed) {
  char text[16];
  // The product is cut to its low 32 bits and printed as eight hex digits, which fit the buffer
  // with their ending zero. An odd multiplier maps 32-bit values one to one, so seeds that differ
  // in their low 32 bits get different keys.
  std::snprintf(text, sizeof text, "%08x",
                static_cast<unsigned>((seed ^ kAdKeySalt) * 2654435761u));
  return text;
}

// Checks the plain ranges first and the files after them. Simulate calls this before it starts a
// worker, so a bad option is reported once, not by each run.
void Validate(const SimulationOptions& options) {
  if (options.runs < 1) throw SimulationError("--runs must be at least 1");
  if (options.threads < 1) throw SimulationError("--threads must be at least 1");
  // Written as a negated range so that NaN, which fails every comparison, is refused as well. The
  // next two checks do the same.
  if (!(options.skill >= 0.0 && options.skill <= 1.0))
    throw SimulationError("--skill must be from 0 to 1");
  if (!(options.continueChance >= 0.0 && options.continueChance <= 1.0))
    throw SimulationError("--continue-chance must be from 0 to 1");
  if (!(options.maxMinutes > 0.0)) throw SimulationError("--max-minutes must be above 0");
  if (options.shards < 1 || options.shard < 1 || options.shard > options.shards)
    throw SimulationError("--shard K/M needs 1 <= K <= M, got " + std::to_string(options.shard) +
                          "/" + std::to_string(options.shards));
  if (options.shards > options.runs)
    throw SimulationError("--shard: " + std::to_string(options.shards) + " slices of " +
                          std::to_string(options.runs) +
                          " runs would leave some empty; use at most as many slices as runs");
  if (!options.remoteSettings.empty())
    CheckRemoteSettings(options.remoteSettings, options.dataFiles / "remote-settings.json");
  if (!options.character.empty())
    if (const std::string error =
            CheckCharacter(options.character, options.dataFiles / "scene.json");
        !error.empty())
      throw SimulationError(error);
  if (!options.store.empty()) CheckStore(options.store);
}

std::vector<std::uint64_t> ShardSeeds(std::uint64_t seed, int runs, int shard, int shards) {
  // Slice k holds runs [floor((k-1) * runs / shards), floor(k * runs / shards)).
  const auto edge = [&](int k) {
    // Widened to 64 bits before the multiplication, since k * runs can exceed an int.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(k) * runs / shards);
  };
  // One slice ends where the next begins, so none overlap and no run is lost. With 10 runs in 3
  // slices the edges are 0, 3, 6 and 10, giving sizes 3, 3 and 4; with seed 1, slice 2 holds runs
  // 3 to 5, so seeds 4, 5 and 6.
  std::vector<std::uint64_t> seeds;
  for (std::uint64_t i = edge(shard - 1); i < edge(shard); ++i) seeds.push_back(seed + i);
  return seeds;
}

RunLine PlayOneRun(const SimulationOptions& options, std::uint64_t seed, const fs::path& folder,
                   const std::function<void(const RunLine&)>& played) {
  fs::create_directories(folder);
  // The store and the settings have to be in the folder before the Engine is made, because the
  // folder is its data directory.
  PrepareStore(options, folder);
  PlaceRemoteSettings(options, folder);

  EngineOptions engineOptions;
  engineOptions.dataDir = folder;
  engineOptions.dataFiles = options.dataFiles;
  engineOptions.builtFiles = options.builtFiles;
  engineOptions.seed = seed;
  engineOptions.quiet = true;
  // Nothing from the player's own environment or settings: a sweep must repeat anywhere.
  engineOptions.environment = [](const std::string&) { return std::optional<std::string>(); };
  // The test ads start only with a key; their videos carry the continues a sweep may take.
  engineOptions.settingOverrides = {{"ads.appKey", AdKeyOf(seed)}};
  Engine engine(engineOptions);
  Game game(engine, GameOptions{.devices = false});

  const GameObjects& objects = game.objects();
  RunProbe probe;
  probe.overAtLoss = options.continueChance == 0.0;
  game.runEvents().Listen(&probe);

  BotOptions play;
  play.lateChance = BotOptions::LateChanceOfSkill(options.skill);
  play.continueChance = options.continueChance;
  play.shopChance = 0.0;
  play.rateChance = 0.0;
  play.claimTimedRewards = false;
  // The bot gets the same seed as the engine, so its choices repeat along with the game's.
  Bot bot(objects, seed, play);

  RunOptions run;
  run.headless = true;
  run.frameTime = kFrameTime;
  // Rounded up because the float frame time is slightly more than 1/60: 30 minutes come to about
  // 107999.99 frames, which ceil makes 108000 and a plain cast would make 107999.
  run.frames = static_cast<std::int64_t>(std::ceil(options.maxMinutes * 60.0 / kFrameTime));
  run.beforeFrame = [&bot](std::int64_t f, FrameInput& input) { bot.BeforeFrame(f, input); };
  engine.Start(run);
  // Ends when the probe sees the run over or when Frame returns false. The second case is what
  // marks the line as capped below.
  while (!probe.over() && engine.Frame()) {
  }
  RunLine line = probe.line();
  line.seed = seed;
  line.skill = options.skill;
  line.capped = !probe.over();
  // The probe sets the time only at a loss, so a capped run without one would show 0 seconds. Its
  // time is taken up to now instead; a capped run that did have losses keeps the time of the last
  // one.
  if (line.capped && probe.started() && line.wallLosses.empty())
    line.secondsPlayed = engine.scene().time() - probe.startTime();
  // The probe notes the character when the run begins, so this fills it in for a run that was
  // stopped before the play press.
  if (line.character.empty() && objects.mainMenu->player)
    line.character = objects.mainMenu->player->playerName;
  // Called while the engine and the game are still alive. In a worker this call ends the process
  // and the return below is not reached.
  if (played) played(line);
  return line;
}

// Seeds must be distinct, because each job's folder is named after its seed and two equal ones
// would share it.
void RunInWorkers(const std::vector<std::uint64_t>& seeds, int threads,
                  const std::function<void(std::size_t, const fs::path&)>& play,
                  const std::function<std::string(std::size_t, int, const fs::path&)>& collect,
                  const std::function<void(int done, int total)>& progress) {
  const fs::path root = MakeWorkRoot();
  std::map<pid_t, std::size_t> running;  // child -> index in seeds
  std::string failure;
  std::size_t next = 0;
  int done = 0;
  const auto folderOf = [&](std::size_t i) { return root / std::to_string(seeds[i]); };
  // Once here rather than in every worker: OpenSSL's start-up is a tenth of a short run.
  CurlWebRequests::StartLibrary();
  std::fflush(nullptr);  // nothing buffered is written twice by the children
  // After a failure no job starts, but the loop goes on until the running children have ended.
  // Their folders are therefore not deleted while they still write, and no child is left unwaited.
  while ((next < seeds.size() && failure.empty()) || !running.empty()) {
    while (failure.empty() && next < seeds.size() &&
           running.size() < static_cast<std::size_t>(threads)) {
      const fs::path folder = folderOf(next);
      fs::create_directories(folder);
      const pid_t child = ::fork();
      if (child < 0) {
        failure = "cannot start a worker process";
        break;
      }
      if (child == 0) {
        play(next, folder);
        std::fflush(nullptr);
        ::_exit(1);  // a play that returns has left no result
      }
      // Only the parent gets here. The child has its own copy of next, so it still sees the index
      // it was started with.
      running[child] = next++;
    }
    // Reached with nothing running when the first fork fails; waiting would then have no child to
    // wait for.
    if (running.empty()) break;
    int status = 0;
    // Children are taken in the order they end, not the order they started, so the map is needed
    // to find the job's index.
    const pid_t child = ::waitpid(-1, &status, 0);
    if (child < 0) break;
    const auto it = running.find(child);
    if (it == running.end()) continue;
    const std::size_t index = it->second;
    running.erase(it);
    const fs::path folder = folderOf(index);
    // The folder must be read before it is removed below. Jobs that end after a failure are still
    // collected, but only the first reason is kept.
    if (std::string why = collect(index, status, folder); !why.empty() && failure.empty())
      failure = std::move(why);
    std::error_code ec;
    // Removed as each job ends, so the work folder, which may be in memory, holds no more than
    // `threads` job folders at a time.
    fs::remove_all(folder, ec);
    if (progress) progress(++done, static_cast<int>(seeds.size()));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  // Thrown last, once the work folder has been cleared.
  if (!failure.empty()) throw std::runtime_error(failure);
}

std::vector<RunLine> Simulate(const SimulationOptions& options,
                              const std::function<void(int done, int total)>& progress) {
  Validate(options);
  const std::vector<std::uint64_t> seeds =
      ShardSeeds(options.seed, options.runs, options.shard, options.shards);
  // Sized up front so that each result goes to its own index, which keeps the lines in seed order
  // however the workers finish.
  std::vector<RunLine> lines(seeds.size());
  // A child works on its own copy of memory and cannot fill in lines. Its result crosses over as
  // line.json, written with ToLine in the child and read with FromJson here.
  RunInWorkers(
      seeds, options.threads,
      [&](std::size_t i, const fs::path& folder) { RunChild(options, seeds[i], folder); },
      [&](std::size_t i, int status, const fs::path& folder) -> std::string {
        // Covers both a child ended by a signal and one that exited with an error; only a normal
        // exit with status 0 promises a line.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
          return "the run with seed " + std::to_string(seeds[i]) +
                 " failed: " + WhyFailed(status, folder);
        try {
          lines[i] = FromJson(nlohmann::json::parse(ReadFile(folder / "line.json")));
        } catch (const std::exception& e) {
          return "the run with seed " + std::to_string(seeds[i]) + " left no line: " + e.what();
        }
        return "";
      },
      progress);
  return lines;
}

}  // namespace rotunda::sim
