// The device through a session's replay: its clocks (local time, UTC, time since start-up) and
// whether a URL opened are recorded, or played back (a playback opens no browser). The other
// facts pass through.
#pragma once

#include <string>
#include <vector>

#include "platform/device.h"

namespace rotunda {

class ReplaySession;

class ReplayDevice : public Device {
 public:
  // Neither is owned; both outlive this.
  ReplayDevice(Device& inner, ReplaySession& session) : inner_(inner), session_(session) {}

  DateTime LocalNow() const override;
  DateTime UtcNow() const override;
  double TimeSinceStartup() const override;

  // Recorded once, in the header: they hold for a session.
  static std::vector<std::string> Facts(const Device& device);

  std::string Language() const override { return Fact(kLanguage, &Device::Language); }
  std::string Platform() const override { return Fact(kPlatform, &Device::Platform); }
  std::string Model() const override { return Fact(kModel, &Device::Model); }
  std::string OperatingSystem() const override {
    return Fact(kOperatingSystem, &Device::OperatingSystem);
  }
  std::string UniqueIdentifier() const override {
    return Fact(kUniqueIdentifier, &Device::UniqueIdentifier);
  }
  float BatteryLevel() const override;
  std::string Region() const override { return Fact(kRegion, &Device::Region); }
  std::string ProductName() const override { return inner_.ProductName(); }
  std::string Version() const override { return inner_.Version(); }
  std::string BuildIdentifier() const override { return inner_.BuildIdentifier(); }

  bool OpenUrl(const std::string& url) override;

 private:
  enum FactIndex {
    kLanguage,
    kPlatform,
    kModel,
    kOperatingSystem,
    kUniqueIdentifier,
    kBattery,
    kRegion,
    kFactCount
  };
  DateTime Clock(bool local) const;
  std::string Fact(FactIndex fact, std::string (Device::*read)() const) const;

  Device& inner_;
  ReplaySession& session_;
};

}  // namespace rotunda
