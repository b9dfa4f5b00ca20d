// Device and application facts, and opening a URL in the browser.
#pragma once

#include <string>

namespace rotunda {

struct DateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int millisecond = 0;
  int dayOfYear = 1;  // 1..366
  int dayOfWeek = 4;  // 0 Sunday .. 6 Saturday
};

class Device {
 public:
  virtual ~Device() = default;

  virtual DateTime LocalNow() const = 0;
  virtual DateTime UtcNow() const = 0;
  virtual double TimeSinceStartup() const = 0;  // seconds, real time

  virtual std::string Language() const = 0;          // "English"
  virtual std::string Platform() const = 0;          // "LinuxPlayer"
  virtual std::string Model() const = 0;             // the machine's model, or "PC"
  virtual std::string OperatingSystem() const = 0;   // "Linux 6.1 Debian 12"
  virtual std::string UniqueIdentifier() const = 0;  // stable per install
  virtual float BatteryLevel() const = 0;            // 0..1, -1 when unknown
  virtual std::string Region() const = 0;            // "US"
  virtual std::string ProductName() const = 0;       // "Rotunda"
  virtual std::string Version() const = 0;           // "0.1.0"
  virtual std::string BuildIdentifier() const = 0;   // the commit the build came from

  // Opens the URL in the desktop's browser or mail program; false when that could not start.
  virtual bool OpenUrl(const std::string& url) = 0;
};

}  // namespace rotunda
