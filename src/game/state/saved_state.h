// The one table of the keys the game keeps in the preference store from one launch to the next,
// with their defaults on read, and the keys built from character and boss names.
// Sections: key types and reads, fixed int keys, fixed text keys, keys without a constant
// default, built keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/preferences.h"

namespace rotunda::saved {

// ---- Key types and reads ----------------------------------------------------------------------

struct IntKey {
  std::string_view name;
  std::int32_t defaultValue;  // read when the key is absent or holds a text
};

struct TextKey {
  std::string_view name;
  std::string_view defaultValue;  // read when the key is absent or holds an int
};

inline std::int32_t Read(const Preferences& preferences, IntKey key) {
  return preferences.GetInt(key.name, key.defaultValue);
}

inline std::string Read(const Preferences& preferences, TextKey key) {
  return preferences.GetString(key.name, key.defaultValue);
}

// ---- Fixed int keys ---------------------------------------------------------------------------

// The token balance; MainMenu.mainMenu.tokens is the working copy, this key its mirror.
inline constexpr IntKey kCurrentTokens{"CurrentTokens", 0};
// The highest token balance seen when the menu was prepared.
inline constexpr IntKey kBestScore{"BestScore", 0};
// Runs started on a day that follows a day with a run.
inline constexpr IntKey kDayNumbers{"DAY-NUMBERS", 0};
// The time service's date at the last daily-reward claim, its fields' digits joined.
inline constexpr IntKey kDate{"_date", 0};
// 0 while the gift countdown runs, otherwise 1.
inline constexpr IntKey kIsClickable{"IS-CLICKABLE", 1};
// The local date that "END-TIME" is counted from (the day its countdown started), as yyyymmdd;
// 0 when unknown. It lets a countdown end while the game was not running.
inline constexpr IntKey kEndTimeDate{"END-TIME-DATE", 0};
inline constexpr IntKey kUseVibrations{"useVibrations", 1};  // 1 = vibration on
inline constexpr IntKey kUseSounds{"useSounds", 1};          // 1 = sound effects on
inline constexpr IntKey kUseMusic{"useMusic", 1};            // 1 = music on
// 1 = no banner and no interstitial are loaded from the next launch on.
inline constexpr IntKey kAdsRemoved{"ADs Removed", 0};
// Launches since the last launch interstitial; deleted after one is shown.
inline constexpr IntKey kNumberOfGameOpen{"NumberOfGameOpen", 0};
inline constexpr IntKey kAcceptedPolicy{"ACCEPTED_POLICY", 0};  // 1 = privacy policy accepted
inline constexpr IntKey kFirstInstall{"FIRST_INSTALL", 0};      // 1 = tutorial shown or started

// ---- Fixed text keys --------------------------------------------------------------------------

inline constexpr TextKey kPoolName{"PoolName", "Common"};  // rarity pool of the chosen character
inline constexpr TextKey kPlayerName{"PlayerName", "0Common"};  // identity of the chosen character
// The numbers of each pool's characters that the card draw has not yet unlocked, joined in
// decimal with no separator. Common character 0 is never in its list.
inline constexpr TextKey kCommonCards{"common", "123456789101112131415"};
inline constexpr TextKey kRareCards{"rare", "0123456789101112131415"};
inline constexpr TextKey kEpicCards{"epic", "0123456789101112131415"};
inline constexpr TextKey kSecretCards{"secret", "012345678910111213141516171819"};
// The daily reward's claim state: "" never claimed (ready), "Standby" just claimed, otherwise
// the time service's time of day at the claim.
inline constexpr TextKey kTimer{"_timer", ""};
// The player's identity for analytics and attribution; read only when present, written once on
// the first start and saved at once.
inline constexpr TextKey kPlayerGuid{"PlayerGUID", ""};

// ---- Keys without a constant default ----------------------------------------------------------

// Runs started, ever (int). Default: the run controller's numOfGames (0 at start-up).
inline constexpr std::string_view kNumOfGames = "NUM-OF-GAMES";
// Day of the year, 1..366, of the last run started (int). Default: today's day of the year.
inline constexpr std::string_view kPastDay = "PAST-DAY";
// The end of the gift countdown as a time span in its standard text form (text). Default: now
// plus 6 hours. Deleted when the gift panel opens.
inline constexpr std::string_view kEndTime = "END-TIME";

// ---- Built keys (all ints, default 0) ---------------------------------------------------------

// A Common, Rare, Epic or Secret character's identity: its index in its pool, then the pool's
// name ("0Common", "12Secret").
inline std::string CharacterIdentity(int index, std::string_view pool) {
  return std::to_string(index) + std::string(pool);
}

// 1 = that character is unlocked: "Common character0Common".
inline std::string CharacterUnlockedKey(std::string_view pool, std::string_view identity) {
  return std::string(pool) + " character" + std::string(identity);
}

// 1 = the catalogue entry shows its "new" mark: "7CommonNotification".
inline std::string NotificationKey(std::string_view identity) {
  return std::string(identity) + "Notification";
}

// Non-zero = that legendary character is unlocked; the key is its name alone.
inline std::string LegendaryUnlockedKey(std::string_view name) { return std::string(name); }

// Rewarded videos watched towards that legendary character: "3 Videos Watched".
inline std::string LegendaryVideosWatchedKey(std::string_view name) {
  return std::string(name) + " Videos Watched";
}

// 1 = that boss's trophy is unlocked; the key is the boss's name alone.
inline std::string BossTrophyKey(std::string_view bossName) { return std::string(bossName); }

}  // namespace rotunda::saved
