// The log file: each launch starts a new one and the last few are kept, so the log of a session
// that crashed survives the next start.
#include "engine/spdlog_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SpdlogLogTest, EachLaunchStartsANewFileAndKeepsTheLastFew) {
  TempFolder folder;
  const fs::path file = folder / "rotunda.log";
  const int launches = static_cast<int>(SpdlogLog::kKeptFiles) + 2;
  for (int launch = 1; launch <= launches; ++launch) {
    SpdlogLog log(file, true);
    log.Write(LogLevel::Info, "launch " + std::to_string(launch));
  }
  EXPECT_NE(ReadAll(file).find("launch " + std::to_string(launches)), std::string::npos);
  for (std::size_t back = 1; back < SpdlogLog::kKeptFiles; ++back) {
    const fs::path kept = folder / ("rotunda." + std::to_string(back) + ".log");
    const std::string text = ReadAll(kept);
    SCOPED_TRACE(kept.string());
    EXPECT_NE(text.find("launch " + std::to_string(launches - static_cast<int>(back))),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("launch " + std::to_string(launches)), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(folder / ("rotunda." + std::to_string(SpdlogLog::kKeptFiles) + ".log")))
      << "more kept than the last few";
}

}  // namespace
}  // namespace rotunda
