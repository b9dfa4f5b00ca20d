// What the fuzz targets share: a log that drops its lines, and a scratch folder for the readers
// that take a file path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/log.h"

namespace rotunda::fuzz {

// Formatting log lines is part of what is fuzzed, so they are built and then dropped.
class NullLog : public Log {
 public:
  void Write(LogLevel, std::string_view line) override { lastSize = line.size(); }
  std::size_t lastSize = 0;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One folder per process, made on first use and removed at exit; libFuzzer's -fork and -jobs run
// several processes.
class Scratch {
 public:
  Scratch()
      : folder_(std::filesystem::temp_directory_path() /
                ("rotunda-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

inline const std::filesystem::path& ScratchFolder() {
  static const Scratch scratch;
  return scratch.folder();
}

// Writes `bytes` to `name` in the scratch folder, whole, and gives its path.
inline std::filesystem::path WriteScratch(std::string_view name, std::string_view bytes) {
  std::filesystem::path path = ScratchFolder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  return path;
}

}  // namespace rotunda::fuzz
