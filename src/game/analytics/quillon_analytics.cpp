/*
 * Turns game moments into JSON records and posts them one by one, each in its own coroutine. Awake
 * publishes the component as instance, settles the endpoint and the player's identity, and only
 * then sends the first record, because the static TriggerEvent works through instance and copies
 * playerGUID into the record. TriggerEvent fills in the device's facts, writes the body at once
 * and hands the text to the upload routine. An endpoint that is missing or refused leaves
 * endpoint_ empty, and the routine then stops after its log line. The helpers at the top build the
 * identity string's clock and random pieces.
 */
#include "game/analytics/quillon_analytics.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <utility>

#include "game/state/saved_state.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/service_settings.h"
#include "platform/web_requests.h"

namespace rotunda {

// Shared by the static methods: Awake sets it, and the destructor clears it only for the component
// it still points to.
QuillonAnalytics* QuillonAnalytics::instance = nullptr;
std::string QuillonAnalytics::playerGUID;

namespace {

using EventName = QuillonAnalytics::EventName;

// Indexed by the number of EventName, so the order must match the enum: entry 5 is "GameOver"
// because GameOver is 5. A new kind needs its name at the same position, or NameOf falls back to
// digits.
constexpr std::array<const char*, 14> kEventNames{
    "GameInstalled", "GameOpened", "ItemPurchased", "InterstitialAD",   "RewardedADCompleted",
    "GameOver",      "GameStart",  "LevelUp",       "LevelCompleted",   "PrivacyPolicyAccepted",
    "CustomEvent",   "GameRated",  "GiftClaimed",   "CharacterUnlocked"};

// The identity's clock counts from eight o'clock, not midnight, of 1 January 1970 (UTC).
constexpr double kEpochOffsetSeconds = 8 * 3600.0;
constexpr float kMicrosecondsPerSecond = 1000000.0f;
constexpr std::int32_t kRandomPieceBound = 1000000000;  // excluded

void Write(const Services& services, LogLevel level, std::string_view line) {
  if (services.log) services.log->Write(level, line);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // January and February count as the end of the year before, which puts the leap day last in its
  // year. 1970-01-01 is thus handled as a day of year 1969.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 first makes the division round down for negative years, so yearOfEra stays
  // within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = static_cast<int>(year - era * 400);
  // Months are numbered from March as 0, and (153 * m + 2) / 5 gives the days before month m:
  // April is 1, and 155 / 5 is March's 31 days.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and the last term moves day zero to 1970-01-01. That date
  // gives era 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// Times before eight o'clock on the first day come out negative: midnight gives -28800, which
// RoundedBits and UpperHex turn into "FFFF8F80".
double SecondsSinceEightOClockEpoch(const DateTime& utc) {
  const double days = static_cast<double>(DaysFromCivil(utc.year, utc.month, utc.day));
  return days * 86400.0 + utc.hour * 3600.0 + utc.minute * 60.0 + utc.second +
         utc.millisecond / 1000.0 - kEpochOffsetSeconds;
}

// Nearest integer, halves to the even neighbour (the default rounding mode), as the 32 bits of
// its two's complement: a negative value gives eight digits. Values past 32 bits wrap.
std::uint32_t RoundedBits(double value) {
  // Converting an infinity or a NaN to an integer is undefined in C++, so both become 0 here.
  if (!std::isfinite(value)) return 0;
  // The remainder keeps its sign and lies within 2^32 of zero, so the cast to 64 bits cannot
  // overflow; the cast to 32 bits then wraps. 2.5 gives 2, 3.5 gives 4, -1 gives FFFFFFFF and
  // 4294967297 gives 1.
  const double wrapped = std::fmod(std::nearbyint(value), 4294967296.0);
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped));
}

// Eight characters hold any 32-bit value, so to_chars cannot run out of room. There is no padding:
// 255 gives "FF" and 0 gives "0".
std::string UpperHex(std::uint32_t value) {
  std::array<char, 8> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
  std::string text(digits.data(), end);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A fresh generator seeded from the device's clocks, as a time-seeded generator would be.
std::int32_t TimeSeededDraw(const Device& device) {
  const DateTime utc = device.UtcNow();
  // The seed takes the raw bits of the start-up time, split into two 32-bit words below, so even
  // its smallest fractions change the seed.
  const std::uint64_t sinceStartup = std::bit_cast<std::uint64_t>(device.TimeSinceStartup());
  std::seed_seq seed{static_cast<std::uint32_t>(utc.year),
                     static_cast<std::uint32_t>(utc.dayOfYear),
                     static_cast<std::uint32_t>(utc.hour * 3600 + utc.minute * 60 + utc.second),
                     static_cast<std::uint32_t>(utc.millisecond),
                     static_cast<std::uint32_t>(sinceStartup),
                     static_cast<std::uint32_t>(sinceStartup >> 32)};
  std::mt19937 generator(seed);
  // The distribution includes both ends, hence the minus one: the draw lies in 0 to 999999999 and
  // is never negative, so its hexadecimal form has at most eight digits.
  return std::uniform_int_distribution<std::int32_t>(0, kRandomPieceBound - 1)(generator);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

struct Region {
  std::string_view code;
  std::string_view name;
};

// The regions most players come from; others are sent as their code.
constexpr std::array<Region, 48> kRegions{{
    {"AE", "United Arab Emirates"},
    {"AR", "Argentina"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"BE", "Belgium"},
    {"BR", "Brazil"},
    {"CA", "Canada"},
    {"CH", "Switzerland"},
    {"CL", "Chile"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"CZ", "Czechia"},
    {"DE", "Germany"},
    {"DK", "Denmark"},
    {"EG", "Egypt"},
    {"ES", "Spain"},
    {"FI", "Finland"},
    {"FR", "France"},
    {"GB", "United Kingdom"},
    {"GR", "Greece"},
    {"HK", "Hong Kong SAR"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IN", "India"},
    {"IT", "Italy"},
    {"JP", "Japan"},
    {"KR", "Korea"},
    {"MX", "Mexico"},
    {"MY", "Malaysia"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NZ", "New Zealand"},
    {"PH", "Philippines"},
    {"PL", "Poland"},
    {"PT", "Portugal"},
    {"RO", "Romania"},
    {"RU", "Russia"},
    {"SA", "Saudi Arabia"},
    {"SE", "Sweden"},
    {"SG", "Singapore"},
    {"TH", "Thailand"},
    {"TR", "Turkey"},
    {"TW", "Taiwan"},
    {"UA", "Ukraine"},
    {"US", "United States"},
    {"ZA", "South Africa"},
}};

}  // namespace

// ---- Text forms ------------------------------------------------------------------------------

std::string FloatText(float value) {
  // The shortest form of a 32-bit float fits easily in 32 characters, so the error code of
  // to_chars is not examined.
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

// The search ignores case, so "gb" finds the United Kingdom, but an unknown code is returned in
// the caller's own spelling, not the upper-case copy.
std::string RegionDisplayName(std::string_view regionCode) {
  std::string upper(regionCode);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Region& region : kRegions)
    if (region.code == upper) return std::string(region.name);
  return std::string(regionCode);
}

bool IsAllowedEndpoint(std::string_view url) {
  const std::string lower = Lower(url);
  // The prefix alone is 8 characters, so at least one more must follow.
  if (lower.starts_with("https://")) return lower.size() > 8;
  constexpr std::string_view kPlain = "http://";
  if (!lower.starts_with(kPlain)) return false;
  // The host is what follows any "user@" of the authority, up to the port or the path.
  std::string_view authority = std::string_view(lower).substr(kPlain.size());
  // The path, query and fragment are cut off before the search for '@', so an '@' in them cannot
  // shift where the host begins. For "a@localhost:8080/x" after the scheme, this leaves
  // "a@localhost:8080" and the host becomes "localhost".
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // A bracketed IPv6 host has colons of its own, so it ends at ']' and not at the first ':'.
    // Without a ']' find gives npos, npos + 1 is 0, and the empty host is refused.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string QuillonAnalytics::NameOf(EventName name) {
  // A negative number becomes a huge index and fails the range test like one past the end: -1
  // gives "-1" and 14 gives "14".
  const auto index = static_cast<std::size_t>(name);
  if (index < kEventNames.size()) return kEventNames[index];
  return std::to_string(static_cast<int>(name));
}

// ---- The record ------------------------------------------------------------------------------

void QuillonAnalytics::QuillonGenericEvent::UpdateValues(const Device& device) {
  EventNameString = NameOf(EventType);
  GameName = device.ProductName();
  // Copied at each update, so the identity must be in playerGUID before a record is triggered.
  DeviceID = playerGUID;
  GameVersion = device.Version() + "." + device.BuildIdentifier();
  BatteryLevel = FloatText(device.BatteryLevel());
  Country = RegionDisplayName(device.Region());
}

std::string QuillonAnalytics::QuillonGenericEvent::ToJson() const {
  // Starting from an explicit array makes a record without parameters carry [] instead of null.
  // The ordered type keeps the members in the order written here; the plain json type would sort
  // them by key.
  nlohmann::ordered_json params = nlohmann::ordered_json::array();
  for (const EventParams& p : eventParams) params.push_back({{"Key", p.Key}, {"Value", p.Value}});
  const nlohmann::ordered_json body{{"GameName", GameName},
                                    {"DeviceID", DeviceID},
                                    {"EventType", static_cast<int>(EventType)},
                                    {"EventNameString", EventNameString},
                                    {"GameVersion", GameVersion},
                                    {"BatteryLevel", BatteryLevel},
                                    {"Country", Country},
                                    {"eventParams", std::move(params)}};
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- The component ---------------------------------------------------------------------------

QuillonAnalytics::~QuillonAnalytics() {
  // If another component has since taken over in its own Awake, the identity and the pointer
  // belong to that one and stay.
  if (instance != this) return;
  instance = nullptr;
  playerGUID.clear();
}

void QuillonAnalytics::Awake() {
  // Must come before TriggerEvent at the end, which returns without sending while there is no
  // instance.
  instance = this;
  ResolveEndpoint();

  Preferences& preferences = *services().preferences;
  QuillonGenericEvent first;
  if (preferences.HasKey(saved::kPlayerGuid.name)) {
    playerGUID = saved::Read(preferences, saved::kPlayerGuid);
    first.EventType = EventName::GameOpened;
  } else {
    // GetUniqueID also sets playerGUID, which is why this branch does not assign it while the
    // other one does.
    preferences.SetString(saved::kPlayerGuid.name, GetUniqueID(*services().device, services().log));
    // Saved at once: the identity must survive a launch that ends before the first frame.
    preferences.Save();
    first.EventType = EventName::GameInstalled;
  }
  TriggerEvent(first);
}

// Each early return leaves endpoint_ empty, which is the off state. An unset address is logged as
// information, since running without upload is a valid setup; the other reasons are logged as
// errors.
void QuillonAnalytics::ResolveEndpoint() {
  const Services& s = services();
  std::optional<std::string> url;
  try {
    if (s.settings) url = s.settings->Text(kEndpointSetting);
  } catch (const SettingsError& e) {
    Write(s, LogLevel::Error, std::string("analytics upload off: ") + e.what());
    return;
  }
  if (!url || url->empty()) {
    Write(s, LogLevel::Info,
          "analytics upload off: set analytics.url (ROTUNDA_ANALYTICS_URL or --analytics-url) to "
          "the endpoint's URL, path /default/QuillonAnalytics");
    return;
  }
  if (!IsAllowedEndpoint(*url)) {
    Write(s, LogLevel::Error,
          "analytics upload off: analytics.url is \"" + *url +
              "\"; expected an https:// URL (plain http:// only to 127.0.0.1, localhost or "
              "[::1]), since the records carry the player's identity");
    return;
  }
  // The upload routine uses webRequests without a test of its own and relies on this one:
  // endpoint_ is set only after it has passed.
  if (!s.webRequests) {
    Write(s, LogLevel::Error, "analytics upload off: the program gives no web requests");
    return;
  }
  endpoint_ = std::move(url);
}

// The caller's record is refreshed in place, and its body is turned into text before the routine
// starts, so later changes to the record do not reach this upload.
void QuillonAnalytics::TriggerEvent(QuillonGenericEvent& eventClass) {
  if (!instance) return;
  eventClass.UpdateValues(*instance->services().device);
  instance->StartCoroutine(instance->SendMessageToServerlessAsync(eventClass.ToJson()));
}

// Eight values joined by seven dashes. The start-up clock goes in as microseconds in hexadecimal:
// 12.5 seconds is 12500000, written "BEBC20".
std::string QuillonAnalytics::GetUniqueID(const Device& device, Log* log) {
  const std::string id =
      device.Language() + "-" + device.Platform() + "-" + device.Model() + "-" +
      device.OperatingSystem() + "-" +
      UpperHex(RoundedBits(SecondsSinceEightOClockEpoch(device.UtcNow()))) + "-" +
      // The product is taken in single precision, as the engine's clock is.
      UpperHex(
          RoundedBits(static_cast<float>(device.TimeSinceStartup()) * kMicrosecondsPerSecond)) +
      "-" + UpperHex(static_cast<std::uint32_t>(TimeSeededDraw(device))) + "-" +
      device.UniqueIdentifier();
  if (log) log->Info("Generated Unique ID: " + id);
  playerGUID = id;
  return id;
}

// The trace line is written even while the upload is off, so the log shows every record made.
Routine QuillonAnalytics::SendMessageToServerlessAsync(std::string message) {
  // The message is taken by value because the routine can outlive the call that started it; its
  // frame then owns the text.
  const Services& s = services();
  Write(s, LogLevel::Info, "Request: " + message);
  if (!endpoint_) co_return;

  const std::shared_ptr<const WebReply> reply = s.webRequests->Post(
      *endpoint_, message, {{"Content-Type", "application/json"}, {"Accept", "application/json"}});
  // Counted when the POST starts, so eventsSent less the answered and failed counts gives the
  // uploads still waiting or dropped while they waited.
  ++eventsSent;
  // Named, not a temporary of the co_await: GCC 12 destroys such a temporary twice when the
  // routine is dropped while it waits (the scene going down with a request in flight).
  const WaitUntil replied{[reply] { return reply->done; }};
  co_await replied;

  // The HTTP status is not looked at: an error page is an answer too.
  if (reply->networkError) {
    ++eventsFailed;
    Write(s, LogLevel::Error, "Network error: " + reply->error);
  } else {
    ++eventsAnswered;
    Write(s, LogLevel::Info, "Got something back " + std::to_string(reply->body.size()));
  }
}

// ---- QuillonEvent ----------------------------------------------------------------------------

void QuillonEvent::Start() {
  // The two modes exclude each other: an OnStart record ignores calls to TriggerEvent and an
  // OnCall record ignores the start, so a scene that wires up both does not send it twice.
  if (QuillonEventTrigger == Trigger::OnStart) QuillonAnalytics::TriggerEvent(quillonEvent);
}

void QuillonEvent::TriggerEvent() {
  if (QuillonEventTrigger == Trigger::OnCall) QuillonAnalytics::TriggerEvent(quillonEvent);
}

}  // namespace rotunda
