// The services' settings file: any file loads or is refused with a SettingsError, and every read
// of a key gives a value or a SettingsError, never a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/layered_settings.h"
#include "fuzz_support.h"

namespace {

// Keys the services read, a secret among them, and dotted paths into values that are not objects.
constexpr std::string_view kKeys[] = {"analytics.url",
                                      "time.url",
                                      "privacy.url",
                                      "web.caFile",
                                      "ads.fillRate",
                                      "ads.autoClose",
                                      "attribution.developerKey",
                                      "ads",
                                      "a",
                                      "a.b",
                                      "a.b.c",
                                      "",
                                      "."};

template <typename Read>
void Try(Read read) {
  try {
    read();
  } catch (const rotunda::SettingsError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rotunda::fuzz::NullLog log;
  rotunda::SettingsSources sources;
  sources.file = rotunda::fuzz::WriteScratch("settings.json", rotunda::fuzz::AsText(data, size));
  sources.fileRequired = true;
  try {
    const auto settings = rotunda::LayeredSettings::Load(sources, log);
    for (std::string_view key : kKeys) {
      Try([&] { (void)settings->Text(key); });
      Try([&] { (void)settings->Number(key, 1.5); });
      Try([&] { (void)settings->Flag(key, true); });
    }
  } catch (const rotunda::SettingsError&) {
  }
  return 0;
}
