// Device facts for tests: every answer is a field the test sets; OpenUrl records what it opened.
#pragma once

#include <string>
#include <vector>

#include "platform/device.h"

namespace rotunda {

class FakeDevice : public Device {
 public:
  DateTime now;     // what LocalNow answers; set dayOfYear for the day counting
  DateTime utcNow;  // what UtcNow answers when utcFollowsLocal is false
  bool utcFollowsLocal = true;
  double sinceStartup = 0.0;  // seconds
  std::string language = "English", platform = "LinuxPlayer", model = "PC",
              operatingSystem = "Linux", uniqueIdentifier = "test-device", region = "US",
              productName = "Rotunda", version = "0.1.0", buildIdentifier = "test";
  float batteryLevel = -1.0f;
  std::vector<std::string> openedUrls;
  bool openUrlWorks = true;

  DateTime LocalNow() const override { return now; }
  DateTime UtcNow() const override { return utcFollowsLocal ? now : utcNow; }
  double TimeSinceStartup() const override { return sinceStartup; }
  std::string Language() const override { return language; }
  std::string Platform() const override { return platform; }
  std::string Model() const override { return model; }
  std::string OperatingSystem() const override { return operatingSystem; }
  std::string UniqueIdentifier() const override { return uniqueIdentifier; }
  float BatteryLevel() const override { return batteryLevel; }
  std::string Region() const override { return region; }
  std::string ProductName() const override { return productName; }
  std::string Version() const override { return version; }
  std::string BuildIdentifier() const override { return buildIdentifier; }
  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return openUrlWorks;
  }
};

}  // namespace rotunda
