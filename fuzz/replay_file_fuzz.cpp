// A replay file as found: any bytes read as a replay or fail with a ReplayError, and what reads
// holds no frame time a frame could not run with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "engine/replay_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = rotunda::fuzz::ScratchFolder() / "fuzz.replay";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const rotunda::Replay replay = rotunda::ReadReplay(file);
    for (std::size_t f = 1; f < replay.frames.size(); ++f)
      if (!(replay.frames[f].seconds > 0.0f && replay.frames[f].seconds <= 1.0f)) std::abort();
  } catch (const rotunda::ReplayError&) {
  }
  return 0;
}
