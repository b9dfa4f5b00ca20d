#include "simulate_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "sim/summary.h"
#include "sim/survival_plot.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: rotunda simulate --runs N [--seed S] [--remote-settings FILE] [--skill 0..1]\n"
    "                        [--character NAME] [--threads T] [--shard K/M] [--out FILE.jsonl]\n"
    "                        [--plot FILE.png] [--summary FILE.json] [--continue-chance P]\n"
    "                        [--max-minutes M] [--store FILE] [--quiet]\n"
    "       rotunda simulate --merge FILE.jsonl... [--plot FILE.png] [--summary FILE.json]\n";

// The options of a sweep that plays; --merge plays nothing and takes none of them.
constexpr const char* kPlayingOptions[] = {
    "--runs",  "--seed", "--remote-settings", "--skill",       "--character", "--threads",
    "--shard", "--out",  "--continue-chance", "--max-minutes", "--store"};

// "K/M" with 1 <= K <= M; "" when good, else what is wrong.
std::string ParseShard(const std::string& text, int* shard, int* shards) {
  int k = 0, m = 0;
  char slash = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &k, &slash, &m, &rest) != 3 || slash != '/' || k < 1 ||
      m < 1 || k > m)
    return "--shard: expected K/M with 1 <= K <= M (the K-th of M slices), got \"" + text + "\"";
  *shard = k;
  *shards = m;
  return "";
}

bool WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Prints the summary, and writes the lines, the summary's JSON and the plot when asked.
int Report(const std::vector<sim::RunLine>& lines, const std::string& out,
           const std::string& summaryFile, const std::string& plot) {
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
  if (!plot.empty()) {
    std::string error;
    if (!sim::WritePlot(summary, plot, &error)) {
      std::cerr << "rotunda simulate: cannot draw the plot " << plot << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int SimulateMain(int argc, char** argv, const fs::path& dataFiles, const fs::path& builtFiles) {
  sim::SimulationOptions options;
  options.dataFiles = dataFiles;
  options.builtFiles = builtFiles;
  std::string shard, out, plot, summaryFile, remoteSettings, store;
  std::vector<std::string> merge;
  bool quiet = false;

  CLI::App app{
      "The balance simulator: plays headless runs with the bot and reports the difficulty curve "
      "and the economy.",
      "rotunda simulate"};
  // The type names and texts say what a value is; the checks would only repeat it in the help.
  const auto Silent = [](CLI::Validator v) {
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
  app.add_option("--merge", merge, "Summarise the lines of these files instead of playing")
      ->type_name("FILE.jsonl")
      ->check(Silent(CLI::ExistingFile));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n"
              << kUsage << "Run rotunda simulate --help for more information.\n";
    return 2;
  }

  if (!merge.empty()) {
    for (const char* playing : kPlayingOptions) {
      if (app.count(playing) > 0) {
        std::cerr << "rotunda simulate: --merge summarises lines already played; it cannot take "
                  << playing << "\n"
                  << kUsage;
        return 2;
      }
    }
    std::vector<sim::RunLine> lines;
    try {
      lines = sim::ReadLines({merge.begin(), merge.end()});
    } catch (const std::exception& e) {
      std::cerr << "rotunda simulate: --merge: " << e.what() << "\n";
      return 2;
    }
    return Report(lines, "", summaryFile, plot);
  }

  if (!shard.empty()) {
    if (const std::string error = ParseShard(shard, &options.shard, &options.shards);
        !error.empty()) {
      std::cerr << "rotunda simulate: " << error << "\n" << kUsage;
      return 2;
    }
  }
  options.remoteSettings = remoteSettings;
  options.store = store;
  // Progress on a terminal only, and rewritten in place.
  const bool showProgress = !quiet && ::isatty(STDERR_FILENO);
  std::vector<sim::RunLine> lines;
  try {
    lines = sim::Simulate(options, [showProgress](int done, int total) {
      if (showProgress && (done == total || done % 10 == 0))
        std::cerr << "\rrotunda simulate: " << done << " of " << total << " runs"
                  << (done == total ? "\n" : "") << std::flush;
    });
  } catch (const sim::SimulationError& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "rotunda simulate: " << e.what() << "\n";
    return 1;
  }
  return Report(lines, out, summaryFile, plot);
}

}  // namespace rotunda
