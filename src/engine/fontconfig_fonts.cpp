#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <fstream>
#include <system_error>

#include "engine/font_files.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// What identifies a font file's contents well enough to trust a remembered match: its size and
// modification time.
std::string Stamp(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

// The memo is three lines: path, stamp, family. Anything else, or a file that changed, is no memo.
FontFile Remembered(const fs::path& memo) {
  std::ifstream in(memo);
  std::string path, stamp, family;
  if (!std::getline(in, path) || !std::getline(in, stamp) || !std::getline(in, family)) return {};
  if (family != kFontFamily || stamp.empty() || Stamp(path) != stamp) return {};
  return {path, family};
}

// Only an exact match is kept: a stand-in family is asked for again at every start, so that
// installing DejaVu later is seen. Written beside the memo and renamed, so it is whole or absent.
void Remember(const fs::path& memo, const FontFile& found) {
  const std::string stamp = Stamp(found.path);
  if (found.family != kFontFamily || stamp.empty() || found.path.find('\n') != std::string::npos)
    return;
  const fs::path partial = fs::path(memo) += ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << found.path << '\n' << stamp << '\n' << found.family << '\n';
    if (!out.flush()) return;
  }
  std::error_code error;
  fs::rename(partial, memo, error);
  if (error) fs::remove(partial, error);
}

FontFile AskFontconfig(bool bold) {
  FontFile found;
  if (!FcInit()) return found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFontFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
      found.path = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
      found.family = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

FontFile MatchFont(bool bold, const fs::path& memo) {
  if (!memo.empty())
    if (FontFile kept = Remembered(memo); !kept.path.empty()) return kept;
  FontFile found = AskFontconfig(bold);
  if (!memo.empty()) Remember(memo, found);
  return found;
}

}  // namespace rotunda
