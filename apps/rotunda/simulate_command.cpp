/*
 * Plays balance runs, or merges lines played earlier, and turns them into printed tables, JSON
 * files and plots. After parsing, SimulateMain picks one mode in a fixed order: merge, lifetime,
 * tuning search, then a plain sweep or a two-sided comparison. Played and merged lines end in the
 * same report functions, so shards written with --out can be summed up later by --merge, which
 * tells the kinds of line apart by their content. Progress and errors go to stderr and results to
 * stdout, so the results can be redirected alone.
 */
#include "simulate_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/collection_plot.h"
#include "sim/comparison.h"
#include "sim/lifetime.h"
#include "sim/simulation.h"
#include "sim/summary.h"
#include "sim/survival_plot.h"
#include "sim/tuning.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// Runs one of the simulator's modes and gives its exit status: a bad option, file or target is 2,
// any other failure 1, each said on stderr.
template <typename Mode>
int StatusOf(Mode&& mode) {
  // The mode's own status passes through unchanged. The two named errors come before
  // std::exception because handlers are tried in order, and the general one placed first could
  // claim them and turn their 2 into 1.
  try {
    return mode();
  } catch (const sim::TuningError& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n";
    return 2;
  } catch (const sim::SimulationError& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n";
    return 1;
  }
}

// Printed for a refused command line, while --help prints the text CLI11 builds from the
// registered options. A new option has to be added in both places.
constexpr const char* kUsage =
    "usage: rotunda simulate --runs N [--seed S] [--remote-settings FILE] [--skill 0..1]\n"
    "                        [--character NAME] [--threads T] [--shard K/M] [--out FILE.jsonl]\n"
    "                        [--plot FILE.png] [--summary FILE.json] [--continue-chance P]\n"
    "                        [--max-minutes M] [--store FILE] [--quiet]\n"
    "       rotunda simulate --compare A.json B.json --runs N [the sweep's options]\n"
    "       rotunda simulate --tune TARGET.json [--remote-settings FILE] [--threads T]\n"
    "                        [--shard K/M] [--out FILE.jsonl]\n"
    "       rotunda simulate --merge FILE.jsonl... [--tune TARGET.json] [--plot FILE.png]\n"
    "                        [--summary FILE.json]\n"
    "       rotunda simulate --lifetime DAYS [--sessions-per-day N] [--session-minutes M]\n"
    "                        [--videos-per-visit N] [--runs PLAYERS] [--seed S] [--threads T]\n"
    "                        [--shard K/M] [--out FILE.jsonl] [--summary FILE.json]\n"
    "                        [--plot FILE.png]\n";

// The options of a sweep that plays; --merge plays nothing and takes none of them.
constexpr const char* kPlayingOptions[] = {
    "--runs",  "--seed", "--remote-settings", "--skill",       "--character", "--threads",
    "--shard", "--out",  "--continue-chance", "--max-minutes", "--store",     "--compare"};

// "K/M" with 1 <= K <= M; "" when good, else what is wrong.
std::string ParseShard(const std::string& text, int* shard, int* shards) {
  int k = 0, m = 0;
  char slash = 0, rest = 0;
  // The fourth conversion exists to catch trailing text: "2/4" converts three items and passes,
  // "2/4x" converts four and "2/" only two, so both are refused. "3/2" converts three but fails k
  // > m. The outputs are written only after every check has passed.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &k, &slash, &m, &rest) != 3 || slash != '/' || k < 1 ||
      m < 1 || k > m)
    return "--shard: expected K/M with 1 <= K <= M (the K-th of M slices), got \"" + text + "\"";
  *shard = k;
  *shards = m;
  return "";
}

// Replaces an existing file, with newlines written as they are. If the file cannot be opened the
// stream is already failed, so the insertion writes nothing and the result is false.
bool WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Prints the summary, and writes the lines, the summary's JSON and the plot when asked.
int Report(const std::vector<sim::RunLine>& lines, const std::string& out,
           const std::string& summaryFile, const std::string& plot) {
  // The lines go out before the summary and the plot, so runs that took long to play are kept even
  // if a later step fails. A merge passes an empty name here, as its lines are on disk already.
  if (!out.empty()) {
    std::string text;
    for (const sim::RunLine& line : lines) text += sim::ToLine(line) + "\n";
    if (!WriteText(out, text)) {
      std::cerr << "rotunda simulate: cannot write the lines to " << out << "\n";
      return 1;
    }
  }
  const sim::Summary summary = sim::Summarize(lines);
  std::cout << sim::Text(summary);
  if (!summaryFile.empty() && !WriteText(summaryFile, sim::ToJson(summary).dump(2) + "\n")) {
    std::cerr << "rotunda simulate: cannot write the summary to " << summaryFile << "\n";
    return 1;
  }
  // Comes last: a plot that cannot be drawn gives status 1, but the printed summary and the files
  // written before it stay.
  if (!plot.empty()) {
    std::string error;
    if (!sim::WritePlot(summary, plot, &error)) {
      std::cerr << "rotunda simulate: cannot draw the plot " << plot << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}

// Prints the comparison, and writes its JSON and the plot of both sides when asked.
int ReportComparison(const std::vector<sim::RunLine>& a, const std::vector<sim::RunLine>& b,
                     const std::string& nameA, const std::string& nameB,
                     const std::string& summaryFile, const std::string& plot) {
  sim::Comparison comparison;
  // Both callers run this outside StatusOf, so the error is turned into a status here. Sides that
  // cannot be compared count as bad input and give 2, like a bad option.
  try {
    comparison = sim::Compare(a, b);
  } catch (const sim::RunLineError& e) {
    std::cerr << "rotunda simulate: cannot compare: " << e.what() << "\n";
    return 2;
  }
  std::cout << sim::Text(comparison, nameA, nameB);
  if (!summaryFile.empty() &&
      !WriteText(summaryFile, sim::ToJson(comparison, nameA, nameB).dump(2) + "\n")) {
    std::cerr << "rotunda simulate: cannot write the comparison to " << summaryFile << "\n";
    return 1;
  }
  if (!plot.empty()) {
    std::string error;
    // The plot gets pointers into the local comparison, which outlives the call.
    if (!sim::WritePlot({{nameA, &comparison.a}, {nameB, &comparison.b}}, plot, &error)) {
      std::cerr << "rotunda simulate: cannot draw the plot " << plot << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}

// Lines of a merge: one sweep's, or the two sides of a comparison.
int ReportMerged(const std::vector<sim::RunLine>& lines, const std::string& summaryFile,
                 const std::string& plot) {
  std::vector<sim::RunLine> plain, a, b;
  // The conditional yields the chosen vector itself, not a copy, so push_back lands in it. No side
  // means a plain sweep, "A" the first side, and any other mark the second; Sweep writes only "A",
  // "B" or nothing.
  for (const sim::RunLine& line : lines)
    (line.side.empty() ? plain : line.side == "A" ? a : b).push_back(line);
  // Files without a single line also take this path, with an empty sweep.
  if (a.empty() && b.empty()) return Report(plain, "", summaryFile, plot);
  // A comparison needs lines of both sides and none of a plain sweep. Shards of side A alone, or a
  // sweep's file mixed in by mistake, are refused with the three counts to show which it was.
  if (!plain.empty() || a.empty() || b.empty()) {
    std::cerr << "rotunda simulate: --merge: the files hold " << plain.size()
              << " lines of a sweep, " << a.size() << " of side A and " << b.size()
              << " of side B; merge one sweep's shards, or every shard of one comparison\n";
    return 2;
  }
  // Shard files may be named in any order, say 2/2 before 1/2, so both sides are brought into seed
  // order before they are compared.
  const auto bySeed = [](const sim::RunLine& x, const sim::RunLine& y) { return x.seed < y.seed; };
  std::sort(a.begin(), a.end(), bySeed);
  std::sort(b.begin(), b.end(), bySeed);
  // front() is valid because an empty side was refused above. The first line's settings name
  // stands for its whole side.
  return ReportComparison(a, b, a.front().settings, b.front().settings, summaryFile, plot);
}

// The best candidate's settings file and summary, beside the target file: T.json gives
// T.settings.json and T.summary.json.
int ReportTuning(const sim::Candidate& best, const sim::Target& target, const fs::path& tunedFrom) {
  std::cout << sim::Text(best, target);
  // The endings are appended to the stem as text, since replacing an extension would eat part of a
  // dotted name: goals/v1.2.json has the stem v1.2 and gives goals/v1.2.settings.json.
  const fs::path stem = target.file.parent_path() / target.file.stem();
  const fs::path settings = stem.string() + ".settings.json";
  const fs::path summary = stem.string() + ".summary.json";
  // If the settings cannot be written, the summary is not tried; if only the summary fails, the
  // settings file stays behind. The message names both in either case.
  if (!WriteText(settings, sim::SettingsOf(best, tunedFrom).dump(2) + "\n") ||
      !WriteText(summary, best.summary.dump(2) + "\n")) {
    std::cerr << "rotunda simulate: cannot write " << settings << " and " << summary << "\n";
    return 1;
  }
  std::cout << "\nWrote " << settings.string() << " and " << summary.string() << "\n";
  return 0;
}

// Candidate lines of a sharded search: the best of all shards.
int MergeTuning(const std::vector<std::string>& files, const sim::Target& target,
                const fs::path& tunedFrom) {
  std::optional<sim::Candidate> best;
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string text;
    // Blank lines are counted too, so the number in an error message matches the one an editor
    // shows.
    for (int number = 1; std::getline(in, text); ++number) {
      // The set includes "\r", so an empty line with a Windows line ending is skipped as well.
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      try {
        sim::Candidate candidate = sim::CandidateFromJson(nlohmann::json::parse(text));
        // The strict comparison keeps the first of equals: distances 0.4, 0.2, 0.2 leave the
        // second line as the best. Among shards with a tie, the order of the files on the command
        // line decides.
        if (!best || candidate.distance < best->distance) best = std::move(candidate);
      } catch (const std::exception& e) {
        std::cerr << "rotunda simulate: --merge: " << file << ":" << number << ": " << e.what()
                  << "\n";
        return 2;
      }
    }
  }
  // Reached when the files are empty or hold blank lines only, since any other unreadable line has
  // already returned 2.
  if (!best) {
    std::cerr << "rotunda simulate: --merge: the files hold no candidates of a search\n";
    return 2;
  }
  return ReportTuning(*best, target, tunedFrom);
}

// Prints the per-day table of players' day lines; writes the lines and their sums by day to
// --out and --summary when asked.
int ReportDays(const std::vector<sim::DayLine>& lines, const std::string& out,
               const std::string& summaryFile, const std::string& plot) {
  const std::vector<sim::DayLine> byDay = sim::SumByDay(lines);
  // A player gives a line for each day, so players are counted by distinct seed: two players over
  // three days make six lines but two seeds. This also counts right when the lines come from
  // several shards.
  std::set<std::uint64_t> seeds;
  for (const sim::DayLine& line : lines) seeds.insert(line.seed);
  const int players = static_cast<int>(seeds.size());
  std::cout << sim::DayTable(byDay, players);
  // Writes each player's own lines rather than the sums by day, so that ReadDayLines can take them
  // back and shards can still be summed together.
  if (!out.empty()) {
    std::string text;
    for (const sim::DayLine& line : lines) text += sim::ToJson(line).dump() + "\n";
    if (!WriteText(out, text)) {
      std::cerr << "rotunda simulate: cannot write the lines to " << out << "\n";
      return 1;
    }
  }
  if (!summaryFile.empty()) {
    nlohmann::json days = nlohmann::json::array();
    for (const sim::DayLine& day : byDay) days.push_back(sim::ToJson(day));
    const nlohmann::json summary = {{"players", players}, {"days", days}};
    if (!WriteText(summaryFile, summary.dump(2) + "\n")) {
      std::cerr << "rotunda simulate: cannot write the summary to " << summaryFile << "\n";
      return 1;
    }
  }
  // The init statement gives the error a place to live for the whole if. With no plot asked for,
  // the test stops at the first operand and nothing is drawn.
  if (std::string error; !plot.empty() && !sim::WriteCollectionPlot(byDay, players, plot, &error)) {
    std::cerr << "rotunda simulate: cannot draw the plot " << plot << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int Lifetime(const sim::LifetimeOptions& options, const std::string& out,
             const std::string& summaryFile, const std::string& plot, bool showProgress) {
  std::vector<sim::DayLine> lines;
  // Only the simulation runs inside StatusOf. A failure there returns its status before anything
  // is printed or written, so no partial table appears.
  if (const int status = StatusOf([&] {
        lines = sim::SimulateLifetime(options, [&](int done, int total) {
          if (showProgress)
            std::cerr << "\rrotunda simulate: " << done << " of " << total << " players"
                      << (done == total ? "\n" : "") << std::flush;
        });
        return 0;
      });
      status != 0)
    return status;
  return ReportDays(lines, out, summaryFile, plot);
}

// The day lines of --lifetime's --out files, or none when the first line is a run's.
std::optional<std::vector<sim::DayLine>> ReadDayLines(const std::vector<std::string>& files) {
  // There are two ways to fail: nullopt means the files are of another kind and the caller may try
  // them as run lines, while an exception means they began as day lines and then went wrong.
  std::vector<sim::DayLine> lines;
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      if (text.empty()) continue;
      // The last argument, false, turns off parse exceptions: bad text gives a discarded value,
      // which the next test can handle without a throw.
      const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
      // The kind is decided only while no day line has been taken. A first line without "day"
      // gives nullopt; the same line after a good day line goes on to DayLineFromJson, and what
      // that throws is reported with file and line number.
      if (lines.empty() && (json.is_discarded() || !json.is_object() || !json.contains("day")))
        return std::nullopt;
      try {
        lines.push_back(sim::DayLineFromJson(json));
      } catch (const std::exception& e) {
        throw std::runtime_error(file + ":" + std::to_string(number) +
                                 ": not a day line of --lifetime: " + e.what());
      }
    }
  }
  // Files with nothing in them are not claimed as day lines, which leaves the answer to the reader
  // of run lines.
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace

// argv[0] is the word "simulate", since main passes its arguments shifted by one; CLI11 skips that
// entry as the program name, and the name shown in the help is given to the app explicitly.
int SimulateMain(int argc, char** argv, const fs::path& dataFiles, const fs::path& builtFiles) {
  sim::SimulationOptions options;
  options.dataFiles = dataFiles;
  options.builtFiles = builtFiles;
  std::string shard, out, plot, summaryFile, remoteSettings, store;
  std::vector<std::string> merge, compare;
  std::string tune;
  bool quiet = false;
  sim::LifetimeOptions lifetime;
  int lifetimeDays = 0;

  CLI::App app{
      "The balance simulator: plays headless runs with the bot and reports the difficulty curve "
      "and the economy.",
      "rotunda simulate"};
  // The type names and texts say what a value is; the checks would only repeat it in the help.
  const auto Silent = [](CLI::Validator v) {
    // The validator is taken by value, so blanking its description changes a copy and not CLI11's
    // shared ExistingFile object.
    v.description("");
    return v;
  };
  const CLI::Validator share = Silent(CLI::Range(0.0, 1.0));
  const CLI::Validator positive = Silent(CLI::PositiveNumber);
  app.add_option("--runs", options.runs, "Runs in the whole sweep (default 100)")
      ->check(positive)
      ->type_name("N");
  app.add_option("--seed", options.seed, "Run i of the sweep plays with seed S + i (default 1)")
      ->type_name("S");
  app.add_option("--remote-settings", remoteSettings,
                 "Remote settings to play against, a JSON object (default: the bundled file)")
      ->type_name("FILE");
  app.add_option("--skill", options.skill, "The bot's skill, 0 to 1 (default 0.9)")
      ->check(share)
      ->type_name("0..1");
  app.add_option("--character", options.character,
                 "The playing character, e.g. 3Rare (default: a first start's, 0Common)")
      ->type_name("NAME");
  app.add_option("--threads", options.threads, "Runs played at a time (default 1)")
      ->check(Silent(CLI::Range(1, 256)))
      ->type_name("T");
  app.add_option("--shard", shard, "Play only the K-th of M equal slices of the runs")
      ->type_name("K/M");
  app.add_option("--out", out, "Write one JSON line per run to FILE")->type_name("FILE.jsonl");
  app.add_option("--plot", plot, "Draw the survival curve and the tokens-per-minute histogram")
      ->type_name("FILE.png");
  app.add_option("--summary", summaryFile, "Write the summary as JSON")->type_name("FILE.json");
  app.add_option("--continue-chance", options.continueChance,
                 "Share of continue offers taken through a video (default 0: every one declined)")
      ->check(share)
      ->type_name("0..1");
  app.add_option("--max-minutes", options.maxMinutes,
                 "Game minutes a run may last before it is stopped (default 30)")
      ->check(positive)
      ->type_name("M");
  app.add_option("--store", store, "Start every run from a copy of this preference store")
      ->type_name("FILE");
  app.add_flag("--quiet", quiet, "No progress on the terminal");
  // expected(2) makes the vector either empty or exactly two long, which is what allows compare[0]
  // and compare[1] further down. --remote-settings is excluded because each side brings its own
  // file.
  app.add_option("--compare", compare,
                 "Play the same seeds against two remote-settings files and compare every figure")
      ->expected(2)
      ->type_name("A.json B.json")
      ->check(Silent(CLI::ExistingFile))
      ->excludes("--remote-settings");
  // Excludes --compare but not --merge: the two together pick the best candidate from the shards
  // of a search.
  app.add_option("--tune", tune,
                 "Search the remote settings for the values closest to a target's figures")
      ->type_name("TARGET.json")
      ->check(Silent(CLI::ExistingFile))
      ->excludes("--compare");
  app.add_option("--merge", merge, "Summarise the lines of these files instead of playing")
      ->type_name("FILE.jsonl")
      ->check(Silent(CLI::ExistingFile));

  // excludes() and needs() look options up by name when called, so --compare, --tune and --merge
  // must be registered before this one, and this one before the three that need it.
  app.add_option("--lifetime", lifetimeDays,
                 "Play each player's first DAYS days of casual sessions (--runs: the players)")
      ->type_name("DAYS")
      ->excludes("--compare")
      ->excludes("--tune")
      ->excludes("--merge");
  app.add_option("--sessions-per-day", lifetime.sessionsPerDay,
                 "With --lifetime: launches a day, at 08:00, 13:00, 20:00, ... (default 3)")
      ->type_name("N")
      ->needs("--lifetime");
  app.add_option("--session-minutes", lifetime.sessionMinutes,
                 "With --lifetime: game minutes a launch lasts (default 8)")
      ->type_name("M")
      ->needs("--lifetime");
  app.add_option("--videos-per-visit", lifetime.videosPerVisit,
                 "With --lifetime: videos for tokens watched per menu visit when offered "
                 "(default 1)")
      ->type_name("N")
      ->needs("--lifetime");

  try {
    // CLI11's CallForHelp is itself a ParseError, so it has to be caught first; otherwise --help
    // would print an error and return 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n"
              << kUsage << "Run rotunda simulate --help for more information.\n";
    return 2;
  }

  if (!merge.empty()) {
    // Tests whether an option was given, not its value, because options such as --runs hold a
    // default even when absent. --lifetime is missing from the list as CLI11 has already refused
    // it beside --merge.
    for (const char* playing : kPlayingOptions) {
      if (app.count(playing) > 0) {
        std::cerr << "rotunda simulate: --merge summarises lines already played; it cannot take "
                  << playing << "\n"
                  << kUsage;
        return 2;
      }
    }
    if (!tune.empty()) {
      // --remote-settings was refused just above, so the bundled file is the base for the merged
      // search's settings.
      const fs::path tunedFrom = dataFiles / "remote-settings.json";
      try {
        return MergeTuning(merge, sim::ReadTarget(tune, tunedFrom), tunedFrom);
      } catch (const sim::TuningError& e) {
        std::cerr << "rotunda simulate: " << e.what() << "\n";
        return 2;
      }
    }
    try {
      // Day lines are tried first because ReadDayLines can decline cheaply, at the first line that
      // is not one. --out cannot be given with --merge, hence the empty name.
      if (const auto days = ReadDayLines(merge)) return ReportDays(*days, "", summaryFile, plot);
    } catch (const std::exception& e) {
      std::cerr << "rotunda simulate: --merge: " << e.what() << "\n";
      return 2;
    }
    std::vector<sim::RunLine> lines;
    try {
      // Reads the files again from the start, as nothing was kept from the attempt at day lines.
      lines = sim::ReadLines({merge.begin(), merge.end()});
    } catch (const std::exception& e) {
      std::cerr << "rotunda simulate: --merge: " << e.what() << "\n";
      return 2;
    }
    return ReportMerged(lines, summaryFile, plot);
  }

  if (!shard.empty()) {
    // Fills the slice in the shared options, from which sweeps, searches and lifetimes alike take
    // it.
    if (const std::string error = ParseShard(shard, &options.shard, &options.shards);
        !error.empty()) {
      std::cerr << "rotunda simulate: " << error << "\n" << kUsage;
      return 2;
    }
  }
  options.store = store;
  // Progress on a terminal only, and rewritten in place.
  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
  // One sweep against `settings`; its lines name the file when they are a compared side.
  const auto Sweep = [&](const std::string& settings, const std::string& side,
                         std::vector<sim::RunLine>* lines) {
    // Sets the file in the captured options and leaves everything else alone, so both sides of a
    // comparison play with the same seeds, skill and limits and differ only in their remote
    // settings.
    options.remoteSettings = settings;
    if (const int status = StatusOf([&] {
          *lines = sim::Simulate(options, [&](int done, int total) {
            // Rewrites the line at every tenth run and at the last one: 25 runs show 10, 20 and
            // 25, and only the last ends with a newline.
            if (showProgress && (done == total || done % 10 == 0))
              std::cerr << "\rrotunda simulate: " << side << done << " of " << total << " runs"
                        << (done == total ? "\n" : "") << std::flush;
          });
          return 0;
        });
        status != 0)
      return status;
    // `side` is the progress prefix, "A: " or "B: ", and its first letter becomes the mark that
    // ReportMerged sorts by. A plain sweep leaves the mark empty, so its lines merge as a sweep.
    if (!side.empty()) {
      for (sim::RunLine& line : *lines) {
        line.side = side.substr(0, 1);
        line.settings = settings;
      }
    }
    return 0;
  };

  // Goes by the option's presence, so --lifetime 0 still enters this mode instead of falling
  // through to a sweep.
  if (app.count("--lifetime") > 0) {
    lifetime.days = lifetimeDays;
    // The sweep's default number of runs would mean that many players here, so without --runs a
    // single player is played.
    lifetime.players = app.count("--runs") > 0 ? options.runs : 1;
    lifetime.seed = options.seed;
    lifetime.skill = options.skill;
    // Copied only when given, so that LifetimeOptions keeps its own default instead of taking the
    // sweep's.
    if (app.count("--continue-chance") > 0) lifetime.continueChance = options.continueChance;
    lifetime.threads = options.threads;
    lifetime.shard = options.shard;
    lifetime.shards = options.shards;
    lifetime.remoteSettings = remoteSettings;
    lifetime.dataFiles = dataFiles;
    lifetime.builtFiles = builtFiles;
    return Lifetime(lifetime, out, summaryFile, plot, !quiet && ::isatty(STDERR_FILENO));
  }

  if (!tune.empty()) {
    // Refused rather than ignored, so nobody believes a search ran with a count or seed that the
    // target file overrides.
    for (const char* fixed : {"--runs", "--seed"}) {
      if (app.count(fixed) > 0) {
        std::cerr << "rotunda simulate: --tune takes " << fixed
                  << " from the target file (\"runs\", \"seed\")\n"
                  << kUsage;
        return 2;
      }
    }
    // ReadTarget and ReportTuning get the path of a real file, the bundled one by default, while
    // the options below keep the empty name when none was given.
    const fs::path tunedFrom =
        remoteSettings.empty() ? dataFiles / "remote-settings.json" : fs::path(remoteSettings);
    options.remoteSettings = remoteSettings;
    return StatusOf([&] {
      std::string text;
      const sim::Target target = sim::ReadTarget(tune, tunedFrom);
      // Comes before the search, so that options it rejects end the command through StatusOf
      // before any candidate is played.
      sim::Validate(options);
      const sim::TuningResult result =
          sim::Tune(target, options, [&](const sim::Candidate& c, int done, int total) {
            // Each candidate gets a line of its own instead of rewriting one, so this does not
            // depend on a terminal; only --quiet silences it.
            if (!quiet)
              std::cerr << "rotunda simulate: candidate " << done << " (a search of about " << total
                        << "): distance " << c.distance << "\n";
          });
      // Every candidate tried is written, not just this shard's best, in the form MergeTuning
      // reads. If that file cannot be written, the settings and summary files are not written
      // either.
      for (const sim::Candidate& c : result.tried) text += sim::ToJson(c, target).dump() + "\n";
      if (!out.empty() && !WriteText(out, text)) {
        std::cerr << "rotunda simulate: cannot write the candidates to " << out << "\n";
        return 1;
      }
      return ReportTuning(result.best, target, tunedFrom);
    });
  }

  if (compare.empty()) {
    std::vector<sim::RunLine> lines;
    if (const int status = Sweep(remoteSettings, "", &lines); status != 0) return status;
    return Report(lines, out, summaryFile, plot);
  }
  std::vector<sim::RunLine> a, b;
  // Side A is played to its end before B starts, and a failure in either returns its status with
  // nothing written.
  if (const int status = Sweep(compare[0], "A: ", &a); status != 0) return status;
  if (const int status = Sweep(compare[1], "B: ", &b); status != 0) return status;
  if (!out.empty()) {
    std::string text;
    // Both sides share one file, A's lines first; the mark on each line lets --merge separate them
    // again. It is written before the comparison, so the runs are kept if that fails.
    for (const auto* side : {&a, &b}) {
      for (const sim::RunLine& line : *side) text += sim::ToLine(line) + "\n";
    }
    if (!WriteText(out, text)) {
      std::cerr << "rotunda simulate: cannot write the lines to " << out << "\n";
      return 1;
    }
  }
  return ReportComparison(a, b, compare[0], compare[1], summaryFile, plot);
}

}  // namespace rotunda
