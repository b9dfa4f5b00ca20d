// Where the text font's files are: fontconfig's answer on the desktop, the files bundled with the
// page in the browser.
#pragma once

#include <filesystem>
#include <string>

namespace rotunda {

inline constexpr const char* kFontFamily = "DejaVu Sans";

struct FontFile {
  std::string path;    // empty when nothing was found
  std::string family;  // what was matched; another family when DejaVu is missing
};

// The regular or bold face of kFontFamily, or the nearest the system has. With a `memo` file, an
// exact match is kept there and read back while the font file is unchanged (same size and time),
// which spares the next start fontconfig's set-up (several milliseconds before the first text).
FontFile MatchFont(bool bold, const std::filesystem::path& memo = {});

}  // namespace rotunda
