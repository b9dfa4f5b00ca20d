// rotunda_bench: the whole suite in one go. It runs the Google Benchmark programs of this folder
// (repeated where a figure needs a median), then the game in a window for a while, and prints each
// figure with its goal and "met" or "MISSED"; the same table goes to a JSON file.
//   rotunda_bench [--out FILE] [--session-seconds S] [--prefs-dir DIR] [Google Benchmark flags]
// Sections: options, collecting the runs, the disk under a folder, the figures, printing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/window.h"
#include "suite.h"
#include "windowed_session.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr double kSessionSeconds = 60.0;      // wall time of the windowed session
constexpr double kFrameSeconds = 1.0 / 60.0;  // game time of a headless frame
constexpr const char* kInterleave = "--benchmark_enable_random_interleaving=true";
constexpr const char* kUsage =
    "usage: rotunda_bench [--out FILE] [--session-seconds S] [--prefs-dir DIR] "
    "[--benchmark_... flags]\n"
    "  --out FILE            the figures as JSON (default: bench-results.json in the build "
    "folder)\n"
    "  --session-seconds S   wall time of the windowed session (default 60; 0 skips it; with a\n"
    "                        --benchmark_filter the default is 0)\n"
    "  --prefs-dir DIR       where the preference store benchmarks write (default: beside the\n"
    "                        game's data directory, on its disk)\n";

// --- Options ------------------------------------------------------------------------------------

struct Options {
  fs::path out;                          // empty: <build folder>/bench-results.json
  std::optional<double> sessionSeconds;  // none: the default for the run
  fs::path prefsDir;                     // empty: DefaultDataDir()'s parent
  bool filtered = false;                 // a --benchmark_filter was given
  bool listOnly = false;                 // --benchmark_list_tests: nothing runs
  std::vector<char*> benchmarkArgs;      // argv[0] and the arguments for Google Benchmark
};

fs::path BuildFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path()
               : self.parent_path().parent_path();  // <build>/bin/rotunda_bench
}

bool Refuse(const std::string& why) {
  std::cerr << "rotunda_bench: " << why << "\n" << kUsage;
  return false;
}

// Returns false, having said why, for an option it cannot use.
bool ParseOptions(int argc, char** argv, Options& o) {
  o.benchmarkArgs.push_back(argv[0]);
  bool interleavingGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
      if (arg == name && i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << "Google Benchmark's own flags follow.\n";
      o.benchmarkArgs.push_back(argv[i]);
    } else if (arg.rfind("--out", 0) == 0) {
      const auto v = value("--out");
      if (!v || v->empty()) return Refuse("--out needs a FILE");
      o.out = *v;
    } else if (arg.rfind("--session-seconds", 0) == 0) {
      const auto v = value("--session-seconds");
      char* end = nullptr;
      const double s = v ? std::strtod(v->c_str(), &end) : -1.0;
      if (!v || end == v->c_str() || *end != '\0' || !(s >= 0.0))
        return Refuse("--session-seconds needs seconds of 0 or more, got \"" + v.value_or("") +
                      "\"");
      o.sessionSeconds = s;
    } else if (arg.rfind("--prefs-dir", 0) == 0) {
      const auto v = value("--prefs-dir");
      if (!v || v->empty()) return Refuse("--prefs-dir needs a DIR");
      o.prefsDir = *v;
    } else {
      if (arg.rfind("--benchmark_filter", 0) == 0) o.filtered = true;
      if (arg.rfind("--benchmark_list_tests", 0) == 0) o.listOnly = true;
      if (arg.rfind("--benchmark_enable_random_interleaving", 0) == 0) interleavingGiven = true;
      o.benchmarkArgs.push_back(argv[i]);
    }
  }
  // Repetitions of different benchmarks in a random order: a ratio's two sides then meet the
  // same drift of the machine's load.
  if (!interleavingGiven) o.benchmarkArgs.push_back(const_cast<char*>(kInterleave));
  if (o.out.empty()) o.out = BuildFolder() / "bench-results.json";
  if (o.prefsDir.empty()) o.prefsDir = DefaultDataDir().parent_path();
  return true;
}

fs::path& PrefsParent() {
  static fs::path parent;
  return parent;
}

// --- Collecting the runs ------------------------------------------------------------------------

// One benchmark (a family's instance): its time per iteration, one value per repetition.
struct Measured {
  std::vector<double> seconds;                          // wall time per iteration
  std::vector<double> cpuSeconds;                       // the main thread's CPU time, likewise
  std::map<std::string, std::vector<double>> counters;  // per repetition
  std::string error;                                    // the run's error, when it skipped
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The console output of Google Benchmark, showing a repeated benchmark by its median and its
// coefficient of variation only, while every repetition is kept for the figures.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const std::string key = KeyOf(run);
      if (run.error_occurred) {
        measured_[key].error = run.error_message;
        shown.push_back(run);
      } else if (run.run_type == Run::RT_Iteration) {
        Measured& m = measured_[key];
        m.seconds.push_back(run.GetAdjustedRealTime() /
                            benchmark::GetTimeUnitMultiplier(run.time_unit));
        m.cpuSeconds.push_back(run.GetAdjustedCPUTime() /
                               benchmark::GetTimeUnitMultiplier(run.time_unit));
        for (const auto& [name, counter] : run.counters) m.counters[name].push_back(counter.value);
        if (run.repetitions <= 1) shown.push_back(run);
      } else if (run.aggregate_name == "median" || run.aggregate_name == "cv") {
        shown.push_back(run);
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  const std::map<std::string, Measured>& measured() const { return measured_; }

  // "BM_Name" or "BM_Name/args": without repetitions, time type and the like.
  static std::string KeyOf(const Run& run) {
    const benchmark::BenchmarkName& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

 private:
  std::map<std::string, Measured> measured_;
};

// --- The disk under a folder --------------------------------------------------------------------

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "/dev/vda (ext4 at /, non-rotational)": the mount of the folder's device, from mountinfo.
std::string DiskOf(const fs::path& folder) {
  struct stat info {};
  fs::path probe = folder;
  while (stat(probe.c_str(), &info) != 0 && probe.has_parent_path() && probe != probe.parent_path())
    probe = probe.parent_path();
  const std::string device =
      std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  std::ifstream mounts("/proc/self/mountinfo");
  std::string best, bestMount;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    fields >> id >> parent >> majorMinor >> root >> mountPoint;
    if (majorMinor != device) continue;
    const std::string canonical = fs::weakly_canonical(probe).string();
    if (canonical.rfind(mountPoint, 0) != 0 || mountPoint.size() < bestMount.size()) continue;
    const std::size_t dash = line.find(" - ");
    std::istringstream rest(dash == std::string::npos ? "" : line.substr(dash + 3));
    std::string type, source;
    rest >> type >> source;
    bestMount = mountPoint;
    best = source + " (" + type + " at " + mountPoint;
  }
  if (best.empty()) return "device " + device;
  const std::string rotational = ReadLine("/sys/dev/block/" + device + "/queue/rotational");
  if (rotational == "0") best += ", non-rotational";
  if (rotational == "1") best += ", rotational";
  return best + ")";
}

// --- The figures --------------------------------------------------------------------------------

enum class Status { Met, Missed, Info, NotRun, Failed };

const char* StatusText(Status s) {
  switch (s) {
    case Status::Met:
      return "met";
    case Status::Missed:
      return "MISSED";
    case Status::Info:
      return "(shown)";
    case Status::NotRun:
      return "not run";
    case Status::Failed:
      return "FAILED";
  }
  return "";
}

struct Figure {
  std::string name;
  std::optional<double> value;
  std::string unit;  // "x" for a ratio
  std::string goal;  // as printed, e.g. "< 2"
  Status status = Status::NotRun;
  std::string note;
};

// A value or why there is none.
struct Value {
  std::optional<double> value;
  std::string problem;  // "not run" or the error
};

class Figures {
 public:
  Figures(const std::map<std::string, Measured>& measured) : measured_(measured) {}

  Value MedianSeconds(const std::string& key) const {
    const auto it = measured_.find(key);
    if (it == measured_.end()) return {std::nullopt, ""};
    if (!it->second.error.empty()) return {std::nullopt, key + ": " + it->second.error};
    if (it->second.seconds.empty()) return {std::nullopt, ""};
    return {Median(it->second.seconds), ""};
  }
  Value MedianCpuSeconds(const std::string& key) const {
    const auto it = measured_.find(key);
    if (it == measured_.end() || it->second.cpuSeconds.empty()) return {std::nullopt, ""};
    return {Median(it->second.cpuSeconds), ""};
  }
  std::optional<double> MedianCounter(const std::string& key, const std::string& counter) const {
    const auto it = measured_.find(key);
    if (it == measured_.end()) return std::nullopt;
    const auto c = it->second.counters.find(counter);
    if (c == it->second.counters.end() || c->second.empty()) return std::nullopt;
    return Median(c->second);
  }
  Value Ratio(const std::string& over, const std::string& under) const {
    const Value a = MedianSeconds(over);
    const Value b = MedianSeconds(under);
    if (!a.value || !b.value) return {std::nullopt, a.problem.empty() ? b.problem : a.problem};
    return {*a.value / *b.value, ""};
  }

  // Adds a figure whose goal is `below` (strictly) or, with atLeast, at least the limit.
  Figure& Add(std::string name, const Value& v, std::string unit, double limit, bool atLeast,
              std::string goal) {
    Figure f{std::move(name), v.value, std::move(unit), std::move(goal), Status::NotRun, ""};
    if (v.value)
      f.status = (atLeast ? *v.value >= limit : *v.value < limit) ? Status::Met : Status::Missed;
    else if (!v.problem.empty())
      f.status = Status::Failed, f.note = v.problem;
    list_.push_back(std::move(f));
    return list_.back();
  }
  Figure& AddShown(std::string name, const Value& v, std::string unit) {
    Figure f{
        std::move(name), v.value, std::move(unit), "-", v.value ? Status::Info : Status::NotRun,
        v.problem};
    if (!v.value && !v.problem.empty()) f.status = Status::Failed;
    list_.push_back(std::move(f));
    return list_.back();
  }

  std::vector<Figure>& list() { return list_; }

 private:
  const std::map<std::string, Measured>& measured_;
  std::vector<Figure> list_;
};

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string Us(const Value& v) { return v.value ? Fixed(*v.value * 1e6, 1) + " us" : "-"; }
std::string Ms(const Value& v) { return v.value ? Fixed(*v.value * 1e3, 2) + " ms" : "-"; }

// The renderer the game picks by itself here, and the SDL driver name of the other one.
std::string OwnRendererChoice() {
  const RendererEnvironment environment = ReadRendererEnvironment();
  if (!environment.driverHint.empty()) return "SDL_RENDER_DRIVER=" + environment.driverHint;
  return ChooseRenderer(environment) == RendererKind::Software ? "software: no GPU" : "accelerated";
}
std::string OtherRendererDriver() {
  return ChooseRenderer(ReadRendererEnvironment()) == RendererKind::Software ? "opengl"
                                                                             : "software";
}

std::vector<Figure> MakeFigures(const std::map<std::string, Measured>& measured,
                                const std::optional<WindowedSessionResult>& session,
                                const std::optional<WindowedSessionResult>& otherSession,
                                double sessionSeconds, const fs::path& prefsDir) {
  Figures f(measured);

  // 1. The engine over bare Box2D.
  {
    const Value play = f.MedianSeconds("BM_FrameOfPlay");
    const Value bare = f.MedianSeconds("BM_BareBox2DWorldOfPlay");
    Figure& x = f.Add("frame of play / bare Box2D world, same bodies",
                      f.Ratio("BM_FrameOfPlay", "BM_BareBox2DWorldOfPlay"), "x", 2.0, false, "< 2");
    if (x.note.empty()) {
      const auto bodies = f.MedianCounter("BM_BareBox2DWorldOfPlay", "box2dBodies");
      x.note = "Engine::Frame in a run " + Us(play) + " (CPU " +
               Us(f.MedianCpuSeconds("BM_FrameOfPlay")) +
               "; the rest waits on the store's fsyncs)" + "; bare b2World " + Us(bare) + " (" +
               (bodies ? Fixed(*bodies, 0) : std::string("?")) + " bodies, 0.02 s steps at 60 fps)";
    }
  }
  // 2. Headless play.
  {
    const Value frame = f.MedianSeconds("BM_HeadlessPlayWithBot");
    const Value rate = frame.value ? Value{kFrameSeconds / *frame.value, ""} : frame;
    Figure& x = f.Add("headless play with the bot", rate, "sim s/s", 5000.0, true, ">= 5000");
    if (x.note.empty())
      x.note = "36000 frames from the menu on, " + Us(frame) + " a frame (CPU " +
               Us(f.MedianCpuSeconds("BM_HeadlessPlayWithBot")) + ")";
  }
  // 3. Start-up.
  f.Add("start-up to the first drawn frame, new data dir",
        f.MedianSeconds("BM_StartUpToFirstDrawnFrame/warm:0"), "ms", 0.150, false, "< 150 ms");
  f.Add("start-up to the first drawn frame, warm store+caches",
        f.MedianSeconds("BM_StartUpToFirstDrawnFrame/warm:1"), "ms", 0.150, false, "< 150 ms");
  // 4. A drawn frame.
  {
    Figure& x =
        f.Add("frame of play run and drawn off-screen 720x1280",
              f.MedianSeconds("BM_DrawnFrameOfPlayOffscreen"), "ms", 0.004, false, "< 4 ms");
    if (x.note.empty())
      x.note = "the game's scene, software renderer; a play-like test scene drawn alone: " +
               Ms(f.MedianSeconds("BM_DrawPlayFrameOffscreen"));
  }
  // 5. Memory of a windowed session: the goal on the renderer the game picks by itself, and the
  // other renderer beside it, for comparison.
  {
    Value v;
    if (session && session->ok) v.value = session->peakMegabytes;
    if (session && !session->ok) v.problem = session->error;
    Figure& x = f.Add("peak resident memory, windowed session", v, "MB", 80.0, false, "< 80 MB");
    if (session && session->ok)
      x.note = "build/bin/rotunda --bot in a window for " + Fixed(session->seconds, 0) +
               " s, ended by SIGTERM; ru_maxrss (1 MB = 10^6 bytes); the game's own renderer "
               "choice (" +
               OwnRendererChoice() + ")";
    else if (!session)
      x.note = sessionSeconds > 0 ? "" : "skipped: --session-seconds 0 (the default with a filter)";
    if (session && session->ok && sessionSeconds < kSessionSeconds)
      x.note += "; shortened from 60 s";
    if (otherSession) {
      Value o;
      if (otherSession->ok) o.value = otherSession->peakMegabytes;
      if (!otherSession->ok) o.problem = otherSession->error;
      Figure& y = f.AddShown("peak resident memory, windowed, other renderer", o, "MB");
      if (otherSession->ok)
        y.note = "the same session with SDL_RENDER_DRIVER=" + OtherRendererDriver();
    }
  }
  // 6. The preference store.
  {
    const std::string disk = "fsyncs on " + DiskOf(prefsDir) + ", under " + prefsDir.string() +
                             "; a store in use, its WAL reused after checkpoints";
    Figure& one =
        f.Add("store: one write and its commit", f.MedianSeconds("PrefSetIntAndCommitFrame"), "us",
              200e-6, false, "< 200 us");
    if (one.note.empty()) one.note = disk;
    Figure& twenty =
        f.Add("store: a frame of 20 writes and its commit",
              f.MedianSeconds("PrefFrameOfTwentyWritesAndCommit"), "us", 200e-6, false, "< 200 us");
    if (twenty.note.empty()) twenty.note = disk;
  }
  // 7. Uploads hanging.
  {
    Figure& drawn = f.Add("drawn frame, 100 uploads hanging / none",
                          f.Ratio("BM_DrawnFrameWithUploadsHanging/uploads:100",
                                  "BM_DrawnFrameWithUploadsHanging/uploads:0"),
                          "x", 1.05, false, "< 1.05");
    if (drawn.note.empty())
      drawn.note = "the goal's figure: a frame of play run and drawn; " +
                   Us(f.MedianSeconds("BM_DrawnFrameWithUploadsHanging/uploads:100")) + " / " +
                   Us(f.MedianSeconds("BM_DrawnFrameWithUploadsHanging/uploads:0"));
    Figure& logic = f.AddShown("logic-only frame, 100 uploads hanging / none",
                               f.Ratio("BM_LogicFrameWithUploadsHanging/uploads:100",
                                       "BM_LogicFrameWithUploadsHanging/uploads:0"),
                               "x");
    if (logic.note.empty())
      logic.note = "no goal; the web pump beside the logic alone: " +
                   Us(f.MedianSeconds("BM_LogicFrameWithUploadsHanging/uploads:100")) + " / " +
                   Us(f.MedianSeconds("BM_LogicFrameWithUploadsHanging/uploads:0"));
  }
  return f.list();
}

// --- Printing -----------------------------------------------------------------------------------

std::string Shown(const Figure& f) {
  if (!f.value) return "-";
  const double v = *f.value;
  if (f.unit == "x") return Fixed(v, 3) + " x";
  if (f.unit == "ms") return Fixed(v * 1e3, 2) + " ms";
  if (f.unit == "us") return Fixed(v * 1e6, 1) + " us";
  if (f.unit == "MB") return Fixed(v, 1) + " MB";
  return Fixed(v, 0) + " " + f.unit;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void PrintTable(const std::vector<Figure>& figures, std::ostream& out) {
  out << "\n"
      << Padded("figure", 57) << Padded("measured", 18) << Padded("goal", 12) << "status\n"
      << std::string(95, '-') << "\n";
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    out << Padded(std::to_string(i + 1) + ". " + f.name, 57) << Padded(Shown(f), 18)
        << Padded(f.goal, 12) << StatusText(f.status) << "\n";
  }
  out << "\nnotes:\n";
  for (std::size_t i = 0; i < figures.size(); ++i)
    if (!figures[i].note.empty()) out << "  " << i + 1 << ". " << figures[i].note << "\n";
}

std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

// Values in SI base units (seconds, MB for memory, ratios bare); null when there is none.
nlohmann::ordered_json ToJson(const std::vector<Figure>& figures,
                              const std::map<std::string, Measured>& measured) {
  nlohmann::ordered_json json;
  json["generated"] = NowUtc();
  json["figures"] = nlohmann::ordered_json::array();
  for (const Figure& f : figures) {
    static const std::map<std::string, std::string> kUnits{
        {"x", "ratio"}, {"ms", "s"}, {"us", "s"}, {"MB", "MB"}, {"sim s/s", "sim s/s"}};
    nlohmann::ordered_json row;
    row["figure"] = f.name;
    row["value"] = f.value ? nlohmann::ordered_json(*f.value) : nlohmann::ordered_json();
    row["unit"] = kUnits.count(f.unit) ? kUnits.at(f.unit) : f.unit;
    row["shown"] = Shown(f);
    row["goal"] = f.goal;
    row["status"] = StatusText(f.status);
    row["note"] = f.note;
    json["figures"].push_back(std::move(row));
  }
  nlohmann::ordered_json benchmarks = nlohmann::ordered_json::object();
  for (const auto& [key, m] : measured) {
    nlohmann::ordered_json b;
    if (!m.error.empty()) b["error"] = m.error;
    if (!m.seconds.empty()) {
      b["medianSeconds"] = Median(m.seconds);
      b["repetitions"] = m.seconds.size();
    }
    for (const auto& [name, values] : m.counters) b["counters"][name] = Median(values);
    benchmarks[key] = std::move(b);
  }
  json["benchmarks"] = std::move(benchmarks);
  return json;
}

// Environment variables as they were when made, to put back later.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(std::move(name),
                          value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void Restore() const {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sends stderr (file descriptor 2) to `file` until destroyed; a file it cannot open leaves it.
class StderrToFile {
 public:
  explicit StderrToFile(const fs::path& file) {
    std::error_code ignored;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ignored);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::cout << "engine messages: " << file.string() << std::endl;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

 private:
  int saved_ = -1;  // the original stderr while redirected
};

}  // namespace

const std::filesystem::path& PreferencesBenchParent() { return PrefsParent(); }

int RunSuite(int argc, char** argv) {
  // The play benchmarks choose SDL's dummy drivers for this process; the windowed session must
  // start the game with the drivers a person's environment gives it.
  const SavedEnvironment sdlDrivers({"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"});
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  PrefsParent() = o.prefsDir;
  int benchArgc = static_cast<int>(o.benchmarkArgs.size());
  o.benchmarkArgs.push_back(nullptr);
  benchmark::Initialize(&benchArgc, o.benchmarkArgs.data());
  if (benchmark::ReportUnrecognizedArguments(benchArgc, o.benchmarkArgs.data())) {
    std::cerr << kUsage;
    return 2;
  }
  CollectingReporter reporter;
  {
    // Every session's engine logs its warnings (no time service, no ad key) to stderr; they would
    // bury the table, so they go to a file for the benchmarks' duration.
    const fs::path engineLog = o.out.parent_path() / "bench-engine.log";
    StderrToFile redirect(engineLog);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  if (o.listOnly) return 0;

  const double sessionSeconds = o.sessionSeconds.value_or(o.filtered ? 0.0 : kSessionSeconds);
  std::optional<WindowedSessionResult> session, otherSession;
  if (sessionSeconds > 0) {
    std::cout << "\nwindowed session: build/bin/rotunda --bot for " << sessionSeconds
              << " s of wall time..." << std::endl;
    sdlDrivers.Restore();
    session = RunWindowedSession(BuildFolder() / "bin" / "rotunda", sessionSeconds);
    std::cout << "windowed session again with SDL_RENDER_DRIVER=" << OtherRendererDriver() << "..."
              << std::endl;
    otherSession = RunWindowedSession(BuildFolder() / "bin" / "rotunda", sessionSeconds,
                                      {{"SDL_RENDER_DRIVER", OtherRendererDriver()}});
  }

  const std::vector<Figure> figures =
      MakeFigures(reporter.measured(), session, otherSession, sessionSeconds, o.prefsDir);
  PrintTable(figures, std::cout);
  std::cout.flush();  // before anything at exit (a sanitizer's report, say) can end the process
  std::error_code error;
  if (o.out.has_parent_path()) fs::create_directories(o.out.parent_path(), error);
  std::ofstream out(o.out);
  out << ToJson(figures, reporter.measured()).dump(2) << "\n";
  if (!out) {
    std::cerr << "rotunda_bench: cannot write " << o.out.string() << " (--out)\n";
    return 1;
  }
  std::cout << "\nwritten: " << o.out.string() << "\n";
  return 0;
}

}  // namespace rotunda

int main(int argc, char** argv) { return rotunda::RunSuite(argc, argv); }
