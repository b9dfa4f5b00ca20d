// A log that keeps its lines, for tests that check what was reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace rotunda {

class RecordingLog : public Log {
 public:
  void Write(LogLevel level, std::string_view line) override {
    levels.push_back(level);
    lines.emplace_back(line);
  }
  // Whether any line contains `text`.
  bool Contains(std::string_view text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> lines;
  std::vector<LogLevel> levels;  // one per line
};

}  // namespace rotunda
