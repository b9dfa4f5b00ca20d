// The device through a session's replay: its clocks (local time, UTC, time since start-up) and
// whether a URL opened are recorded, or played back (a playback opens no browser). The other
// facts pass through.
#pragma once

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

  std::string Language() const override { return inner_.Language(); }
  std::string Platform() const override { return inner_.Platform(); }
  std::string Model() const override { return inner_.Model(); }
  std::string OperatingSystem() const override { return inner_.OperatingSystem(); }
  std::string UniqueIdentifier() const override { return inner_.UniqueIdentifier(); }
  float BatteryLevel() const override { return inner_.BatteryLevel(); }
  std::string Region() const override { return inner_.Region(); }
  std::string ProductName() const override { return inner_.ProductName(); }
  std::string Version() const override { return inner_.Version(); }
  std::string BuildIdentifier() const override { return inner_.BuildIdentifier(); }

  bool OpenUrl(const std::string& url) override;

 private:
  DateTime Clock(bool local) const;

  Device& inner_;
  ReplaySession& session_;
};

}  // namespace rotunda
