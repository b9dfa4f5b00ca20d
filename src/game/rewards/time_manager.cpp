/*
 * Fetches the date and time of day from a web service and keeps the last answer that passed every
 * check. Awake registers the one shared instance and settles the URL, which getTime needs, and
 * Start then launches getTime. That routine waits for the reply, has FindReplyProblem judge its
 * text, and only then replaces the stored date and time. After a failed fetch the older values
 * stay in place, so lastFetchSucceeded is what tells a fresh answer from a kept one.
 * getCurrentDateNow turns the stored date into a number that can be compared.
 */
#include "game/rewards/time_manager.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/service_settings.h"
#include "platform/time_span.h"
#include "platform/web_requests.h"

namespace rotunda {

TimeManager* TimeManager::sharedInstance = nullptr;

namespace {

constexpr const char* kExpectedForm = "expected \"yyyy-MM-dd/HH:mm:ss\"";

// The pieces are views into the caller's text, so that text must outlive them and stay unchanged.
// There is at least one piece: a text without the separator comes back whole, an empty text gives
// one empty piece, and "a//b" split at '/' gives "a", "" and "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// An empty text is refused, so a true result means there is at least one digit to read.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Expects text that AllDigits has accepted; the from_chars result is not looked at, and text it
// cannot read yields 0.
int Number(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// A PHP service may end its text with a line break: blanks around the text are dropped.
std::string_view Trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
  // for bytes above 0x7f.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  return text;
}

// A reply's piece as the log shows it: quoted, cut short (an error page can be long), and every
// byte outside printable ASCII as \xNN, so no reply can move the terminal or forge a log line.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  for (const char c : text.substr(0, kLongest)) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping the backslash too keeps a literal \x0a in the reply distinct from an escaped line
    // break.
    if (byte == '"' || byte == '\\') {
      shown += '\\';
      shown += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      shown += "\\x";
      // High four bits first, then the low four: a line break, byte 0x0a, becomes \x0a.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown + (text.size() > kLongest ? "...\"" : "\"");
}

// Fixed widths, year first: only then does the joined number order the days as the calendar does.
std::optional<std::string> FindDateProblem(std::string_view date) {
  const std::vector<std::string_view> fields = Split(date, '-');
  const bool shaped = fields.size() == 3 && fields[0].size() == 4 && fields[1].size() == 2 &&
                      fields[2].size() == 2 && AllDigits(fields[0]) && AllDigits(fields[1]) &&
                      AllDigits(fields[2]);
  if (!shaped) return "the date " + Shown(date) + " is not yyyy-MM-dd";
  const int month = Number(fields[1]);
  const int day = Number(fields[2]);
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return "the date " + Shown(date) + " has no such month or day";
  return std::nullopt;
}

std::optional<std::string> FindTimeOfDayProblem(std::string_view time) {
  const ParsedTimeSpan span = TimeSpan::Parse(time);
  if (!span) return "the time of day " + span.error;
  // A span can parse and still be negative or a day or longer; a time of day must lie from zero up
  // to, but not including, 24 hours.
  if (*span < TimeSpan() || *span >= TimeSpan(1, 0, 0, 0))
    return "the time of day " + Shown(time) + " is not within one day";
  return std::nullopt;
}

}  // namespace

// Only the registered instance clears the pointer, so destroying a switched-off copy leaves the
// real one reachable.
TimeManager::~TimeManager() {
  if (sharedInstance == this) sharedInstance = nullptr;
}

void TimeManager::Awake() {
  if (sharedInstance && sharedInstance != this) {
    // There is only one scene and nothing is destroyed in play: the copy's object goes dark.
    if (Log* log = services().log)
      log->Warning("TimeManager on \"" + gameObject()->name() +
                   "\": another TimeManager is the one instance; this object is switched off "
                   "(keep one TimeManager in the scene)");
    gameObject()->SetActive(false);
    return;
  }
  sharedInstance = this;
  // A URL already present on the component wins over the setting. A setting that cannot be read is
  // logged and leaves the URL empty, which getTime then reports as a failed fetch.
  if (_url.empty() && services().settings) {
    try {
      _url = services().settings->Text(kUrlSetting).value_or("");
    } catch (const SettingsError& e) {
      if (Log* log = services().log) log->Error(std::string("time service off: ") + e.what());
    }
  }
}

void TimeManager::Start() { StartCoroutine(getTime()); }

Routine TimeManager::getTime() {
  const Services& s = services();
  if (_url.empty() || !s.webRequests) {
    lastFetchSucceeded = false;
    lastFetchProblem = _url.empty()
                           ? "no time service: set time.url (ROTUNDA_TIME_URL or --time-url) to "
                             "the service's URL, path /time.php"
                           : "no time service: the program gives no web requests";
    if (s.log) s.log->Error(lastFetchProblem);
    co_return;
  }

  const std::shared_ptr<const WebReply> reply = s.webRequests->Get(_url);
  // Named, not a temporary of the co_await: GCC 12 destroys such a temporary twice when the
  // routine is dropped while it waits.
  const WaitUntil answered{[reply] { return reply->done; }};
  co_await answered;

  // The raw body is stored even when the fetch failed, unlike the date and time below.
  _timeData = reply->body;
  std::optional<std::string> problem;
  // The order matters: the body is checked for its form only once the request got through with a
  // 2xx status, so an error page is reported as such and not as a malformed date.
  if (reply->networkError) {
    problem = "no answer: " + reply->error;
  } else if (reply->status < 200 || reply->status > 299) {
    problem = "an error page (HTTP status " + std::to_string(reply->status) + ")";
  } else {
    problem = FindReplyProblem(_timeData);
  }
  lastFetchSucceeded = !problem;
  if (problem) {
    lastFetchProblem = "time service " + _url + ": " + *problem + "; " + kExpectedForm +
                       "; the last good time is kept";
    if (s.log) s.log->Warning(lastFetchProblem);
    co_return;
  }
  lastFetchProblem.clear();
  // FindReplyProblem has already made sure of two pieces, so both indexes exist; anything after a
  // second '/' is ignored. The pieces point into _timeData and are copied into strings that
  // outlast the next fetch.
  const std::vector<std::string_view> parts = Split(Trimmed(_timeData), '/');
  _currentDate = std::string(parts[0]);
  _currentTime = std::string(parts[1]);
  if (s.log) s.log->Info("Time service: " + _currentDate + "/" + _currentTime);
}

// Joins the date's fields into one number: "2024-03-09" becomes "20240309" and then 20240309, so a
// later day is a larger number. An empty date gives 0.
int TimeManager::getCurrentDateNow() const {
  const std::vector<std::string_view> fields = Split(_currentDate, '-');
  std::string digits;
  for (std::size_t i = 0; i < fields.size() && i < 3; ++i) digits += fields[i];
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Anything but a complete number that fits 32 bits counts as no date.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

// Returns the first problem found, or nothing for a usable reply. The blanks are trimmed here just
// as in getTime, so the pieces checked are the ones stored.
std::optional<std::string> TimeManager::FindReplyProblem(std::string_view reply) {
  const std::string_view text = Trimmed(reply);
  if (text.empty()) return "an empty reply";
  const std::vector<std::string_view> parts = Split(text, '/');
  if (parts.size() < 2) return "no \"/\" in " + Shown(text);
  if (auto problem = FindDateProblem(parts[0])) return problem;
  return FindTimeOfDayProblem(parts[1]);
}

}  // namespace rotunda
