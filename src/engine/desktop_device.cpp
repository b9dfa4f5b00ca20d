// Device and application facts on a Linux desktop.
#include "engine/desktop_device.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

#ifndef ROTUNDA_VERSION
#error "ROTUNDA_VERSION is set by src/engine/CMakeLists.txt (target_compile_definitions)"
#endif
#ifndef ROTUNDA_BUILD_ID
#error "ROTUNDA_BUILD_ID is set by src/engine/CMakeLists.txt (target_compile_definitions)"
#endif

namespace rotunda {

namespace fs = std::filesystem;

namespace {

// Holds the identifier as 32 lower-case hex digits and a newline, directly in the data folder.
constexpr std::string_view kDeviceIdFile = "device-id";
constexpr std::string_view kModelFile = "/sys/devices/virtual/dmi/id/product_name";
constexpr std::string_view kPowerSupplies = "/sys/class/power_supply";
// NewIdentifier adds eight digits a round, so this must stay a multiple of 8. Otherwise the text
// overshoots, IsIdentifier refuses it at the next start, and the identifier changes with every
// run.
constexpr std::size_t kIdentifierDigits = 32;

struct LanguageName {
  std::string_view code;  // ISO 639-1
  std::string_view name;
};

// Codes are in lower case because LanguageOfLocale lowers its input before comparing. Both "nb"
// and "no" give Norwegian.
constexpr LanguageName kLanguages[] = {
    {"ar", "Arabic"},     {"cs", "Czech"},    {"da", "Danish"},    {"de", "German"},
    {"el", "Greek"},      {"en", "English"},  {"es", "Spanish"},   {"fi", "Finnish"},
    {"fr", "French"},     {"he", "Hebrew"},   {"hi", "Hindi"},     {"hu", "Hungarian"},
    {"id", "Indonesian"}, {"it", "Italian"},  {"ja", "Japanese"},  {"ko", "Korean"},
    {"nb", "Norwegian"},  {"nl", "Dutch"},    {"no", "Norwegian"}, {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},   {"sv", "Swedish"},
    {"th", "Thai"},       {"tr", "Turkish"},  {"uk", "Ukrainian"}, {"vi", "Vietnamese"},
    {"zh", "Chinese"},
};

// LC_ALL overrides LANG, as in the C library.
std::string_view CurrentLocale() {
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as unset, so an empty LC_ALL still lets LANG decide. The
    // view points into the environment and is to be used at once, not kept.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string Trimmed(std::string text) {
  // Takes unsigned char because isspace is undefined for negative values, which bytes of UTF-8
  // text can be.
  const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  // base() of the reverse search is the place just past the last character that is not a space, so
  // text of nothing but spaces is erased whole.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), isSpace).base(), text.end());
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
  return text;
}

// A file that is missing or cannot be read gives "", the same as an empty first line; callers
// treat both as no value.
std::string FirstLine(const fs::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return Trimmed(line);
}

bool IsIdentifier(std::string_view text) {
  return text.size() == kIdentifierDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string NewIdentifier() {
  std::random_device source;
  std::string digits;
  while (digits.size() < kIdentifierDigits) {
    // Each draw gives 32 bits, used four at a time from the lowest: 0x1234abcd becomes "dcba4321".
    // Four draws fill the 32 digits.
    std::uint32_t bits = source();
    for (int i = 0; i < 8; ++i, bits >>= 4) digits += "0123456789abcdef"[bits & 0xf];
  }
  return digits;
}

// Writes `text` to `file` whole or not at all: into a temporary file that is synced before it
// takes the name, so a full disk or a crash leaves the old file or none, never an empty or half
// one. False when it could not.
bool WriteWhole(const fs::path& file, std::string_view text) {
  // The temporary file sits in the same folder, thus normally on the same file system, which
  // rename needs to replace the old file in one step.
  fs::path temporary = file;
  temporary += ".tmp";
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool written = true;
  // write may take fewer bytes than asked, so the loop goes on from what is done. A signal means
  // trying again; a count of 0 ends it as a failure rather than looping forever.
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = written && fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write; its own error counts as a failure too.
  written = close(fd) == 0 && written;
  std::error_code error;
  if (written) fs::rename(temporary, file, error);
  if (!written || error) {
    fs::remove(temporary, error);
    return false;
  }
  // The new name on disk too, or a power loss could bring back the old state.
  if (const int folder = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

// The kept identifier, or a new one written beside it whole. A data folder that cannot take it
// (read-only, full) still gets an identifier for this run, and the next run tries again.
std::string LoadOrMakeIdentifier(const fs::path& dataDir) {
  const fs::path file = dataDir / kDeviceIdFile;
  std::string identifier = FirstLine(file);
  // A missing, cut or edited file fails the check, and the new identifier then replaces it.
  if (IsIdentifier(identifier)) return identifier;
  identifier = NewIdentifier();
  std::error_code error;
  fs::create_directories(dataDir, error);
  WriteWhole(file, identifier + "\n");
  return identifier;
}

DateTime ToDateTime(const std::tm& time, int millisecond) {
  DateTime result;
  // std::tm counts years from 1900, and months and days of the year from 0: tm_year 126, tm_mon 0,
  // tm_yday 0 is 1 January 2026, day 1. The day of the week stays as it is, with Sunday 0.
  result.year = time.tm_year + 1900;
  result.month = time.tm_mon + 1;
  result.day = time.tm_mday;
  result.hour = time.tm_hour;
  result.minute = time.tm_min;
  result.second = std::min(time.tm_sec, 59);  // a leap second reads as :59
  result.millisecond = millisecond;
  result.dayOfYear = time.tm_yday + 1;
  result.dayOfWeek = time.tm_wday;
  return result;
}

// `convert` is localtime_r or gmtime_r, which fill the caller's own std::tm instead of a shared
// static one.
template <typename Convert>
DateTime Now(Convert convert) {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  // Rounds down, not towards zero, so the milliseconds stay within 0 to 999 even before 1970:
  // -0.25 s is second -1 and 750 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto millisecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
  const std::time_t time = static_cast<std::time_t>(seconds.count());
  std::tm parts{};
  convert(&time, &parts);
  return ToDateTime(parts, static_cast<int>(millisecond.count()));
}

// The full path of `program` in PATH, or "" when it is not there.
std::string FindOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry in PATH means the current folder: "/a::/b" tries /a, then ".", then /b.
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    std::error_code error;
    // The check for a regular file is needed because folders usually pass X_OK as well.
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

DesktopDevice::DesktopDevice(fs::path dataDir)
    : startedAt_(std::chrono::steady_clock::now()),
      model_(FirstLine(kModelFile)),
      uniqueIdentifier_(LoadOrMakeIdentifier(dataDir)) {
  if (model_.empty()) model_ = "PC";
}

// From here on every clock query is the start plus what `elapsed` returns, so it must be callable
// and whatever it captures must outlive this device.
void DesktopDevice::SimulateClock(std::int64_t startUtcSeconds, std::function<double()> elapsed) {
  simulatedStart_ = startUtcSeconds;
  simulatedElapsed_ = std::move(elapsed);
}

DateTime DesktopDevice::UtcOf(double epochSeconds) {
  // The floor keeps the fraction positive: 1.25 gives second 1 and 250 ms, -0.25 gives second -1
  // and 750 ms.
  const double whole = std::floor(epochSeconds);
  const std::time_t time = static_cast<std::time_t>(whole);
  std::tm parts{};
  gmtime_r(&time, &parts);
  return ToDateTime(parts, static_cast<int>((epochSeconds - whole) * 1000.0));
}

DateTime DesktopDevice::LocalNow() const {
  // Simulated local time is UTC, so a simulated run reads the same in every time zone.
  if (simulatedStart_) return UtcOf(static_cast<double>(*simulatedStart_) + simulatedElapsed_());
  return Now(localtime_r);
}

DateTime DesktopDevice::UtcNow() const {
  if (simulatedStart_) return UtcOf(static_cast<double>(*simulatedStart_) + simulatedElapsed_());
  return Now(gmtime_r);
}

double DesktopDevice::TimeSinceStartup() const {
  if (simulatedStart_) return simulatedElapsed_();
  // The steady clock does not jump when the system time is set.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
}

std::string DesktopDevice::Language() const { return LanguageOfLocale(CurrentLocale()); }

std::string DesktopDevice::Region() const { return RegionOfLocale(CurrentLocale()); }

std::string DesktopDevice::LanguageOfLocale(std::string_view locale) {
  // Cuts at the region, codeset or modifier, whichever comes first: "pt_BR.UTF-8" leaves "pt",
  // Portuguese. "C" has no cut, becomes "c" and ends as Unknown.
  std::string code(locale.substr(0, locale.find_first_of("_.@")));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const LanguageName& language : kLanguages) {
    if (language.code == code) return std::string(language.name);
  }
  return "Unknown";
}

std::string DesktopDevice::RegionOfLocale(std::string_view locale) {
  const std::size_t underscore = locale.find('_');
  // An underscore after the dot or @ belongs to the codeset or modifier, not to a region. Without
  // either mark the search gives npos, the largest value, so the comparison is false.
  if (underscore == std::string_view::npos || underscore > locale.find_first_of(".@")) return "";
  std::string_view region = locale.substr(underscore + 1);
  region = region.substr(0, region.find_first_of(".@"));
  const bool letters = std::all_of(region.begin(), region.end(),
                                   [](unsigned char c) { return std::isupper(c) != 0; });
  // "de_DE.UTF-8" gives "DE", while "es_419" gives "". all_of accepts an empty region, so the
  // length check is what turns it away.
  return letters && (region.size() == 2 || region.size() == 3) ? std::string(region) : "";
}

std::string DesktopDevice::OperatingSystem() const {
  utsname names{};
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release;
}

float DesktopDevice::BatteryLevel() const {
  std::error_code error;
  std::vector<fs::path> batteries;
  // With the error code, a missing folder gives an empty loop instead of an exception, and the
  // result is -1, no battery.
  for (const auto& entry : fs::directory_iterator(kPowerSupplies, error)) {
    if (entry.path().filename().string().starts_with("BAT")) batteries.push_back(entry.path());
  }
  std::sort(batteries.begin(), batteries.end());  // BAT0 before BAT1
  for (const fs::path& battery : batteries) {
    const std::string capacity = FirstLine(battery / "capacity");
    char* end = nullptr;
    const long percent = std::strtol(capacity.c_str(), &end, 10);
    // The first battery with a whole number wins: "57" gives 0.57. An empty or malformed capacity
    // moves on to the next one.
    if (!capacity.empty() && *end == '\0') return std::clamp(percent, 0L, 100L) / 100.0f;
  }
  return -1.0f;
}

std::string DesktopDevice::Version() const { return ROTUNDA_VERSION; }

std::string DesktopDevice::BuildIdentifier() const { return ROTUNDA_BUILD_ID; }

// A double fork: the middle process exits at once and is reaped here, the browser is adopted by
// init, so no zombie is left and no SIGCHLD handler is needed.
bool DesktopDevice::OpenUrl(const std::string& url) {
  // Looked up beforehand because a failed execvp happens in the grandchild, whose exit status
  // never reaches this process.
  if (FindOnPath("xdg-open").empty()) return false;
  // Built before fork: the child may only make async-signal-safe calls.
  std::string program = "xdg-open";
  std::string argument = url;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      setsid();  // closing the game does not take the browser with it
      execvp(arguments[0], arguments);
      // _exit skips the exit handlers and stdio buffers copied from the game, which must not run
      // or be flushed a second time.
      _exit(127);
    }
    // Only the middle process gets here; its status tells the game whether the second fork worked.
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // True means that the browser's process was forked, not that a page opened.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rotunda
