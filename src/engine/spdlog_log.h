// The engine's log over spdlog: plain text lines to standard error and, when given, a file.
#pragma once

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
  explicit SpdlogLog(const std::filesystem::path& file = {}, bool quiet = false);
  ~SpdlogLog() override;

  void Write(LogLevel level, std::string_view line) override;

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace rotunda
