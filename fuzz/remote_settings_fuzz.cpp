// Remote-settings JSON as fetched: any reply is used or refused without fault, is cached only
// when used, and every typed read of it gives a value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/json_remote_settings.h"
#include "fuzz_support.h"

namespace {

// Keys of the shipped file, and some that are never there.
constexpr std::string_view kKeys[] = {
    "max_hits_of_door", "player_common_speed", "ads_enabled", "", "missing", "a.b"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  rotunda::fuzz::NullLog log;
  const fs::path cache = rotunda::fuzz::ScratchFolder() / "remote-settings.json";
  std::error_code ignored;
  fs::remove(cache, ignored);
  const auto settings = rotunda::JsonRemoteSettings::FromFetched(rotunda::fuzz::AsText(data, size),
                                                                 "fuzz", cache, {}, log);
  if (!settings) std::abort();
  // A used copy is cached; a refused one leaves no cache behind (the fallbacks are none).
  if (settings->source().empty() == fs::exists(cache)) std::abort();
  for (std::string_view key : kKeys) {
    (void)settings->HasKey(key);
    (void)settings->GetInt(key, 7);
    (void)settings->GetFloat(key, 7.0f);
    (void)settings->GetBool(key, true);
    (void)settings->GetString(key, "default");
  }
  return 0;
}
