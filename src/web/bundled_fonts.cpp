// The page bundles DejaVu Sans in its data package, at the same place in every build.
#include <filesystem>

#include "engine/font_files.h"

namespace rotunda {

FontFile MatchFont(bool bold, const std::filesystem::path&) {
  const char* path = bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  return {path, kFontFamily};
}

}  // namespace rotunda
