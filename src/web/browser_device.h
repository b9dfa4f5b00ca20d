// Device and application facts in a browser, and opening a URL in a new tab. Times and the
// per-install identifier (kept in the data directory, which the page keeps in IndexedDB) are the
// desktop's; the rest comes from the browser.
//
// [x] language and region from navigator.language ("de-DE" -> "German", "DE"; "de" -> no region)
// [x] the battery level once the page has read it (navigator.getBattery), -1 before or without
// [x] OpenUrl in a new tab, without giving the page a handle on it
// [ ] the phone's model (browsers do not tell it)
#pragma once

#include <filesystem>
#include <string>

#include "engine/desktop_device.h"

namespace rotunda {

class BrowserDevice : public DesktopDevice {
 public:
  explicit BrowserDevice(std::filesystem::path dataDir);

  std::string Language() const override;
  std::string Platform() const override { return "WebGLPlayer"; }
  std::string Model() const override { return "Browser"; }
  std::string OperatingSystem() const override;  // navigator.platform, "Web" when empty
  float BatteryLevel() const override;
  std::string Region() const override;

  // window.open in a new tab; false when the browser blocked it or the URL is not http(s) or
  // mailto.
  bool OpenUrl(const std::string& url) override;

  // navigator.language as a locale name: "en-US" -> "en_US".
  static std::string BrowserLocale();
};

}  // namespace rotunda
