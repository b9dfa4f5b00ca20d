// A consistent copy of a preference store file, its write-ahead log included, through SQLite's
// online backup: what a copy of the file alone would miss while the WAL holds commits.
#pragma once

#include <filesystem>
#include <string>

namespace rotunda {

// Copies the store at `from` (opened read-only) to `to`, replacing what is there. "" when done,
// else SQLite's reason.
std::string CopyPreferenceStore(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace rotunda
