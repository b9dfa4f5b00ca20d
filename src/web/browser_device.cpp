/*
 * Answers questions about the device from the browser's navigator object and the page's Module,
 * through small JavaScript functions, and leaves the rest to DesktopDevice. Language and region
 * both start from BrowserLocale, which asks the browser afresh on each call.
 */
#include "web/browser_device.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace rotunda {
namespace {

// A JavaScript text as a malloc'd UTF-8 copy; the caller frees it.
// clang-format off: JavaScript
EM_JS(char*, rotunda_navigator_text, (int which), {
  const nav = typeof navigator != "undefined" ? navigator : {};
  const text = (which == 0 ? nav.language : nav.platform) || "";
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

// clang-format off: JavaScript
EM_JS(double, rotunda_battery_level, (), {
  const level = Module.rotundaBatteryLevel;
  return typeof level == "number" ? level : -1;
});
// clang-format on

// clang-format off: JavaScript
EM_JS(int, rotunda_open_tab, (const char* url), {
  const opened = window.open(UTF8ToString(url), "_blank");
  if (!opened) return 0;
  opened.opener = null;
  return 1;
});
// clang-format on

std::string NavigatorText(int which) {
  // 0 asks for the language, any other number for the platform; without a navigator the text is
  // empty.
  char* text = rotunda_navigator_text(which);
  // The copy has to be made before the JavaScript side's buffer is freed.
  std::string copy(text);
  std::free(text);
  return copy;
}

}  // namespace

BrowserDevice::BrowserDevice(std::filesystem::path dataDir) : DesktopDevice(std::move(dataDir)) {}

std::string BrowserDevice::BrowserLocale() {
  std::string locale = NavigatorText(0);
  // Replaces every hyphen, so "zh-Hant-TW" becomes "zh_Hant_TW".
  std::replace(locale.begin(), locale.end(), '-', '_');
  return locale;
}

std::string BrowserDevice::Language() const { return LanguageOfLocale(BrowserLocale()); }

std::string BrowserDevice::Region() const { return RegionOfLocale(BrowserLocale()); }

std::string BrowserDevice::OperatingSystem() const {
  const std::string platform = NavigatorText(1);
  return platform.empty() ? "Web" : platform;
}

float BrowserDevice::BatteryLevel() const { return static_cast<float>(rotunda_battery_level()); }

bool BrowserDevice::OpenUrl(const std::string& url) {
  const bool allowed =
      url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
  return allowed && rotunda_open_tab(url.c_str()) != 0;
}

}  // namespace rotunda
