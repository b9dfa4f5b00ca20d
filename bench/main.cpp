// rotunda_bench: the whole suite in one go. It runs the Google Benchmark programs of this folder
// and whole programs (the game, and floors of our own) in rounds, a figure's two sides in turn
// within a round, then the game in a window for a while, and prints each figure with its floor,
// its goal and "met", "MISSED" or "undecided"; the same table goes to a JSON file.
//   rotunda_bench [--out FILE] [--session-seconds S] [--prefs-dir DIR] [--other-renderer]
//                 [Google Benchmark flags]
// A figure is the median of its samples (a ratio: one per pair run side by side), shown with an
// interval that holds the true median with at least 90 % confidence (order statistics). A figure
// is met or missed once that interval lies wholly on one side of the goal; until then it takes
// more samples, up to its bound, and is "undecided" if it never gets there.
// Sections: options, running one benchmark, the disk under a folder, samples and decisions, the
// figures, printing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/window.h"
#include "process_timing.h"
#include "suite.h"
#include "windowed_session.h"

extern char** environ;

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSessionSeconds = 60.0;      // wall time of the windowed session
constexpr double kFrameSeconds = 1.0 / 60.0;  // game time of a headless frame
// No new round starts after this much time in rounds: with the session and the memory trace the
// suite stays under five minutes.
constexpr double kRoundsBudgetSeconds = 150.0;
constexpr std::int64_t kMemoryTraceFrames = 3000000;
constexpr const char* kUsage =
    "usage: rotunda_bench [--out FILE] [--session-seconds S] [--prefs-dir DIR] "
    "[--other-renderer] [--benchmark_... flags]\n"
    "  --out FILE            the figures as JSON (default: bench-results.json in the build "
    "folder)\n"
    "  --session-seconds S   wall time of the windowed session (default 60; 0 skips it; with a\n"
    "                        --benchmark_filter the default is 0)\n"
    "  --prefs-dir DIR       where the preference store benchmarks write (default: beside the\n"
    "                        game's data directory, on its disk)\n"
    "  --other-renderer      also the windowed session on the renderer the game does not pick\n"
    "  --benchmark_filter=R  only the figures with a benchmark matching R (the whole-program\n"
    "                        figures are named start-up, quit and memory), and no other "
    "benchmark\n";

// --- Options ------------------------------------------------------------------------------------

struct Options {
  fs::path out;                          // empty: <build folder>/bench-results.json
  std::optional<double> sessionSeconds;  // none: the default for the run
  fs::path prefsDir;                     // empty: DefaultDataDir()'s parent
  bool otherRenderer = false;            // a second session on the other renderer
  std::optional<std::regex> filter;      // --benchmark_filter: which figures run
  std::string filterText;
  bool listOnly = false;             // --benchmark_list_tests: nothing runs
  std::vector<char*> benchmarkArgs;  // argv[0] and the arguments for Google Benchmark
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
    } else if (arg == "--other-renderer") {
      o.otherRenderer = true;
    } else if (arg.rfind("--benchmark_filter", 0) == 0) {
      const auto v = value("--benchmark_filter");
      if (!v || v->empty()) return Refuse("--benchmark_filter needs a regular expression");
      try {
        o.filter.emplace(*v);
      } catch (const std::regex_error&) {
        return Refuse("--benchmark_filter: \"" + *v + "\" is not a regular expression");
      }
      o.filterText = *v;
    } else {
      if (arg.rfind("--benchmark_list_tests", 0) == 0) o.listOnly = true;
      o.benchmarkArgs.push_back(argv[i]);
    }
  }
  if (o.out.empty()) o.out = BuildFolder() / "bench-results.json";
  if (o.prefsDir.empty()) o.prefsDir = DefaultDataDir().parent_path();
  return true;
}

fs::path& PrefsParent() {
  static fs::path parent;
  return parent;
}

// --- Running one benchmark ----------------------------------------------------------------------

// One run of one benchmark: its wall and main-thread CPU seconds per iteration and its counters.
struct BenchmarkRun {
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  std::map<std::string, double> counters;
};

// Keeps the runs it is given, printing nothing: the suite prints its own progress.
class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        error_ = run.error_message;
        continue;
      }
      if (run.run_type != Run::RT_Iteration) continue;
      BenchmarkRun r;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      r.seconds = run.GetAdjustedRealTime() / unit;
      r.cpuSeconds = run.GetAdjustedCPUTime() / unit;
      for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
      last_ = r;
    }
  }
  std::optional<BenchmarkRun> Take(std::string* error) {
    if (!error_.empty() && error) *error = error_;
    error_.clear();
    return std::exchange(last_, std::nullopt);
  }

 private:
  std::optional<BenchmarkRun> last_;
  std::string error_;
};

std::string RegexEscaped(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Runs the benchmark `key` ("BM_Name" or "BM_Name/arg:1") once.
std::optional<BenchmarkRun> RunBenchmark(const std::string& key, std::string* error) {
  static QuietReporter reporter;
  const std::size_t ran =
      benchmark::RunSpecifiedBenchmarks(&reporter, "^" + RegexEscaped(key) + "(/|$)");
  std::optional<BenchmarkRun> run = reporter.Take(error);
  if (ran == 0 && error && error->empty()) *error = "no benchmark named " + key;
  return run;
}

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

// --- Samples and decisions ----------------------------------------------------------------------

enum class Status { Met, Missed, Undecided, Info, NotRun, Failed };

const char* StatusText(Status s) {
  switch (s) {
    case Status::Met:
      return "met";
    case Status::Missed:
      return "MISSED";
    case Status::Undecided:
      return "undecided";
    case Status::Info:
      return "(shown)";
    case Status::NotRun:
      return "not run";
    case Status::Failed:
      return "FAILED";
  }
  return "";
}

// One sample of a figure: its value, and for a ratio the two sides it came from.
struct Sample {
  double value = 0.0;
  double a = NAN;  // the measured side (seconds, or the figure's own unit)
  double b = NAN;  // the floor
};
using Sampler = std::function<std::optional<Sample>(std::string* error)>;

struct Figure {
  std::string name;
  std::string unit;             // "x" for a ratio, "ms", "us", "MB", "sim s/s"
  std::string goal = "-";       // as printed
  std::optional<double> limit;  // none: shown, no goal
  bool atLeast = false;         // the goal is a least value; else a most
  int firstSamples = 5;
  int maxSamples = 15;
  std::vector<std::string> names;  // what --benchmark_filter is matched against
  Sampler sample;
  std::function<std::string(const Figure&)> describe;  // the note, once sampled

  std::vector<Sample> samples;
  std::string error;
  Status status = Status::NotRun;
  std::optional<double> value, low, high;
  std::string note;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The k-th smallest and k-th largest of n samples hold the median with probability
// 1 - 2 P(X < k), X ~ Binomial(n, 1/2): the largest k that keeps that at 90 % or more.
int IntervalRank(std::size_t n) {
  int best = 1;
  double below = std::pow(0.5, static_cast<double>(n));  // P(X = 0)
  double term = below;
  for (std::size_t k = 1; k < n / 2 + 1; ++k) {
    // below = P(X <= k - 1)
    if (1.0 - 2.0 * below < 0.90) break;
    best = static_cast<int>(k);
    term = term * static_cast<double>(n - k + 1) / static_cast<double>(k);
    below += term;
  }
  return best;
}

std::vector<double> Values(const Figure& f, double Sample::*side = &Sample::value) {
  std::vector<double> v;
  for (const Sample& s : f.samples)
    if (!std::isnan(s.*side)) v.push_back(s.*side);
  return v;
}

void Decide(Figure& f) {
  if (f.samples.empty()) {
    f.status = f.error.empty() ? Status::NotRun : Status::Failed;
    return;
  }
  std::vector<double> v = Values(f);
  std::sort(v.begin(), v.end());
  f.value = Median(v);
  const int k = IntervalRank(v.size());
  f.low = v[static_cast<std::size_t>(k - 1)];
  f.high = v[v.size() - static_cast<std::size_t>(k)];
  if (!f.error.empty()) {
    f.status = Status::Failed;
  } else if (!f.limit) {
    f.status = Status::Info;
  } else if (f.maxSamples == 1) {
    // One long run (a session, the memory trace): its value decides.
    f.status =
        (f.atLeast ? *f.value >= *f.limit : *f.value <= *f.limit) ? Status::Met : Status::Missed;
  } else if (f.atLeast) {
    f.status = *f.low >= *f.limit   ? Status::Met
               : *f.high < *f.limit ? Status::Missed
                                    : Status::Undecided;
  } else {
    f.status = *f.high <= *f.limit ? Status::Met
               : *f.low > *f.limit ? Status::Missed
                                   : Status::Undecided;
  }
}

bool WantsMore(const Figure& f) {
  if (!f.error.empty() || !f.sample) return false;
  const int n = static_cast<int>(f.samples.size());
  if (n < f.firstSamples) return true;
  return f.status == Status::Undecided && n < f.maxSamples;
}

// Two benchmarks side by side, in turn one first and then the other, so that both meet the
// machine's drift alike; the sample is their ratio. `cpu`: the main thread's CPU time, else wall.
Sampler BenchmarkPair(std::string over, std::string under, bool cpu) {
  auto turn = std::make_shared<int>(0);
  return [=](std::string* error) -> std::optional<Sample> {
    std::optional<BenchmarkRun> a, b;
    if ((*turn)++ % 2 == 0) {
      a = RunBenchmark(over, error);
      if (a) b = RunBenchmark(under, error);
    } else {
      b = RunBenchmark(under, error);
      if (b) a = RunBenchmark(over, error);
    }
    if (!a || !b) return std::nullopt;
    const double x = cpu ? a->cpuSeconds : a->seconds;
    const double y = cpu ? b->cpuSeconds : b->seconds;
    if (!(y > 0.0)) {
      if (error) *error = under + " took no time";
      return std::nullopt;
    }
    return Sample{x / y, x, y};
  };
}

Sampler BenchmarkSeconds(std::string key) {
  return [=](std::string* error) -> std::optional<Sample> {
    const std::optional<BenchmarkRun> run = RunBenchmark(key, error);
    if (!run) return std::nullopt;
    return Sample{run->seconds, run->cpuSeconds, NAN};
  };
}

// --- The figures --------------------------------------------------------------------------------

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string MedianText(const Figure& f, double Sample::*side, double scale, const char* unit,
                       int decimals = 1) {
  const std::vector<double> v = Values(f, side);
  return v.empty() ? std::string("-") : Fixed(Median(v) * scale, decimals) + " " + unit;
}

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

// Whole programs: the game and the floor, started with the environment this suite was started
// with (the benchmarks in this process switch SDL to its dummy drivers).
class Programs {
 public:
  Programs(std::vector<std::string> environment, fs::path work)
      : environment_(std::move(environment)), work_(std::move(work)) {
    fs::create_directories(work_);
  }
  ~Programs() {
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }
  Programs(const Programs&) = delete;
  Programs& operator=(const Programs&) = delete;

  fs::path game() const { return BuildFolder() / "bin" / "rotunda"; }
  fs::path floor() const { return BuildFolder() / "bin" / "rotunda_first_frame_floor"; }
  const std::vector<std::string>& environment() const { return environment_; }
  fs::path output(const std::string& name) const { return work_ / (name + ".txt"); }

  // A fresh data folder, removed by the caller.
  fs::path NewDataFolder() { return work_ / ("data-" + std::to_string(++folders_)); }
  // The folder every warm start shares: made by one start of the game before the first use.
  const fs::path& WarmDataFolder(std::string* error) {
    if (warm_.empty()) {
      warm_ = work_ / "data-warm";
      const TimedProcess first = StartGame(warm_);
      if (!first.ok && error) *error = first.error;
    }
    return warm_;
  }

  // The game in a window for one frame: its first present and its quit.
  TimedProcess StartGame(const fs::path& dataFolder) const {
    return RunTimedProcess({game().string(), "--frames", "1", "--data-dir", dataFolder.string()},
                           environment_, output("game"), 30.0);
  }
  TimedProcess StartFloor() const {
    return RunTimedProcess({floor().string()}, environment_, output("floor"), 30.0);
  }

  bool HasDisplay(std::string* error) const {
    for (const std::string& e : environment_)
      if (e.rfind("DISPLAY=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0) return true;
    if (error) *error = "no display (DISPLAY is unset); ./test bench runs the suite under xvfb-run";
    return false;
  }

 private:
  std::vector<std::string> environment_;
  fs::path work_;
  fs::path warm_;
  int folders_ = 0;
};

// The game's start to its first present over the floor's, in turn one first and then the other.
Sampler StartUpPair(Programs& programs, bool warm) {
  auto turn = std::make_shared<int>(0);
  return [&programs, warm, turn](std::string* error) -> std::optional<Sample> {
    if (!programs.HasDisplay(error)) return std::nullopt;
    const fs::path folder = warm ? programs.WarmDataFolder(error) : programs.NewDataFolder();
    if (error && !error->empty()) return std::nullopt;
    TimedProcess game, floor;
    if ((*turn)++ % 2 == 0) {
      game = programs.StartGame(folder);
      floor = programs.StartFloor();
    } else {
      floor = programs.StartFloor();
      game = programs.StartGame(folder);
    }
    if (!warm) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
    for (const TimedProcess* p : {&game, &floor}) {
      if (!p->ok || !p->toFirstPresent) {
        if (error) *error = p->ok ? "no first-present mark came back" : p->error;
        return std::nullopt;
      }
    }
    return Sample{*game.toFirstPresent / *floor.toFirstPresent, *game.toFirstPresent,
                  *floor.toFirstPresent};
  };
}

Sampler QuitSample(Programs& programs) {
  return [&programs](std::string* error) -> std::optional<Sample> {
    if (!programs.HasDisplay(error)) return std::nullopt;
    const fs::path& folder = programs.WarmDataFolder(error);
    if (error && !error->empty()) return std::nullopt;
    const TimedProcess game = programs.StartGame(folder);
    if (!game.ok || !game.lastFrameToExit) {
      if (error) *error = game.ok ? "no last-frame mark came back" : game.error;
      return std::nullopt;
    }
    return Sample{*game.lastFrameToExit, NAN, NAN};
  };
}

// Headless play for kMemoryTraceFrames frames; the sample is the largest resident memory after
// the first tenth of the run (the warm-up: menus, the first runs, caches filling) less the
// memory at that point. The data folder is on tmpfs where there is one: the store's fsyncs are
// not what this measures.
Sampler MemoryGrowthSample(Programs& programs, std::string* warmText) {
  return [&programs, warmText](std::string* error) -> std::optional<Sample> {
    const fs::path shm = "/dev/shm";
    std::string pattern = ((access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path()) /
                           "rotunda-bench-memory-XXXXXX")
                              .string();
    if (!mkdtemp(pattern.data())) {
      if (error) *error = "cannot make a data folder like " + pattern;
      return std::nullopt;
    }
    std::vector<std::string> environment = programs.environment();
    environment.push_back("SDL_AUDIODRIVER=dummy");
    const ResidentMemoryTrace trace = TraceResidentMemory(
        {programs.game().string(), "--headless", "--bot", "--frames",
         std::to_string(kMemoryTraceFrames), "--seed", "7", "--data-dir", pattern, "--quiet"},
        environment, programs.output("memory"), 0.1, 240.0);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    if (!trace.ok || trace.samples.size() < 10) {
      if (error) *error = trace.ok ? "the run was too short to trace" : trace.error;
      return std::nullopt;
    }
    const double end = trace.samples.back().first;
    std::size_t warm = 0;
    while (warm + 1 < trace.samples.size() && trace.samples[warm].first < 0.1 * end) ++warm;
    double peak = trace.samples[warm].second;
    for (std::size_t i = warm; i < trace.samples.size(); ++i)
      peak = std::max(peak, trace.samples[i].second);
    *warmText = Fixed(trace.samples[warm].second, 2) + " MB at " +
                Fixed(trace.samples[warm].first, 1) + " s, largest after it " + Fixed(peak, 2) +
                " MB, last " + Fixed(trace.samples.back().second, 2) + " MB at " + Fixed(end, 1) +
                " s";
    return Sample{peak - trace.samples[warm].second, NAN, NAN};
  };
}

Sampler SessionSample(const fs::path& program, double seconds, EnvironmentChanges changes,
                      const SavedEnvironment& drivers, double* ranSeconds) {
  return [=, &drivers](std::string* error) -> std::optional<Sample> {
    drivers.Restore();
    const WindowedSessionResult session = RunWindowedSession(program, seconds, changes);
    if (!session.ok) {
      if (error) *error = session.error;
      return std::nullopt;
    }
    *ranSeconds = session.seconds;
    return Sample{session.peakMegabytes, NAN, NAN};
  };
}

Figure MakeFigure(std::string name, std::string unit, std::string goal, std::optional<double> limit,
                  bool atLeast = false, int firstSamples = 5, int maxSamples = 15) {
  Figure f;
  f.name = std::move(name);
  f.unit = std::move(unit);
  f.goal = std::move(goal);
  f.limit = limit;
  f.atLeast = atLeast;
  f.firstSamples = firstSamples;
  f.maxSamples = maxSamples;
  return f;
}

struct Suite {
  std::vector<Figure> figures;
  std::string memoryTrace;  // the memory figure's trace, in words
  double sessionRan = 0.0, otherSessionRan = 0.0;
};

void AddFigures(Suite& suite, Programs& programs, const Options& o, double sessionSeconds,
                const SavedEnvironment& drivers) {
  std::vector<Figure>& list = suite.figures;
  const auto add = [&](Figure f) -> Figure& {
    list.push_back(std::move(f));
    return list.back();
  };
  // The frame of play over a bare Box2D world: the main thread's CPU on both sides (the frame's
  // wall time also waits on the store's per-frame fsync, shown in the note).
  {
    Figure f = MakeFigure("frame of play / bare Box2D world, same bodies", "x", "<= 2", 2.0);
    f.names = {"BM_FrameOfPlay", "BM_BareBox2DWorldOfPlay"};
    f.sample = BenchmarkPair("BM_FrameOfPlay", "BM_BareBox2DWorldOfPlay", true);
    f.describe = [](const Figure& x) {
      return "main-thread CPU: Engine::Frame in a run " + MedianText(x, &Sample::a, 1e6, "us") +
             ", a bare b2World with the same bodies " + MedianText(x, &Sample::b, 1e6, "us") +
             " (0.02 s steps at 60 fps)";
    };
    add(std::move(f));
  }
  {
    Figure f = MakeFigure("headless play with the bot", "sim s/s", ">= 5000", 5000.0, true, 3, 9);
    f.names = {"BM_HeadlessPlayWithBot"};
    f.sample = [](std::string* error) -> std::optional<Sample> {
      const std::optional<BenchmarkRun> run = RunBenchmark("BM_HeadlessPlayWithBot", error);
      if (!run) return std::nullopt;
      return Sample{kFrameSeconds / run->cpuSeconds, run->seconds, run->cpuSeconds};
    };
    f.describe = [](const Figure& x) {
      return "36000 frames from the menu on, main-thread CPU " +
             MedianText(x, &Sample::b, 1e6, "us") + " a frame; wall " +
             MedianText(x, &Sample::a, 1e6, "us") +
             " a frame, the difference being the store's commits waiting on the disk";
    };
    add(std::move(f));
  }
  for (const bool warm : {true, false}) {
    Figure f = MakeFigure(warm ? "start to the first present, warm data folder / floor"
                               : "start to the first present, new data folder / floor",
                          "x", warm ? "<= 1.5" : "<= 2", warm ? 1.5 : 2.0);
    f.names = {"start-up"};
    f.sample = StartUpPair(programs, warm);
    f.describe = [](const Figure& x) {
      return "whole processes from the exec to the present: bin/rotunda --frames 1 " +
             MedianText(x, &Sample::a, 1e3, "ms") +
             ", floor (bare SDL2, same window and renderer, one cleared frame) " +
             MedianText(x, &Sample::b, 1e3, "ms") + "; renderer: " + OwnRendererChoice();
    };
    add(std::move(f));
  }
  {
    Figure f = MakeFigure("quit: last frame to process exit", "ms", "<= 20 ms", 0.020);
    f.names = {"quit"};
    f.sample = QuitSample(programs);
    f.describe = [](const Figure&) {
      return std::string("bin/rotunda --frames 1 in a window, warm data folder; its exit reaped");
    };
    add(std::move(f));
  }
  {
    Figure f = MakeFigure("frame of play run and drawn off-screen 720x1280", "ms", "<= 4 ms", 0.004,
                          false, 3, 7);
    f.names = {"BM_DrawnFrameOfPlayOffscreen"};
    f.sample = BenchmarkSeconds("BM_DrawnFrameOfPlayOffscreen");
    f.describe = [](const Figure&) {
      return std::string("the game's scene, software renderer, wall time");
    };
    add(std::move(f));
  }
  const std::string disk = "fsyncs on " + DiskOf(o.prefsDir) + ", under " + o.prefsDir.string() +
                           "; both WALs reused after checkpoints";
  for (const bool twenty : {false, true}) {
    Figure f = MakeFigure(twenty ? "store: 20 writes and their commit / bare SQLite"
                                 : "store: one write and its commit / bare SQLite",
                          "x", "<= 1.2", 1.2, false, 5, 11);
    const std::string store =
        twenty ? "PrefFrameOfTwentyWritesAndCommit" : "PrefSetIntAndCommitFrame";
    const std::string bare =
        twenty ? "BareSqliteTwentyWritesAndCommit" : "BareSqliteWriteAndCommit";
    f.names = {store, bare};
    f.sample = BenchmarkPair(store, bare, false);
    f.describe = [disk](const Figure& x) {
      return "the store " + MedianText(x, &Sample::a, 1e6, "us") + ", the same statements on a " +
             "bare connection " + MedianText(x, &Sample::b, 1e6, "us") + "; " + disk;
    };
    add(std::move(f));
  }
  {
    Figure f =
        MakeFigure("drawn frame, 100 uploads hanging / none", "x", "<= 1.05", 1.05, false, 5, 9);
    f.names = {"BM_DrawnFrameWithUploadsHanging"};
    f.sample = BenchmarkPair("BM_DrawnFrameWithUploadsHanging/uploads:100",
                             "BM_DrawnFrameWithUploadsHanging/uploads:0", false);
    f.describe = [](const Figure& x) {
      return "a frame of play run and drawn; " + MedianText(x, &Sample::a, 1e6, "us") + " / " +
             MedianText(x, &Sample::b, 1e6, "us");
    };
    add(std::move(f));
  }
  {
    Figure f = MakeFigure("logic-only frame, 100 uploads hanging / none", "x", "-", std::nullopt,
                          false, 3, 3);
    f.names = {"BM_LogicFrameWithUploadsHanging"};
    f.sample = BenchmarkPair("BM_LogicFrameWithUploadsHanging/uploads:100",
                             "BM_LogicFrameWithUploadsHanging/uploads:0", false);
    f.describe = [](const Figure& x) {
      return "no goal; the web pump beside the logic alone: " +
             MedianText(x, &Sample::a, 1e6, "us") + " / " + MedianText(x, &Sample::b, 1e6, "us");
    };
    add(std::move(f));
  }
  for (const bool warm : {true, false}) {
    Figure f = MakeFigure(warm ? "in-process start-up to an off-screen frame, warm"
                               : "in-process start-up to an off-screen frame, new",
                          "ms", "-", std::nullopt, false, 3, 3);
    const std::string key =
        warm ? "BM_StartUpToFirstDrawnFrame/warm:1" : "BM_StartUpToFirstDrawnFrame/warm:0";
    f.names = {key};
    f.sample = BenchmarkSeconds(key);
    f.describe = [](const Figure&) {
      return std::string("no goal: the engine made, one frame run and drawn, inside this process");
    };
    add(std::move(f));
  }
  // One long run each, after the rounds.
  {
    Figure f = MakeFigure("resident memory growth, 3,000,000 headless frames once warm", "MB",
                          "<= 1 MB", 1.0, false, 1, 1);
    f.names = {"memory"};
    f.sample = MemoryGrowthSample(programs, &suite.memoryTrace);
    f.describe = [&suite](const Figure&) {
      return "bin/rotunda --headless --bot --frames 3000000, VmRSS every 0.1 s: " +
             suite.memoryTrace;
    };
    add(std::move(f));
  }
  if (sessionSeconds > 0) {
    const fs::path game = programs.game();
    Figure f =
        MakeFigure("peak resident memory, windowed session", "MB", "<= 50 MB", 50.0, false, 1, 1);
    f.names = {"session", "memory"};
    f.sample = SessionSample(game, sessionSeconds, {}, drivers, &suite.sessionRan);
    f.describe = [&suite](const Figure&) {
      return "bin/rotunda --bot in a window for " + Fixed(suite.sessionRan, 0) +
             " s, ended by SIGTERM; its VmHWM (1 MB = 10^6 bytes); the game's own renderer "
             "choice (" +
             OwnRendererChoice() + ")";
    };
    const auto names = f.names;
    add(std::move(f));
    if (o.otherRenderer) {
      Figure g = MakeFigure("peak resident memory, windowed, other renderer", "MB", "-",
                            std::nullopt, false, 1, 1);
      g.names = names;  // f is gone to the table by now
      g.sample = SessionSample(game, sessionSeconds, {{"SDL_RENDER_DRIVER", OtherRendererDriver()}},
                               drivers, &suite.otherSessionRan);
      g.describe = [](const Figure&) {
        return "the same session with SDL_RENDER_DRIVER=" + OtherRendererDriver();
      };
      add(std::move(g));
    }
  }
  if (o.filter)
    for (Figure& f : list) {
      const bool chosen = std::any_of(f.names.begin(), f.names.end(), [&](const std::string& n) {
        return std::regex_search(n, *o.filter);
      });
      if (!chosen) f.sample = nullptr;
    }
}

// Every figure takes one sample a round until it is decided or at its bound; the long single
// runs come last, one each.
void Sample(Figure& f) {
  std::string error;
  std::optional<struct Sample> s = f.sample(&error);
  if (s) {
    f.samples.push_back(*s);
  } else {
    f.error = error.empty() ? "no sample" : error;
  }
  Decide(f);
}

void RunRounds(std::vector<Figure>& figures) {
  const Clock::time_point start = Clock::now();
  for (int round = 1;; ++round) {
    std::vector<Figure*> due;
    for (Figure& f : figures)
      if (f.maxSamples > 1 && WantsMore(f)) due.push_back(&f);
    if (due.empty()) break;
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    if (spent > kRoundsBudgetSeconds) {
      std::cout << "the rounds' time is up (" << Fixed(spent, 0) << " s); " << due.size()
                << " figure(s) stay as they are" << std::endl;
      break;
    }
    std::cout << "round " << round << ": " << due.size() << " figure(s)" << std::flush;
    for (Figure* f : due) {
      Sample(*f);
      std::cout << "." << std::flush;
    }
    std::cout << std::endl;
  }
  for (Figure& f : figures) {
    if (f.maxSamples != 1 || !WantsMore(f)) continue;
    std::cout << f.name << "..." << std::endl;
    Sample(f);
  }
  for (Figure& f : figures) {
    Decide(f);
    if (f.describe && !f.samples.empty()) f.note = f.describe(f);
    if (!f.error.empty()) f.note = f.note.empty() ? f.error : f.note + "; " + f.error;
    if (f.status == Status::NotRun && !f.sample && f.note.empty()) f.note = "not chosen";
  }
}

// --- Printing -----------------------------------------------------------------------------------

std::string Shown(const std::string& unit, std::optional<double> value) {
  if (!value) return "-";
  const double v = *value;
  if (unit == "x") return Fixed(v, 3) + " x";
  if (unit == "ms") return Fixed(v * 1e3, 2) + " ms";
  if (unit == "us") return Fixed(v * 1e6, 1) + " us";
  if (unit == "MB") return Fixed(v, 2) + " MB";
  return Fixed(v, 0) + " " + unit;
}

std::string Spread(const Figure& f) {
  if (!f.low || f.samples.size() < 2) return f.samples.size() == 1 ? "one run" : "-";
  const std::string lo = Shown(f.unit, f.low);
  const std::string hi = Shown(f.unit, f.high);
  const std::size_t cut = lo.find(' ');  // the unit once
  return lo.substr(0, cut) + ".." + hi + " n=" + std::to_string(f.samples.size());
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + " ";
}

void PrintTable(const std::vector<Figure>& figures, std::ostream& out) {
  out << "\n"
      << Padded("figure", 60) << Padded("median", 15) << Padded("90% interval", 24)
      << Padded("goal", 10) << "status\n"
      << std::string(120, '-') << "\n";
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    out << Padded(std::to_string(i + 1) + ". " + f.name, 60) << Padded(Shown(f.unit, f.value), 15)
        << Padded(Spread(f), 24) << Padded(f.goal, 10) << StatusText(f.status) << "\n";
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

nlohmann::ordered_json Number(double v) {
  return std::isnan(v) ? nlohmann::ordered_json() : nlohmann::ordered_json(v);
}

// Values in SI base units (seconds, MB for memory, ratios bare); null when there is none.
nlohmann::ordered_json ToJson(const std::vector<Figure>& figures) {
  static const std::map<std::string, std::string> kUnits{
      {"x", "ratio"}, {"ms", "s"}, {"us", "s"}, {"MB", "MB"}, {"sim s/s", "sim s/s"}};
  nlohmann::ordered_json json;
  json["generated"] = NowUtc();
  json["figures"] = nlohmann::ordered_json::array();
  for (const Figure& f : figures) {
    nlohmann::ordered_json row;
    row["figure"] = f.name;
    row["value"] = f.value ? Number(*f.value) : nlohmann::ordered_json();
    row["low"] = f.low ? Number(*f.low) : nlohmann::ordered_json();
    row["high"] = f.high ? Number(*f.high) : nlohmann::ordered_json();
    row["unit"] = kUnits.count(f.unit) ? kUnits.at(f.unit) : f.unit;
    row["shown"] = Shown(f.unit, f.value);
    row["goal"] = f.goal;
    row["status"] = StatusText(f.status);
    row["note"] = f.note;
    nlohmann::ordered_json samples = nlohmann::ordered_json::array();
    for (const struct Sample& s : f.samples)
      samples.push_back({{"value", Number(s.value)}, {"a", Number(s.a)}, {"b", Number(s.b)}});
    row["samples"] = std::move(samples);
    json["figures"].push_back(std::move(row));
  }
  return json;
}

// The benchmarks no figure uses, once each, as Google Benchmark prints them.
void RunTheOthers(const std::vector<Figure>& figures) {
  std::string names;
  for (const Figure& f : figures)
    for (const std::string& n : f.names) {
      if (n.rfind("BM_", 0) != 0 && n.rfind("Pref", 0) != 0 && n.rfind("Bare", 0) != 0) continue;
      const std::string base = n.substr(0, n.find('/'));
      names += (names.empty() ? "" : "|") + RegexEscaped(base);
    }
  benchmark::ConsoleReporter console;
  benchmark::RunSpecifiedBenchmarks(&console, "-^(" + names + ")(/|$)");
}

}  // namespace

const std::filesystem::path& PreferencesBenchParent() { return PrefsParent(); }

int RunSuite(int argc, char** argv) {
  // The play benchmarks choose SDL's dummy drivers for this process; the whole programs must
  // start with the drivers a person's environment gives them.
  const SavedEnvironment sdlDrivers({"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"});
  std::vector<std::string> personEnvironment;
  for (char** e = environ; *e; ++e) personEnvironment.emplace_back(*e);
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
  if (o.listOnly) {
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  const double sessionSeconds = o.sessionSeconds.value_or(o.filter ? 0.0 : kSessionSeconds);
  Programs programs(personEnvironment,
                    fs::temp_directory_path() /
                        ("rotunda-bench-programs-" + std::to_string(static_cast<long>(getpid()))));
  Suite suite;
  AddFigures(suite, programs, o, sessionSeconds, sdlDrivers);
  {
    // Every session's engine logs its warnings (no time service, no ad key) to stderr; they would
    // bury the table, so they go to a file for the benchmarks' duration.
    const fs::path engineLog = o.out.parent_path() / "bench-engine.log";
    StderrToFile redirect(engineLog);
    if (!o.filter) RunTheOthers(suite.figures);
    RunRounds(suite.figures);
  }
  benchmark::Shutdown();

  PrintTable(suite.figures, std::cout);
  std::cout.flush();  // before anything at exit (a sanitizer's report, say) can end the process
  std::error_code error;
  if (o.out.has_parent_path()) fs::create_directories(o.out.parent_path(), error);
  std::ofstream out(o.out);
  out << ToJson(suite.figures).dump(2) << "\n";
  if (!out) {
    std::cerr << "rotunda_bench: cannot write " << o.out.string() << " (--out)\n";
    return 1;
  }
  std::cout << "\nwritten: " << o.out.string() << "\n";
  return 0;
}

}  // namespace rotunda

int main(int argc, char** argv) { return rotunda::RunSuite(argc, argv); }
