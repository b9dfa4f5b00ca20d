/*
 * Carries a session's outside input into a replay, or out of one again. A session made by Record
 * holds a writer and fills current_ through Frame and Note; one made by Play holds a replay and
 * hands its answers out through Take. While recording, each Frame call closes the frame before it
 * and Finish closes the last, so frames must come in order from 1. Around that, MakeReplayHeader
 * captures the starting conditions, and CheckReplay, PlaybackSettings and WriteRecordedStore check
 * or rebuild them for a playback.
 */
#include "engine/replay_session.h"

#include <sqlite3.h>

#include <array>

#include "engine/sqlite_preferences.h"
#include "platform/service_settings.h"
#include "runtime/frame_input.h"

namespace rotunda {
namespace {

struct PlayKey {
  const char* key;
  // A secret is kept only as "set"; a playback gets this stand-in, which the game takes alike.
  const char* standIn = nullptr;
};

// Every setting whose value changes what a session does: the stand-ins' behaviour, and whether
// each channel is on (its requests are part of the replay). Not web.caFile nor web.timeout: the
// replies they shape are recorded.
constexpr PlayKey kPlayKeys[] = {
    {"ads.appKey", "0000beef"},
    {"ads.fillRate"},
    {"ads.loadDelay"},
    {"ads.videoLength"},
    {"ads.interstitialLength"},
    {"ads.failure"},
    {"ads.autoClose"},
    {"store.failPurchases"},
    {"rateUs.minimumForReview"},
    {"rateUs.storeUrl"},
    {"rateUs.email"},
    {"rateUs.subject"},
    {"rateUs.body"},
    {"attribution.developerKey", "replay-stand-in"},
    {"attribution.appId"},
    {"analytics.url"},
    {"time.url"},
    {"remoteSettings.url"},
    {"privacy.url"},
};
constexpr const char* kSecretRefused = "(a secret that the game refuses was set)";

// Eight lower-case hex digits: "0000beef" passes, while "0000BEEF" and "-" do not.
bool LooksLikeAppKey(const std::string& key) {
  if (key.size() != 8) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A store that is missing, cannot be opened or has no such table gives an empty list, not an
// error.
std::vector<StoredPreference> ReadStore(const std::filesystem::path& file) {
  std::vector<StoredPreference> store;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return store;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM preferences ORDER BY key", -1, &s,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        StoredPreference p;
        p.key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The type is asked before the value is read, because SQLite may convert the value on
        // reading and the type is then undefined.
        p.isInt = sqlite3_column_type(s, 1) == SQLITE_INTEGER;
        if (p.isInt) {
          p.number = sqlite3_column_int(s, 1);
        } else {
          // A NULL value is kept as empty text. The text is copied at once, since SQLite's pointer
          // lasts only until the next step.
          const unsigned char* text = sqlite3_column_text(s, 1);
          p.text = text ? reinterpret_cast<const char*>(text) : "";
        }
        store.push_back(std::move(p));
      }
    }
    sqlite3_finalize(s);
  }
  // Runs after a failed open too, because SQLite usually hands back a handle that still has to be
  // closed.
  sqlite3_close(db);
  return store;
}

}  // namespace

std::unique_ptr<ReplaySession> ReplaySession::Record(
    const std::vector<std::filesystem::path>& files, const ReplayHeader& header, Log& log) {
  std::unique_ptr<ReplaySession> session(new ReplaySession(log));
  std::string error;
  session->writer_ = std::make_unique<ReplayWriter>(files, header, &error);
  // An open error does not stop the session: it is logged and the recording goes on with the files
  // that did open.
  if (!error.empty()) log.Error(error);
  session->files_ = files;
  return session;
}

std::unique_ptr<ReplaySession> ReplaySession::Play(std::shared_ptr<const Replay> replay, Log& log) {
  std::unique_ptr<ReplaySession> session(new ReplaySession(log));
  session->files_ = {replay->file};
  // Kind values 1 to 8 index the queues directly; slot 0 stays empty. A new Kind needs a larger
  // size here.
  session->queues_.resize(9);
  for (std::size_t f = 0; f < replay->frames.size(); ++f)
    for (const ReplayAnswer& a : replay->frames[f].answers)
      session->queues_[static_cast<std::size_t>(a.kind)].push_back(
          {static_cast<std::int64_t>(f), &a});
  // The queued pointers lead into this replay's frames, so the session keeps it alive; moving the
  // shared pointer does not move the frames.
  session->replay_ = std::move(replay);
  return session;
}

ReplaySession::~ReplaySession() { Finish(); }

bool ReplaySession::Frame(std::int64_t f, float& seconds, FrameInput& input,
                          std::optional<bool>& pause) {
  // Runs while frame_ and current_ still belong to the previous frame, so that answers noted by
  // these calls land there.
  for (auto& call : betweenFrames_) call(f);
  if (replay_) {
    const ReplayFrame* played = this->played(f);
    // Frame 0 holds only the answers met while loading and cannot be played. On false, the
    // caller's time, input and pause are left untouched.
    if (!played || f == 0) return false;
    frame_ = f;
    seconds = played->seconds;
    pause = played->pause;
    // The recorded input in place of whatever the window took.
    FrameInput::Gathered g;
    g.wentDown = played->pointerDown;
    g.wentUp = played->pointerUp;
    g.upBeforeDown = played->upBeforeDown;
    g.held = played->held;
    g.wheel = played->wheel;
    g.position = played->pointer;
    g.downPosition = played->downPosition;
    input.Restore(g);
    return true;
  }
  // The previous frame is written only now, when no more answers can join it: Frame(1) writes
  // frame 0, with what was noted during loading.
  if (writer_) writer_->AddFrame(current_);
  current_ = ReplayFrame{};
  current_.seconds = seconds;
  const FrameInput::Gathered g = input.gathered();
  current_.pointerDown = g.wentDown;
  current_.pointer = g.position;
  current_.pointerUp = g.wentUp;
  current_.upBeforeDown = g.upBeforeDown;
  current_.held = g.held;
  current_.wheel = g.wheel;
  current_.downPosition = g.downPosition;
  // A move is kept only when it changed where the pointer is.
  current_.pointerMoved = !current_.pointerDown && (current_.pointer.x != lastPointer_.x ||
                                                    current_.pointer.y != lastPointer_.y);
  // Updated on a press as well. A press that jumps from (10, 5) to (12, 5) is not marked as a
  // move, and resting at (12, 5) in the next frame is not one either.
  lastPointer_ = current_.pointer;
  current_.pause = pause;
  frame_ = f;
  return true;
}

// Does nothing when playing or when called again, as the destructor does after an explicit call.
void ReplaySession::Finish() {
  if (!writer_) return;
  // Gives the hooks a last chance to note answers into the final frame, so whatever they refer to
  // must still exist when the session ends.
  for (auto& call : betweenFrames_) call(frame_ + 1);
  writer_->AddFrame(current_);
  writer_->Finish();
  writer_.reset();
}

void ReplaySession::Note(ReplayAnswer answer) {
  // Dropped when playing and after Finish, when there is no writer.
  if (writer_) current_.answers.push_back(std::move(answer));
}

// Order is kept within a kind only; asking for a clock before a web reply, where the recording had
// them the other way round, goes unnoticed inside one frame.
std::optional<ReplayAnswer> ReplaySession::Take(ReplayAnswer::Kind kind) {
  auto& queue = queues_.at(static_cast<std::size_t>(kind));
  if (queue.empty()) {
    Diverged("the game asked for more outside answers than the recorded session met");
    return std::nullopt;
  }
  const Queued next = queue.front();
  queue.pop_front();
  // An answer from another frame is reported but still used, so the playback can go on.
  if (next.frame != frame_)
    Diverged("an outside answer of frame " + std::to_string(next.frame) +
             " was asked for in frame " + std::to_string(frame_));
  return *next.answer;
}

const ReplayFrame* ReplaySession::played(std::int64_t f) const {
  if (!replay_ || f < 0 || f >= static_cast<std::int64_t>(replay_->frames.size())) return nullptr;
  return &replay_->frames[static_cast<std::size_t>(f)];
}

void ReplaySession::Diverged(const std::string& what) {
  // Only the first divergence is logged, since later ones may merely follow from it.
  if (diverged_) return;
  diverged_ = true;
  log_.Warning("replay " + files_.front().string() + ": the playback has left the recorded " +
               "session in frame " + std::to_string(frame_) + ": " + what);
}

// --- The header ---------------------------------------------------------------------------------

ReplayHeader MakeReplayHeader(std::uint64_t seed, const std::filesystem::path& dataFiles,
                              const ServiceSettings& settings,
                              const std::filesystem::path& storeFile) {
  // remoteSettings and device are not filled here; they keep their empty defaults.
  ReplayHeader h;
  h.version = ROTUNDA_VERSION;
  h.build = ROTUNDA_BUILD_ID;
  h.seed = seed;
  for (const char* name : kReplayDataFiles)
    h.dataDigests.emplace_back(name, FileDigest(dataFiles / name));
  for (const PlayKey& k : kPlayKeys) {
    std::optional<std::string> value;
    try {
      value = settings.Text(k.key);
    } catch (const SettingsError&) {
      continue;  // the game refuses it too, and says so
    }
    // An unset key gets no entry, so the playback does not receive one either.
    if (!value) continue;
    if (k.standIn) {
      // The string_view makes this compare characters, not pointers. Only the app key has its form
      // checked; other secrets count as usable once set.
      const bool usable = std::string_view(k.key) != "ads.appKey" || LooksLikeAppKey(*value);
      h.settings.emplace_back(k.key, usable ? ReplayHeader::kSecretSet : kSecretRefused);
    } else {
      h.settings.emplace_back(k.key, *value);
    }
  }
  h.store = ReadStore(storeFile);
  return h;
}

std::string CheckReplay(const Replay& replay, const std::filesystem::path& dataFiles) {
  const std::string name = "replay " + replay.file.string();
  const ReplayHeader& h = replay.header;
  // Both version and build must match exactly, and this is checked before any data file is read.
  if (h.version != ROTUNDA_VERSION || h.build != ROTUNDA_BUILD_ID)
    return name + " was recorded by rotunda " + h.version + " (build " + h.build +
           "), not by this rotunda " + ROTUNDA_VERSION + " (build " + ROTUNDA_BUILD_ID + ")";
  for (const auto& [file, digest] : h.dataDigests) {
    const std::filesystem::path path = dataFiles / file;
    const std::string now = FileDigest(path);
    // An empty digest means the file is unreadable, which is told apart from a file that has
    // changed.
    if (now.empty())
      return name + " needs the data file " + path.string() + ", which cannot be read";
    if (now != digest)
      return name + " was recorded with another " + file + ": " + path.string() +
             " differs from the one it was recorded with";
  }
  return "";
}

std::vector<std::pair<std::string, std::string>> PlaybackSettings(const ReplayHeader& header) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto& [key, value] : header.settings) {
    std::string played = value;
    for (const PlayKey& k : kPlayKeys)
      if (k.standIn && key == k.key) played = value == ReplayHeader::kSecretSet ? k.standIn : "-";
    settings.emplace_back(key, played);
  }
  return settings;
}

std::string WriteRecordedStore(const ReplayHeader& header, const std::filesystem::path& storeFile,
                               Log& log) {
  auto store = SqlitePreferences::Open(storeFile, log);
  // A store held only in memory would never put the recorded entries into storeFile, so it counts
  // as a failure.
  if (store->inMemoryOnly()) return "cannot make the preference store " + storeFile.string();
  // Entries are only added or overwritten, never cleared, so storeFile should start out new.
  for (const StoredPreference& p : header.store) {
    if (p.isInt) {
      store->SetInt(p.key, p.number);
    } else {
      store->SetString(p.key, p.text);
    }
  }
  store->Save();
  return "";
}

// Call this before Record opens the returned path, because opening truncates it and would lose the
// last session's replay.
std::filesystem::path RotateSessionReplay(const std::filesystem::path& dataDir) {
  const std::filesystem::path last = dataDir / "last-session.replay";
  std::error_code ec;
  if (std::filesystem::exists(last, ec))
    std::filesystem::rename(last, dataDir / "previous-session.replay", ec);
  return last;
}

void ReplayNamingLog::Write(LogLevel level, std::string_view line) {
  if (level != LogLevel::Error) return inner_.Write(level, line);
  inner_.Write(level, std::string(line) + " (this session's replay: " + replay_.string() + ")");
}

}  // namespace rotunda
