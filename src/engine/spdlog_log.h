// The engine's log over spdlog: plain text lines to standard error and, when given, a file, the
// last few launches' files kept.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/log.h"

namespace spdlog {
class logger;
}

namespace rotunda {

class SpdlogLog : public Log {
 public:
  // `file` empty: standard error only. A file that cannot be opened is said once on stderr.
  // Each log starts a new file: the last one moves to "<name>.1<ext>" ("rotunda.1.log"), that
  // one to ".2" and so on, the oldest of kKeptFiles dropped; a file past kMostBytesPerFile
  // moves on the same way while the game runs.
  explicit SpdlogLog(const std::filesystem::path& file = {}, bool quiet = false);

  static constexpr std::size_t kKeptFiles = 5;  // the current one included
  static constexpr std::size_t kMostBytesPerFile = 5u << 20;
  ~SpdlogLog() override;

  void Write(LogLevel level, std::string_view line) override;

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace rotunda
