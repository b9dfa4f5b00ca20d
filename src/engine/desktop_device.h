// Device and application facts on a Linux desktop, and opening a URL with xdg-open.
//
// [x] local and UTC time, time since start-up, language and region from the locale, model, OS,
//     battery, a per-install identifier kept in the data directory, version and build
// [x] OpenUrl without a shell; the browser's output goes to /dev/null and no zombie is left
// [ ] other platforms, [ ] language from the desktop's settings rather than the environment
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace rotunda {

class DesktopDevice : public Device {
 public:
  // Reads or makes `<dataDir>/device-id` (created with the folder when missing).
  explicit DesktopDevice(std::filesystem::path dataDir);

  DateTime LocalNow() const override;
  DateTime UtcNow() const override;
  double TimeSinceStartup() const override;  // since construction

  std::string Language() const override;  // from LC_ALL, else LANG; "Unknown" when unlisted
  std::string Platform() const override { return "LinuxPlayer"; }
  std::string Model() const override { return model_; }
  std::string OperatingSystem() const override;  // "Linux <kernel release>"
  std::string UniqueIdentifier() const override { return uniqueIdentifier_; }
  float BatteryLevel() const override;  // the first BAT* in /sys/class/power_supply
  std::string Region() const override;  // "US" from "en_US.UTF-8"; "" when the locale has none
  std::string ProductName() const override { return "Rotunda"; }
  std::string Version() const override;
  std::string BuildIdentifier() const override;

  // Runs xdg-open with `url` as its one argument; false when xdg-open is not on PATH or the
  // process could not start.
  bool OpenUrl(const std::string& url) override;

  // From now on the clock reads `startUtcSeconds` (since 1970 UTC) plus `elapsed()` seconds, for
  // local time and UTC alike, and the time since start-up is `elapsed()`: a simulated session
  // reads no real time.
  void SimulateClock(std::int64_t startUtcSeconds, std::function<double()> elapsed);
  // The UTC date and time of `epochSeconds` (since 1970).
  static DateTime UtcOf(double epochSeconds);

  // The locale rules, for tests: "de_DE.UTF-8" -> "German" and "DE"; "C" -> "Unknown" and "".
  static std::string LanguageOfLocale(std::string_view locale);
  static std::string RegionOfLocale(std::string_view locale);

 private:
  std::chrono::steady_clock::time_point startedAt_;
  std::optional<std::int64_t> simulatedStart_;  // see SimulateClock
  std::function<double()> simulatedElapsed_;
  std::string model_;
  std::string uniqueIdentifier_;  // 32 lower-case hex digits
};

}  // namespace rotunda
