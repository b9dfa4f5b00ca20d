// A player's first days: the sessions' worker processes, the session's clock and time service,
// and the per-day lines and table.
#include "sim/lifetime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/curl_web_requests.h"
#include "engine/desktop_device.h"
#include "engine/engine.h"
#include "game/ads/rewarded_ad.h"
#include "game/rewards/daily_reward.h"
#include "game/rewards/gift_gaining.h"
#include "game/state/saved_state.h"
#include "platform/run_events.h"
#include "platform/web_requests.h"
#include "scene/bot.h"
#include "scene/double_hits.h"
#include "scene/game.h"
#include "sdk/test_ad_mediation.h"
#include "sim/simulation.h"

namespace rotunda::sim {
namespace {

namespace fs = std::filesystem;

// Both the step of every frame and the divisor that turns minutes into a frame count, so game time
// and the length of a session stay in proportion.
constexpr float kFrameTime = 1.0f / 60.0f;
// Never looked up: the session's stand-in answers it.
constexpr const char* kTimeUrl = "https://time.simulated.invalid/time.php";

// The whole file as bytes. A file that cannot be opened reads as "", which the callers below take
// as "nothing was written".
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The time service as the game asks it, answered from the session's own clock, so that the daily
// reward moves with the simulated days; every other request goes to the engine's own.
class SimulatedTimeService final : public WebRequests {
 public:
  // `now` is kept and called at each time request, not here, so it may refer to an engine that is
  // built later.
  explicit SimulatedTimeService(std::function<DateTime()> now) : now_(std::move(now)) {}
  WebRequests* rest = nullptr;  // not owned; set once the engine is up

  std::shared_ptr<const WebReply> Get(const std::string& url) override {
    // The address is compared whole, so only the exact `kTimeUrl` is answered here. `PlaySession`
    // puts that same constant in the game's "time.url" setting.
    if (url != kTimeUrl) return rest->Get(url);
    const DateTime t = now_();
    // Four-digit years give 19 characters and the closing zero, such as "2027-01-04/08:00:00" at
    // the start of day 1's first session.
    char body[40];
    std::snprintf(body, sizeof body, "%04d-%02d-%02d/%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    // Answered at once: the game waits on `done`, which it only reads at its next frame.
    auto reply = std::make_shared<WebReply>();
    reply->done = true;
    reply->status = 200;
    reply->body = body;
    return reply;
  }
  std::shared_ptr<const WebReply> Post(const std::string& url, const std::string& body,
                                       const std::vector<WebHeader>& headers) override {
    return rest->Post(url, body, headers);
  }

 private:
  std::function<DateTime()> now_;
};

// What one session's run events say.
class SessionProbe final : public RunEvents {
 public:
  void Tell(const RunEvent& event) override {
    switch (event.kind) {
      case RunEventKind::RunStarted:
        // The room a run starts in counts as reached, even if the run ends there.
        bestRoom = std::max(bestRoom, event.room);
        break;
      case RunEventKind::RoomPassed:
        // Passing a room brings the player into the next one: passing room 5 makes the best room
        // at least 6.
        bestRoom = std::max(bestRoom, event.room + 1);
        break;
      case RunEventKind::TokensEarned:
        tokens[NameOf(event.source)] += event.amount;
        break;
      case RunEventKind::TokensSpent:
        ++purchases;  // each one a character bought on the winning screen
        break;
      default:
        break;
    }
  }
  std::map<std::string, int> tokens;
  int purchases = 0;
  int bestRoom = 0;
};

// Every character's unlock key, read each frame to tell what unlocked it.
class Collection {
 public:
  // Builds the keys from the pools' names and sizes in the scene file, with indices from 0 to size
  // - 1. A scene file that is absent or lacks a field throws, which ends the session's process
  // with an error.
  explicit Collection(const fs::path& sceneFile) {
    std::ifstream in(sceneFile);
    const nlohmann::json scene = nlohmann::json::parse(in);
    for (const nlohmann::json& pool : scene.at("pools")) {
      const std::string name = pool.at("name").get<std::string>();
      for (int i = 0; i < pool.at("size").get<int>(); ++i) {
        const std::string identity = saved::CharacterIdentity(i, name);
        // The legendary characters keep their unlock under their name alone.
        keys_.push_back({name, saved::CharacterUnlockedKey(name, identity),
                         name == "Legendary" ? saved::LegendaryUnlockedKey(identity) : ""});
      }
    }
  }
  // Characters unlocked, by pool.
  std::map<std::string, int> Unlocked(const Preferences& store) const {
    // A character counts once even when both of its keys are set. A pool with nothing unlocked has
    // no entry at all, so readers must take an absent pool as 0.
    std::map<std::string, int> count;
    for (const Key& key : keys_)
      if (store.GetInt(key.unlocked, 0) != 0 || (!key.other.empty() && store.GetInt(key.other, 0)))
        ++count[key.pool];
    return count;
  }

 private:
  // `other` is a second place to look and stays empty outside the Legendary pool; `Unlocked` skips
  // it when empty.
  struct Key {
    std::string pool, unlocked, other;
  };
  std::vector<Key> keys_;
};

int Sum(const std::map<std::string, int>& m) {
  int total = 0;
  for (const auto& [key, value] : m) total += value;
  return total;
}

// One launch of the player's game, in this process: its figures as a DayLine of one session.
DayLine PlaySession(const LifetimeOptions& options, std::uint64_t seed, int day, int session,
                    const fs::path& folder) {
  // Days count from 1 and sessions from 0. Day 2, session 2 (20:00) is 1799020800 + 86400 + 72000
  // = 1799179200. The day is widened to 64 bits before it is multiplied, so that many days do not
  // overflow an int.
  const std::int64_t start =
      kFirstDayUtc + static_cast<std::int64_t>(day - 1) * 86400 + kSessionHours[session] * 3600;
  EngineOptions engineOptions;
  engineOptions.dataDir = folder;
  engineOptions.dataFiles = options.dataFiles;
  engineOptions.builtFiles = options.builtFiles;
  // Each launch draws afresh, as a person's would, and repeats from the player's seed.
  engineOptions.seed = seed * 1000 + static_cast<std::uint64_t>(day * 10 + session);
  engineOptions.quiet = true;
  // Every variable reads as unset, so a session does not depend on the shell it was started from.
  engineOptions.environment = [](const std::string&) { return std::optional<std::string>(); };
  // The ad key comes from the player's seed, not the launch's, so it is the same in all of a
  // player's sessions.
  engineOptions.settingOverrides = {{"ads.appKey", AdKeyOf(seed)}, {"time.url", kTimeUrl}};
  engineOptions.clockStart = start;
  // The time service must exist before the engine, whose options point to it, yet its clock needs
  // the engine's scene. This pointer closes the circle: the lambda holds it by reference and reads
  // it at each request, so no time request may come before it is set below.
  Engine* running = nullptr;
  SimulatedTimeService timeService([&running, start] {
    return DesktopDevice::UtcOf(static_cast<double>(start) + running->scene().time());
  });
  engineOptions.webRequests = &timeService;
  Engine engine(engineOptions);
  running = &engine;
  // Until this line `rest` is null, and a request for any address but the time service's would
  // have nowhere to go.
  timeService.rest = &engine.webRequests();
  Game game(engine, GameOptions{.devices = false});

  SessionProbe probe;
  // Listening starts before the first frame, so that events of the earliest run are counted too.
  game.runEvents().Listen(&probe);
  BotOptions play;
  play.lateChance = BotOptions::LateChanceOfSkill(options.skill);
  play.continueChance = options.continueChance;
  // The shop only sells packs for money here; a casual player keeps out of it, and takes the
  // free paths instead.
  play.shopChance = 0.0;
  play.rateChance = options.rateChance;
  play.claimTimedRewards = true;
  play.freeVideosPerVisit = options.videosPerVisit;
  play.buyCharacters = true;
  play.playDailyEvent = true;
  play.menuLookFrames = 60;  // a second's look at the launch and at each menu visit
  // The bot shares the launch's seed, so its choices differ from session to session and still
  // repeat when the same player is played again.
  Bot bot(game.objects(), engineOptions.seed, play);

  RunOptions run;
  run.headless = true;
  run.frameTime = kFrameTime;
  // Rounded up to whole frames: 8 minutes are 480 s, which at 1/60 s a frame makes 28800 frames.
  run.frames = static_cast<std::int64_t>(std::ceil(options.sessionMinutes * 60.0 / kFrameTime));
  // The bot is held by reference and must live until the frame loop ends.
  run.beforeFrame = [&bot](std::int64_t f, FrameInput& input) { bot.BeforeFrame(f, input); };
  engine.Start(run);
  const Collection collection(options.dataFiles / "scene.json");
  // A reference to the live store, not a copy: `Unlocked` sees what the game has written up to the
  // current frame.
  const Preferences& store = *engine.scene().services().preferences;
  const RewardObjects& rewards = game.objects().rewards;
  // The pointer is looked up at each call, and a reward object that is not there counts as 0
  // claims.
  const auto dailyClaims = [&] { return rewards.daily ? rewards.daily->claims : 0; };
  const auto giftClaims = [&] { return rewards.gift ? rewards.gift->giftsClaimed : 0; };

  DayLine line;
  line.seed = seed;
  line.day = day;
  line.sessions = 1;
  // The starting point is what the player's folder already holds, so characters from earlier
  // sessions are not counted as new.
  std::map<std::string, int> before = collection.Unlocked(store);
  int daily = dailyClaims(), gift = giftClaims(), purchases = probe.purchases;
  const DoubleHits* doubleHits = game.objects().doubleHits;
  bool eventArmed = false;
  // Each pass plays one frame and then compares the unlocks and the claim and purchase counters
  // with those after the frame before. A store entry does not say how a character came, so the way
  // is told from what changed in the same frame.
  while (engine.Frame()) {
    // The bonus is armed once for each run started from the daily event.
    const bool armed = doubleHits && doubleHits->armed();
    // Only the change from unarmed to armed counts: a bonus armed for 300 frames on end is one
    // event run, and arming again after a gap is another.
    if (armed && !eventArmed) ++line.claims["event"];
    eventArmed = armed;
    std::map<std::string, int> after = collection.Unlocked(store);
    if (after != before) {
      // What else happened in the frame says how each new character came.
      const bool byDaily = dailyClaims() != daily, byGift = giftClaims() != gift;
      const bool bought = probe.purchases != purchases;
      for (const auto& [pool, count] : after) {
        // `before[pool]` gives 0 for a pool that had nothing unlocked until now. The entry this
        // adds does no harm, as `before` is replaced below.
        const int gained = count - before[pool];
        if (gained <= 0) continue;
        // The first match wins, and a pool's whole gain in the frame goes to that one way. A
        // Legendary character that appears in the frame of a daily claim is counted as "daily",
        // not "legendary"; a gain with no other sign falls to "cards".
        const char* way = byDaily               ? "daily"
                          : byGift              ? "gift"
                          : pool == "Legendary" ? "legendary"
                          : pool == "Secret"    ? "secret"
                          : bought              ? "purchase"
                                                : "cards";
        line.unlocked[way] += gained;
      }
      before = std::move(after);
    }
    // Refreshed after every frame, whether or not the collection changed. Otherwise a claim that
    // brought only tokens would still look new at a later unlock, and that character would be put
    // down to it.
    daily = dailyClaims();
    gift = giftClaims();
    purchases = probe.purchases;
  }
  line.claims["daily"] = daily;
  line.claims["gift"] = gift;
  line.tokens = probe.tokens;
  line.bestRoom = probe.bestRoom;
  // `before` now holds the state after the last frame, so this is the number owned at the
  // session's end, not the number gained.
  line.collection = Sum(before);
  // Without the test mediation the ad counts are left out, and the table shows them as 0.
  if (const TestAdMediation* ads = game.objects().ads) {
    line.ads["interstitial"] = ads->counts().interstitialsShown;
    line.ads["rewarded"] = ads->counts().rewardedShown;
    line.ads["banner"] = ads->counts().bannersShown;
  }
  if (const RewardedAd* rewarded = RewardedAd::rewardedAd) {
    using Place = RewardedAd::AdPlace;
    const auto paid = [rewarded](Place p) { return rewarded->rewardsPaid[static_cast<int>(p)]; };
    line.ads["rewarded.tokens"] = paid(Place::EarnCoins);
    line.ads["rewarded.legendary"] = paid(Place::UnlockLegendaryCharacter);
    line.ads["rewarded.cards"] = paid(Place::PickupCard);
    line.ads["rewarded.continue"] = paid(Place::GameLost);
  }
  return line;
}

// Sums the counts and keeps the larger best room. Seed, day and collection are left to the caller:
// the collection is a level, not an amount, and has to be combined differently over sessions,
// players and days.
void Add(DayLine& into, const DayLine& more) {
  into.sessions += more.sessions;
  for (const auto& [k, v] : more.tokens) into.tokens[k] += v;
  for (const auto& [k, v] : more.unlocked) into.unlocked[k] += v;
  for (const auto& [k, v] : more.claims) into.claims[k] += v;
  for (const auto& [k, v] : more.ads) into.ads[k] += v;
  into.bestRoom = std::max(into.bestRoom, more.bestRoom);
}

// Ends the process with `status` once what it printed is out.
[[noreturn]] void End(int status) {
  // `_exit` does not flush stdio, so it is done here. It also skips exit handlers and static
  // destructors, which a forked child would otherwise run on its copy of the parent's state. C++
  // file streams are not covered: they must be closed before this call.
  std::fflush(nullptr);
  ::_exit(status);
}

// Runs `work` in a child process with its terminal output in `folder`/output.txt; "" when it
// ended well, else why not.
std::string InChild(const fs::path& folder, const std::function<void()>& work) {
  // Text still in the buffers would be copied by the fork and printed by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "cannot start a worker process";
  if (child == 0) {
    // Opened for appending, so the output of a player's sessions gathers in one file. If it cannot
    // be opened, the child goes on writing to the parent's terminal.
    const int out = ::open((folder / "output.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::close(out);
    }
    // The child must not return from here, or it would carry on with the parent's work. Both the
    // normal path and a caught exception end in `End`.
    try {
      work();
    } catch (const std::exception& e) {
      // The stream is a temporary and closes at the end of the statement, so the message is on
      // disk before `End`.
      std::ofstream(folder / "error.txt") << e.what();
      End(1);
    }
    End(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) < 0) return "lost the worker process";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string why = ReadText(folder / "error.txt");
  // A child that died without an exception leaves no message, so the raw wait status is given: 9
  // for one killed by signal 9, 512 for one that exited with 2.
  if (why.empty()) why = "ended with status " + std::to_string(status);
  const std::string output = ReadText(folder / "output.txt");
  // Only the last 2000 bytes of output: of 5000, those from offset 3000 on.
  return why + "\n" + output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
}

// One player's days, every session a launch in a process of its own, in the player's folder.
std::vector<DayLine> PlayPlayer(const LifetimeOptions& options, std::uint64_t seed,
                                const fs::path& folder) {
  // All sessions of the player use this folder as their data folder, which is how progress passes
  // from one launch to the next.
  fs::create_directories(folder);
  if (!options.remoteSettings.empty())
    fs::copy_file(options.remoteSettings, folder / "remote-settings.json",
                  fs::copy_options::overwrite_existing);
  std::vector<DayLine> days;
  for (int day = 1; day <= options.days; ++day) {
    DayLine total;
    total.seed = seed;
    total.day = day;
    for (int session = 0; session < options.sessionsPerDay; ++session) {
      const fs::path result = folder / "session.json";
      // Removed first, so that a result left by the session before cannot be read as this one's.
      fs::remove(result);
      // The work runs in the child on a copy of this process's memory, so nothing it sets is seen
      // here. The file is its only way to hand back the line.
      const std::string failure = InChild(folder, [&] {
        const DayLine line = PlaySession(options, seed, day, session, folder);
        std::ofstream(result) << ToJson(line).dump() << "\n";
      });
      // A failed session ends the player's whole run, as later sessions would build on its saved
      // state. The message counts sessions from 1.
      if (!failure.empty())
        throw std::runtime_error("player " + std::to_string(seed) + ", day " + std::to_string(day) +
                                 ", session " + std::to_string(session + 1) +
                                 " failed: " + failure);
      const DayLine line = DayLineFromJson(nlohmann::json::parse(ReadText(result)));
      Add(total, line);
      // The last session's level stands for the day: 30 owned after the first session and 32 after
      // the second give 32, not 62.
      total.collection = line.collection;
    }
    days.push_back(total);
  }
  return days;
}

// Starts from an explicit object so that an empty map is written as {} and not as null.
nlohmann::json Counts(const std::map<std::string, int>& m) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, v] : m) json[k] = v;
  return json;
}

std::map<std::string, int> CountsOf(const nlohmann::json& json) {
  std::map<std::string, int> m;
  for (const auto& [k, v] : json.items()) m[k] = v.get<int>();
  return m;
}

// Looks up without adding the key; a count that was never made reads as 0.
int Get(const std::map<std::string, int>& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

nlohmann::json ToJson(const DayLine& line) {
  return {{"seed", line.seed},
          {"day", line.day},
          {"sessions", line.sessions},
          {"tokens", Counts(line.tokens)},
          {"unlocked", Counts(line.unlocked)},
          {"claims", Counts(line.claims)},
          {"collection", line.collection},
          {"ads", Counts(line.ads)},
          {"bestRoom", line.bestRoom}};
}

// `at` throws on a missing field and `get` on one of the wrong type, so a damaged line stops the
// reading and does not turn into zeros.
DayLine DayLineFromJson(const nlohmann::json& json) {
  DayLine line;
  line.seed = json.at("seed").get<std::uint64_t>();
  line.day = json.at("day").get<int>();
  line.sessions = json.at("sessions").get<int>();
  line.tokens = CountsOf(json.at("tokens"));
  line.unlocked = CountsOf(json.at("unlocked"));
  line.claims = CountsOf(json.at("claims"));
  line.collection = json.at("collection").get<int>();
  line.ads = CountsOf(json.at("ads"));
  line.bestRoom = json.at("bestRoom").get<int>();
  return line;
}

void Validate(const LifetimeOptions& options) {
  if (options.days < 1) throw SimulationError("--lifetime DAYS must be at least 1");
  // The upper limit also keeps the session index inside `kSessionHours`, which has 8 entries.
  if (options.sessionsPerDay < 1 || options.sessionsPerDay > kMostSessionsPerDay)
    throw SimulationError("--sessions-per-day must be from 1 to " +
                          std::to_string(kMostSessionsPerDay));
  // Written as a negated range so that a NaN, for which every comparison is false, is refused too.
  if (!(options.sessionMinutes > 0.0 && options.sessionMinutes <= 180.0))
    throw SimulationError("--session-minutes must be above 0 and at most 180");
  if (options.videosPerVisit < 0 || options.videosPerVisit > 20)
    throw SimulationError("--videos-per-visit must be from 0 to 20");
  if (options.players < 1) throw SimulationError("--runs (players) must be at least 1");
  if (options.threads < 1) throw SimulationError("--threads must be at least 1");
  // With more shards than players some shard would have nobody to play, so 4 shards of 3 players
  // are refused, as is shard 3/2.
  if (options.shards < 1 || options.shard < 1 || options.shard > options.shards ||
      options.shards > options.players)
    throw SimulationError("--shard K/M needs 1 <= K <= M <= the players (--runs), got " +
                          std::to_string(options.shard) + "/" + std::to_string(options.shards));
  // The sweep's checks of the settings file.
  SimulationOptions sweep;
  sweep.runs = options.players;
  sweep.remoteSettings = options.remoteSettings;
  sweep.dataFiles = options.dataFiles;
  // The overload for the sweep's own options, not a call back into this function.
  Validate(sweep);
}

// Two levels of processes: each player has a worker, which forks a child for each session. The
// first callback runs in the worker and writes the days to a file; the second runs here once the
// worker has ended and reads them back.
std::vector<DayLine> SimulateLifetime(const LifetimeOptions& options,
                                      const std::function<void(int done, int total)>& progress) {
  Validate(options);
  const std::vector<std::uint64_t> seeds =
      ShardSeeds(options.seed, options.players, options.shard, options.shards);
  // One slot a seed, so the result is in seed order whichever player finishes first.
  std::vector<std::vector<DayLine>> days(seeds.size());
  RunInWorkers(
      seeds, options.threads,
      [&](std::size_t i, const fs::path& folder) {
        try {
          std::ofstream out(folder / "days.jsonl");
          // The player is played to the end before the first line is written, so a failure leaves
          // no partial days in the file.
          for (const DayLine& line : PlayPlayer(options, seeds[i], folder / "data"))
            out << ToJson(line).dump() << "\n";
        } catch (const std::exception& e) {
          std::ofstream(folder / "failure.txt") << e.what();
          End(1);
        }
        End(0);
      },
      [&](std::size_t i, int status, const fs::path& folder) -> std::string {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          const std::string failure = ReadText(folder / "failure.txt");
          // A worker that died before it could write its reason still gets a message with the
          // player's seed.
          return failure.empty() ? "player " + std::to_string(seeds[i]) + " failed" : failure;
        }
        std::istringstream lines(ReadText(folder / "days.jsonl"));
        for (std::string text; std::getline(lines, text);)
          if (!text.empty()) days[i].push_back(DayLineFromJson(nlohmann::json::parse(text)));
        // An empty string reports success; any other text is the failure.
        return "";
      },
      progress);
  std::vector<DayLine> all;
  for (const auto& player : days) all.insert(all.end(), player.begin(), player.end());
  return all;
}

// The best room of a day is the furthest of any player, while the other figures are sums. The
// map's order puts the days in ascending order, whatever the order of the lines.
std::vector<DayLine> SumByDay(const std::vector<DayLine>& lines) {
  std::map<int, DayLine> byDay;
  for (const DayLine& line : lines) {
    DayLine& day = byDay[line.day];
    day.day = line.day;
    Add(day, line);
    // `Add` leaves the collection out, and here it is summed over players: 30 and 32 owned make
    // 62.
    day.collection += line.collection;
  }
  std::vector<DayLine> out;
  for (auto& [d, line] : byDay) out.push_back(line);
  return out;
}

std::string DayTable(const std::vector<DayLine>& byDay, int players) {
  struct Column {
    const char* title;
    std::function<int(const DayLine&)> value;
  };
  // Makes a column's reader from a map member of `DayLine` and a key. The key is kept as a
  // pointer, which holds because string literals live as long as the program.
  const auto in = [](std::map<std::string, int> DayLine::*field, const char* key) {
    return [field, key](const DayLine& d) { return Get(d.*field, key); };
  };
  // Groups: tokens by source | claims | characters by way and the collection | ads | room.
  const std::vector<std::vector<Column>> groups = {
      {{"day", [](const DayLine& d) { return d.day; }},
       {"sess", [](const DayLine& d) { return d.sessions; }}},
      {{"room", in(&DayLine::tokens, "Room")},
       {"boss", in(&DayLine::tokens, "Boss")},
       {"video", in(&DayLine::tokens, "Video")},
       {"bought", in(&DayLine::tokens, "Purchase")},
       {"daily", in(&DayLine::tokens, "DailyReward")},
       {"gift", in(&DayLine::tokens, "Gift")}},
      {{"daily#", in(&DayLine::claims, "daily")},
       {"gift#", in(&DayLine::claims, "gift")},
       {"event#", in(&DayLine::claims, "event")}},
      {{"cards", in(&DayLine::unlocked, "cards")},
       {"500", in(&DayLine::unlocked, "purchase")},
       {"daily", in(&DayLine::unlocked, "daily")},
       {"gift", in(&DayLine::unlocked, "gift")},
       {"secret", in(&DayLine::unlocked, "secret")},
       {"legend", in(&DayLine::unlocked, "legendary")},
       {"owned", [](const DayLine& d) { return d.collection; }}},
      {{"inter", in(&DayLine::ads, "interstitial")},
       {"reward", in(&DayLine::ads, "rewarded")},
       {"r.tok", in(&DayLine::ads, "rewarded.tokens")},
       {"r.leg", in(&DayLine::ads, "rewarded.legendary")},
       {"r.card", in(&DayLine::ads, "rewarded.cards")},
       {"r.cont", in(&DayLine::ads, "rewarded.continue")},
       {"banner", in(&DayLine::ads, "banner")}},
      {{"best", [](const DayLine& d) { return d.bestRoom; }}}};
  // Lays out one line for the titles, the days and the total alike, so their columns match; only
  // the cell's text differs.
  const auto row = [&](const std::function<std::string(const Column&)>& cell) {
    std::string text;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) text += " |";
      for (const Column& c : groups[g]) {
        char field[16];
        // Cells are padded on the left to 6 characters. A longer one pushes the rest of its row to
        // the right, and text beyond 14 characters is cut.
        std::snprintf(field, sizeof field, " %6s", cell(c).c_str());
        text += field;
      }
    }
    return text + "\n";
  };
  std::ostringstream out;
  out << "A player's first days, " << players << (players == 1 ? " player" : " players")
      << " (summed over players): tokens by source | claims and daily-event runs | characters "
         "unlocked by way, owned at the day's end | ads seen, rewarded videos by offer | best "
         "room\n";
  out << row([](const Column& c) { return std::string(c.title); });
  DayLine whole;
  for (const DayLine& d : byDay) {
    out << row([&d](const Column& c) { return std::to_string(c.value(d)); });
    Add(whole, d);
    // Unlocked characters carry over from day to day, so the total row shows the last day's number
    // and not a sum.
    whole.collection = d.collection;
  }
  out << row([&whole](const Column& c) {
    // `whole.day` is never set and has no meaning, so the day column reads "all" in this row.
    return std::string(c.title) == "day" ? std::string("all") : std::to_string(c.value(whole));
  });
  return out.str();
}

}  // namespace rotunda::sim
