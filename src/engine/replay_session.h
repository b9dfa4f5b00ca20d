// A session's replay while it runs: recording what each frame takes from outside, or playing a
// replay back in its place. The engine gathers a frame's time, input and pause in one place and
// hands them to Frame(); the decorators over the outside services (web requests, the device's
// clocks, the ads) note their answers here, or take the recorded ones.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/replay_file.h"
#include "platform/log.h"

namespace rotunda {

class FrameInput;
class ServiceSettings;

class ReplaySession {
 public:
  // Records to `files` (truncated); a file that cannot be written is logged and left out.
  static std::unique_ptr<ReplaySession> Record(const std::vector<std::filesystem::path>& files,
                                               const ReplayHeader& header, Log& log);
  static std::unique_ptr<ReplaySession> Play(std::shared_ptr<const Replay> replay, Log& log);
  ~ReplaySession();  // finishes a recording

  bool playing() const { return replay_ != nullptr; }
  std::int64_t frame() const { return frame_; }  // 0 while the scene loads
  // The recording's files; or the one being played.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // Frame `f` is about to run with `seconds`, the input and the pause gathered for it.
  // Recording: notes them. Playing: replaces them with the recorded ones; false once the replay
  // has no frame `f`.
  bool Frame(std::int64_t f, float& seconds, FrameInput& input, std::optional<bool>& pause);
  // The end of the session: the last frame and the end record are written.
  void Finish();

  // --- For the decorators ---------------------------------------------------------------------
  // Called at each Frame(f) before the frame changes: a recorder notes what came in since the
  // last frame (into frame f - 1); a player takes frame f's answers from played(f).
  void BetweenFrames(std::function<void(std::int64_t next)> call) {
    betweenFrames_.push_back(std::move(call));
  }
  void Note(ReplayAnswer answer);  // recording: an answer of the current frame
  // Playing: the next recorded answer of `kind` in the order the game asked; none when the
  // recording has no more (a divergence, logged once).
  std::optional<ReplayAnswer> Take(ReplayAnswer::Kind kind);
  const ReplayFrame* played(std::int64_t f) const;  // null past the end
  // Playing: the recorded device facts; null when recording.
  const std::vector<std::string>* deviceFacts() const {
    return replay_ ? &replay_->header.device : nullptr;
  }
  // Logs, once a session, that the playback has left the recorded session, and why.
  void Diverged(const std::string& what);

 private:
  ReplaySession(Log& log) : log_(log) {}

  Log& log_;
  std::vector<std::filesystem::path> files_;
  std::unique_ptr<ReplayWriter> writer_;
  ReplayFrame current_;  // recording: the frame being run
  Vec2 lastPointer_;     // recording: where the last frame left the pointer
  std::shared_ptr<const Replay> replay_;
  struct Queued {
    std::int64_t frame;
    const ReplayAnswer* answer;
  };
  std::vector<std::deque<Queued>> queues_;  // playing: by kind
  std::vector<std::function<void(std::int64_t)>> betweenFrames_;
  std::int64_t frame_ = 0;
  bool diverged_ = false;
};

// --- The replay's header ------------------------------------------------------------------------

// The data files that shape play, by name in the data-files folder.
inline constexpr const char* kReplayDataFiles[] = {"scene.json", "remote-settings.json"};

// What a session's header holds: the program, the seed, the data files' digests, the settings
// that shape play (secrets only as set or not) and the preference store found in `storeFile`.
ReplayHeader MakeReplayHeader(std::uint64_t seed, const std::filesystem::path& dataFiles,
                              const ServiceSettings& settings,
                              const std::filesystem::path& storeFile);
// "" when `replay` can play on this program with `dataFiles`; else which differs, naming the
// replay and the file.
std::string CheckReplay(const Replay& replay, const std::filesystem::path& dataFiles);
// The settings a playback runs with: the recorded ones, with a stand-in for each secret.
std::vector<std::pair<std::string, std::string>> PlaybackSettings(const ReplayHeader& header);
// Writes the recorded preference store into a new store at `storeFile`; "" or what went wrong.
std::string WriteRecordedStore(const ReplayHeader& header, const std::filesystem::path& storeFile,
                               Log& log);

// The data folder keeps the replay of the last session and the one before:
// last-session.replay, moved to previous-session.replay when a new session starts. Returns the
// new session's file.
std::filesystem::path RotateSessionReplay(const std::filesystem::path& dataDir);

// Names the session's replay in every error line, so that a bug report can bring it.
class ReplayNamingLog : public Log {
 public:
  ReplayNamingLog(Log& inner, std::filesystem::path replay)
      : inner_(inner), replay_(std::move(replay)) {}
  void Write(LogLevel level, std::string_view line) override;

 private:
  Log& inner_;
  std::filesystem::path replay_;
};

}  // namespace rotunda
