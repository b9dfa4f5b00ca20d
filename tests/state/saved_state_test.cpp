// The saved-state key table: what a first start reads, and the keys built from names.
#include "game/state/saved_state.h"

#include <gtest/gtest.h>

#include "engine/sqlite_preferences.h"
#include "support/memory_preferences.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda::saved {
namespace {

// What an empty store reads through the table, on the fake and on the real store alike.
void ExpectFirstStartDefaults(const Preferences& store) {
  struct TextCase {
    TextKey key;
    std::string_view expected;
  };
  // The common text starts at 1 where the rare, epic and secret ones start at 0. That difference
  // is expected, so making the four alike in the key table fails here.
  const TextCase texts[] = {
      {kPlayerName, "0Common"},
      {kPoolName, "Common"},
      {kCommonCards, "123456789101112131415"},
      {kRareCards, "0123456789101112131415"},
      {kEpicCards, "0123456789101112131415"},
      {kSecretCards, "012345678910111213141516171819"},
      {kTimer, ""},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.key.name);
    EXPECT_EQ(Read(store, c.key), c.expected);
  }
  struct IntCase {
    IntKey key;
    std::int32_t expected;
  };
  const IntCase ints[] = {
      {kCurrentTokens, 0}, {kIsClickable, 1},    {kUseVibrations, 1}, {kUseSounds, 1},
      {kUseMusic, 1},      {kAcceptedPolicy, 0}, {kFirstInstall, 0},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.key.name);
    EXPECT_EQ(Read(store, c.key), c.expected);
  }
  // This key is built at run time, so it has no default in the table; the plain GetInt must give 0
  // when nothing is stored.
  EXPECT_EQ(store.GetInt(CharacterUnlockedKey("Common", CharacterIdentity(0, "Common"))), 0);
  EXPECT_FALSE(store.HasKey(kPlayerGuid.name));
}

TEST(SavedStateTest, AFirstStartReadsTheDefaultsOfAnEmptyStore) {
  {
    // The inner block ends this trace before the disk half begins, so a failure there carries only
    // its own label.
    SCOPED_TRACE("memory store");
    ExpectFirstStartDefaults(MemoryPreferences());
  }
  SCOPED_TRACE("store on disk");
  // Locals are destroyed in reverse order, so the store goes before the log and the folder that
  // holds its file.
  TempFolder folder;
  RecordingLog log;
  const auto store = SqlitePreferences::Open(folder / "preferences.sqlite", log);
  // Stops the test here, since a store kept only in memory could pass the same checks without
  // using the disk.
  ASSERT_FALSE(store->inMemoryOnly());
  ExpectFirstStartDefaults(*store);
}

TEST(SavedStateTest, AStoredValueOfTheOtherKindReadsAsTheKeysDefault) {
  MemoryPreferences store;
  // The text "0" would convert to 0, so reading 1 below shows that the default was used and the
  // text was not parsed.
  store.SetString(kIsClickable.name, "0");
  store.SetInt(kPlayerName.name, 3);
  EXPECT_EQ(Read(store, kIsClickable), 1);
  EXPECT_EQ(Read(store, kPlayerName), "0Common");
}

TEST(SavedStateTest, BuiltKeysJoinTheNamesAsTheGameWritesThem) {
  struct Case {
    std::string built;
    std::string expected;
  };
  // The rarity appears twice in a character key: "Secret" and 12 give "Secret", " character", then
  // "12Secret". The legendary unlock and boss trophy keys are the given name unchanged.
  const Case cases[] = {
      {CharacterUnlockedKey("Common", CharacterIdentity(0, "Common")), "Common character0Common"},
      {CharacterUnlockedKey("Secret", CharacterIdentity(12, "Secret")), "Secret character12Secret"},
      {NotificationKey("7Common"), "7CommonNotification"},
      {LegendaryUnlockedKey("3"), "3"},
      {LegendaryVideosWatchedKey("3"), "3 Videos Watched"},
      {BossTrophyKey("Cyclops"), "Cyclops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.built, c.expected);
  }
}

}  // namespace
}  // namespace rotunda::saved
