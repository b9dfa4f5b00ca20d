// Where the text font's files are: fontconfig's answer on the desktop, the files bundled with the
// page in the browser.
#pragma once

#include <string>

namespace rotunda {

inline constexpr const char* kFontFamily = "DejaVu Sans";

struct FontFile {
  std::string path;    // empty when nothing was found
  std::string family;  // what was matched; another family when DejaVu is missing
};

// The regular or bold face of kFontFamily, or the nearest the system has.
FontFile MatchFont(bool bold);

}  // namespace rotunda
