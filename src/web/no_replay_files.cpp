// The browser build keeps no replay files: the page has no use for one (nothing there records or
// plays a session), and writing or reading them would take zlib and a SHA-256 into the download.
// These stand in for the desktop's replay file code so that the engine links unchanged; each says
// plainly that replays are not kept here.
#include <string>

#include "engine/replay_file.h"

namespace rotunda {

namespace {
constexpr const char* kNoReplays = "replays are not kept in the browser build";
}  // namespace

struct ReplayWriter::Sink {};
struct ReplayWriter::Stream {};

ReplayWriter::ReplayWriter(const std::vector<std::filesystem::path>& files, const ReplayHeader&,
                           std::string* error) {
  if (error && error->empty() && !files.empty())
    *error = "cannot write the replay " + files.front().string() + ": " + kNoReplays;
}

ReplayWriter::~ReplayWriter() = default;

void ReplayWriter::AddFrame(const ReplayFrame&) { ++frames_; }

void ReplayWriter::Finish() { finished_ = true; }

void ReplayWriter::Flush(bool) {}

Replay ReadReplay(const std::filesystem::path& file) {
  throw ReplayError("replay " + file.string() + ": " + kNoReplays);
}

std::string FileDigest(const std::filesystem::path&) { return ""; }

}  // namespace rotunda
