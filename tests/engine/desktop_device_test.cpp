// Desktop device facts: locale names, the kept identifier, the clocks' calendar fields, OpenUrl.
#include "engine/desktop_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  // Keeps the pointer, not a copy of the name, so the name has to outlive the scope; the string
  // literals passed here do.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since the text getenv points to may change or go
    // away once the variable is set again.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // No old value means the variable was not set at all, which is kept apart from one set to an
    // empty text: the first is removed again, the second comes back empty.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadText(const fs::path& file) {
  std::ifstream stream(file);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(DesktopDeviceTest, LanguageAndRegionComeFromTheLocaleName) {
  struct Case {
    std::string locale;
    std::string language;
    std::string region;
  };
  // Language and region are worked out separately: "sr_RS@latin" gives an unknown language yet
  // still the region RS. An underscore counts only before the encoding, so "en.UTF-8_US" has no
  // region.
  const Case cases[] = {
      {"en_US.UTF-8", "English", "US"},
      {"de_DE.UTF-8", "German", "DE"},
      {"pt_BR.utf8@euro", "Portuguese", "BR"},
      {"ja", "Japanese", ""},
      {"zh_CN", "Chinese", "CN"},
      {"C.UTF-8", "Unknown", ""},
      {"POSIX", "Unknown", ""},
      {"", "Unknown", ""},
      {"sr_RS@latin", "Unknown", "RS"},
      {"en.UTF-8_US", "English", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(DesktopDevice::LanguageOfLocale(c.locale), c.language);
    EXPECT_EQ(DesktopDevice::RegionOfLocale(c.locale), c.region);
  }
}

TEST(DesktopDeviceTest, LcAllOverridesLang) {
  TempFolder folder;
  // Built before the variables change, so the expectations hold only if each call reads the
  // environment anew.
  const DesktopDevice device(folder.path());
  ScopedEnvironment lang("LANG", "fr_FR.UTF-8");
  {
    // An empty LC_ALL counts as unset, so LANG decides.
    ScopedEnvironment all("LC_ALL", "");
    EXPECT_EQ(device.Language(), "French");
    EXPECT_EQ(device.Region(), "FR");
  }
  ScopedEnvironment all("LC_ALL", "it_IT.UTF-8");
  EXPECT_EQ(device.Language(), "Italian");
  EXPECT_EQ(device.Region(), "IT");
}

TEST(DesktopDeviceTest, TheUniqueIdentifierIsKeptPerDataFolderAndRemadeWhenUnreadable) {
  TempFolder folder;
  const fs::path dataDir = folder / "data";  // made by the device
  const std::string first = DesktopDevice(dataDir).UniqueIdentifier();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_EQ(DesktopDevice(dataDir).UniqueIdentifier(), first) << "stable across launches";
  EXPECT_NE(DesktopDevice(folder / "other").UniqueIdentifier(), first);

  // The temporary stream closes at the end of the statement, so the bad text is in the file before
  // the next device reads it.
  std::ofstream(dataDir / "device-id") << "not an identifier";
  const std::string remade = DesktopDevice(dataDir).UniqueIdentifier();
  EXPECT_TRUE(std::regex_match(remade, std::regex("[0-9a-f]{32}"))) << remade;
  EXPECT_EQ(DesktopDevice(dataDir).UniqueIdentifier(), remade);
}

TEST(DesktopDeviceTest, TheClocksGiveConsistentCalendarFields) {
  using namespace std::chrono;
  TempFolder folder;
  const DesktopDevice device(folder.path());
  // The fields are compared in whole seconds, so both bounds are floored too. With 10.7 before, a
  // reading at 10.9 becomes 10, which an unfloored bound would reject.
  const auto before = floor<seconds>(system_clock::now());
  const DateTime utc = device.UtcNow();
  const auto after = floor<seconds>(system_clock::now());

  const year_month_day date{year{utc.year}, month{static_cast<unsigned>(utc.month)},
                            day{static_cast<unsigned>(utc.day)}};
  ASSERT_TRUE(date.ok());
  const sys_days days{date};
  const auto read = days + hours{utc.hour} + minutes{utc.minute} + seconds{utc.second};
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
  // Days are counted from 1: February 1 is 31 days after January 1 and gives 32.
  EXPECT_EQ(utc.dayOfYear, (days - sys_days{date.year() / January / 1}).count() + 1);
  EXPECT_EQ(utc.dayOfWeek, static_cast<int>(weekday{days}.c_encoding()));
  EXPECT_GE(utc.millisecond, 0);
  EXPECT_LT(utc.millisecond, 1000);

  const DateTime local = device.LocalNow();
  const year_month_day localDate{year{local.year}, month{static_cast<unsigned>(local.month)},
                                 day{static_cast<unsigned>(local.day)}};
  ASSERT_TRUE(localDate.ok());
  EXPECT_EQ(local.dayOfWeek, static_cast<int>(weekday{sys_days{localDate}}.c_encoding()));

  const double start = device.TimeSinceStartup();
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_GE(device.TimeSinceStartup() - start, 0.019);
}

TEST(DesktopDeviceTest, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell) {
  TempFolder folder;
  const fs::path bin = folder / "bin";
  const fs::path record = folder / "opened.txt";
  fs::create_directories(bin);
  DesktopDevice device(folder / "data");
  {
    // The folder is still empty, and as the whole PATH it hides any xdg-open installed on the
    // machine.
    ScopedEnvironment path("PATH", bin.string());
    EXPECT_FALSE(device.OpenUrl("https://example.com")) << "no xdg-open on PATH";
  }
  // A stand-in xdg-open that records how many arguments it got and the first one.
  const fs::path fake = bin / "xdg-open";
  // The script writes under another name and then moves the file, so the record appears only when
  // complete and the wait below cannot end on half of it.
  std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" << record.string()
                      << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string()
                      << "'\necho noise\n";
  fs::permissions(fake, fs::perms::owner_all);
  // A shell would split this at the space and the ampersand and run the touch, leaving a file
  // behind as proof.
  const std::string url =
      "https://example.com/a b?x=1&y=$(touch " + (folder / "pwned").string() + ");z='q'";
  {
    // The fake's folder comes first to win over an installed xdg-open; the system folders are
    // there for the script's mv.
    ScopedEnvironment path("PATH", bin.string() + ":/usr/bin:/bin");
    ASSERT_TRUE(device.OpenUrl(url));
  }
  // The script may still be running when OpenUrl returns, so this waits for up to 200 times 10 ms,
  // 2 seconds.
  for (int i = 0; i < 200 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadText(record), "1\n" + url);
  EXPECT_FALSE(fs::exists(folder / "pwned"));
}

}  // namespace
}  // namespace rotunda
