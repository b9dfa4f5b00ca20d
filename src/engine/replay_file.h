// A replay file: what a session took from outside, frame by frame, so that it plays again the
// same. The header holds the program's version, the seed, a digest of each data file, the
// settings that shape play, the preference store as the session found it and the remote settings
// it used; then, per frame, the frame time (its exact float), the pointer input and the pause,
// and the outside answers the frame met (clocks, web replies, advertisement events).
//
// On disk: a short plain magic line, then one deflate stream cut into chunks, each with its
// length and CRC-32, flushed every 300 frames so that a crash keeps all but the last seconds.
// Reading checks every length and CRC and caps what it inflates: a bad file is a ReplayError
// naming the file and what is wrong, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/vector.h"

namespace rotunda {

class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredPreference {
  std::string key;
  bool isInt = false;
  std::int32_t number = 0;
  std::string text;
};

struct ReplayHeader {
  std::string version;  // the program's version
  std::string build;    // the commit the build came from
  std::uint64_t seed = 0;
  // File name -> SHA-256 (hex) of each data file that shapes play.
  std::vector<std::pair<std::string, std::string>> dataDigests;
  // Key -> value of the settings that shape play; a secret stands as kSecretSet.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<StoredPreference> store;  // the preference store at the start
  // The remote settings' JSON text the session played with; none when it had none.
  std::optional<std::string> remoteSettings;
  // The device's facts that reach the store and the records, in ReplayDevice's order.
  std::vector<std::string> device;

  static constexpr const char* kSecretSet = "(a secret was set)";
};

// One outside answer a frame met, in the order the game asked.
struct ReplayAnswer {
  enum class Kind : std::uint8_t {
    LocalNow = 1,      // time
    UtcNow = 2,        // time
    SinceStartup = 3,  // real
    Web = 4,           // index (request number), flag (network error), code (status), text
                       // (error), text2 (body)
    AdEvent = 5,       // sub (which event), flag, code, text, text2, index (reward amount)
    AdQuery = 6,       // sub (which question), flag (the answer)
    OpenUrl = 7,       // flag (opened)
    Purchase = 8,      // text (the product completed)
  };
  Kind kind = Kind::LocalNow;
  std::uint8_t sub = 0;
  bool flag = false;
  std::int32_t code = 0;
  std::uint64_t index = 0;
  double real = 0.0;
  DateTime time;
  std::string text;
  std::string text2;
};

struct ReplayFrame {
  float seconds = 0.0f;  // the frame time the engine used, exactly
  bool pointerDown = false;
  bool pointerMoved = false;  // the position changed
  Vec2 pointer;               // where the pointer was at the end of the frame's input
  bool pointerUp = false;
  bool upBeforeDown = false;  // both this frame, the release first
  bool held = false;          // down at the end of the frame's input
  float wheel = 0.0f;         // notches
  Vec2 downPosition;          // where the last press went down
  std::optional<bool> pause;
  std::vector<ReplayAnswer> answers;
};

// The last clock readings, which the next ones code against.
struct ReplayClocks {
  std::int64_t local = 0;
  std::int64_t utc = 0;
};

// Frame 0 is the scene's loading (answers only); frames 1.. are played frames.
struct Replay {
  std::filesystem::path file;
  ReplayHeader header;
  std::vector<ReplayFrame> frames;
  // False when the file ends without its end record (the session was cut short, as by a crash):
  // the frames it holds still play.
  bool complete = false;
  std::int64_t playedFrames() const {
    return frames.empty() ? 0 : static_cast<std::int64_t>(frames.size()) - 1;
  }
};

// Reads a whole replay; throws ReplayError naming the file and what is wrong.
Replay ReadReplay(const std::filesystem::path& file);

// Writes a replay as it goes, to one or more files at once (the session's own replay in the data
// folder and a --record file). A file that cannot be written is logged once by the caller and
// dropped; the others go on.
class ReplayWriter {
 public:
  // Opens (truncating) each file and writes the header; *error says which could not be opened.
  ReplayWriter(const std::vector<std::filesystem::path>& files, const ReplayHeader& header,
               std::string* error);
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  // Frames in order, frame 0 first.
  void AddFrame(const ReplayFrame& frame);
  // The end record; flushes and closes. Nothing is written after it.
  void Finish();
  std::int64_t framesWritten() const { return frames_; }

 private:
  void Flush(bool last);

  struct Sink;
  std::vector<std::unique_ptr<Sink>> sinks_;
  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::string pending_;  // encoded records not yet compressed
  ReplayFrame last_;     // what the next frame is coded against
  ReplayClocks clocks_;
  std::int64_t frames_ = 0;
  bool finished_ = false;
};

// SHA-256 of a file as lower-case hex; empty when it cannot be read.
std::string FileDigest(const std::filesystem::path& file);

}  // namespace rotunda
