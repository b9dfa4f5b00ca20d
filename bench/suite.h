// What the suite's own main tells the benchmarks: settings from its command line.
#pragma once

#include <filesystem>

namespace rotunda {

// The folder in which the preference store benchmarks make their store's folder: the parent of
// the game's default data directory, so that the commits' fsyncs go to the disk the game really
// writes to; `--prefs-dir DIR` chooses another.
const std::filesystem::path& PreferencesBenchParent();

}  // namespace rotunda
