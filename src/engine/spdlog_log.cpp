#include "engine/spdlog_log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>

namespace rotunda {

SpdlogLog::SpdlogLog(const std::filesystem::path& file, bool quiet) {
  std::vector<spdlog::sink_ptr> sinks;
  auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  // Quiet (the default) still shows warnings and errors; the file keeps every line.
  console->set_level(quiet ? spdlog::level::warn : spdlog::level::info);
  sinks.push_back(console);
  if (!file.empty()) {
    try {
      // A new file each launch, the last ones kept beside it: the log of a session that
      // crashed is still there after the next start.
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          file.string(), kMostBytesPerFile, kKeptFiles - 1, true));
    } catch (const spdlog::spdlog_ex& e) {
      std::cerr << "rotunda: cannot write the log file " << file << ": " << e.what() << "\n";
    }
  }
  logger_ = std::make_shared<spdlog::logger>("rotunda", sinks.begin(), sinks.end());
  logger_->set_pattern("%H:%M:%S.%e %^%l%$ %v");
  logger_->set_level(spdlog::level::info);
}

SpdlogLog::~SpdlogLog() { logger_->flush(); }

void SpdlogLog::Write(LogLevel level, std::string_view line) {
  switch (level) {
    case LogLevel::Info:
      logger_->info("{}", line);
      break;
    case LogLevel::Warning:
      logger_->warn("{}", line);
      break;
    case LogLevel::Error:
      logger_->error("{}", line);
      logger_->flush();
      break;
  }
}

}  // namespace rotunda
