// data/scene.json: any bytes parse to a scene value or to a SceneDataError, and every typed read
// of every value reached either gives a value or a SceneDataError, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "scene/scene_data.h"
#include "scene/shell_scene.h"

namespace {

using rotunda::SceneDataError;
using rotunda::SceneValue;

// The members the scene assembly reads, at the top and inside its sections.
constexpr std::string_view kKeys[] = {
    "camera", "room",   "rooms",    "player",      "pools",      "hitText",   "store",
    "ads",    "boss",   "audio",    "dailyReward", "dailyEvent", "legendary", "name",
    "speed",  "radius", "products", "id",          "title",      "price",     ""};
constexpr int kMaxDepth = 6;             // nested arrays and objects followed
constexpr std::size_t kMaxElements = 8;  // elements of one array followed

template <typename Read>
void Try(Read read) {
  try {
    read();
  } catch (const SceneDataError&) {
  }
}

void Walk(const SceneValue& value, int depth) {
  Try([&] { (void)value.Int(); });
  Try([&] { (void)value.Float(); });
  Try([&] { (void)value.Bool(); });
  Try([&] { (void)value.String(); });
  Try([&] { (void)value.Ints(); });
  Try([&] { (void)value.Floats(); });
  Try([&] { (void)value.Strings(); });
  if (depth == kMaxDepth) return;
  Try([&] {
    const std::size_t size = value.Size();
    for (std::size_t i = 0; i < size && i < kMaxElements; ++i) Walk(value.At(i), depth + 1);
    Walk(value.At(size), depth + 1);  // one past the end
  });
  for (std::string_view key : kKeys) {
    Try([&] {
      if (value.Has(key)) Walk(value.At(key), depth + 1);
    });
    Try([&] { (void)value.At(key); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const SceneValue root =
        rotunda::SceneData::Parse(rotunda::fuzz::AsText(data, size), "scene.json");
    Walk(root, 0);
    Try([&] { (void)rotunda::StoreCatalogue(root); });
  } catch (const SceneDataError&) {
  }
  return 0;
}
