// The replay file: what is written reads back exactly (frame times to the bit, clocks across the
// calendar's edges, replies of any bytes), and every damaged or cut-off copy either reads what
// it holds or fails with a ReplayError naming the file, never a crash.
#include "engine/replay_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

namespace rotunda {
namespace {

// Fills DateTime by position and checks nothing, so impossible dates pass through as given. The
// last two values are the day of the year and of the week, with Sunday as 0: 31 December 2024 is
// day 366, a Tuesday, 2.
DateTime Date(int y, int mo, int d, int h, int mi, int s, int ms, int doy, int dow) {
  return DateTime{y, mo, d, h, mi, s, ms, doy, dow};
}

// Sets only the kind and the time; the other fields keep their defaults, and the reader must
// return those defaults too.
ReplayAnswer Clock(ReplayAnswer::Kind kind, DateTime t) {
  ReplayAnswer a;
  a.kind = kind;
  a.time = t;
  return a;
}

ReplayHeader SampleHeader() {
  ReplayHeader h;
  h.version = "0.1.0";
  h.build = "abc123";
  // All 64 bits are set, so a seed that passes through a narrower or a floating-point type comes
  // back changed.
  h.seed = 0xffffffffffffffffull;
  h.dataDigests = {{"scene.json", "00ff"}, {"remote-settings.json", ""}};
  h.settings = {{"ads.appKey", ReplayHeader::kSecretSet}, {"ads.fillRate", "0.5"}};
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int literal.
  // The explicit length 3 keeps the zero byte inside the text, where a plain literal would end at
  // "a".
  h.store = {{"Tokens", true, -2147483647 - 1, ""}, {"Name", false, 0, std::string("a\0b", 3)}};
  h.remoteSettings = "{\"speed\": 3}";
  return h;
}

std::vector<ReplayFrame> SampleFrames() {
  std::vector<ReplayFrame> frames(6);
  // Frame 0 carries answers but is given no duration or input. The played frames start at 1.
  frames[0].answers.push_back(
      Clock(ReplayAnswer::Kind::LocalNow, Date(2024, 12, 31, 23, 59, 59, 999, 366, 2)));
  // One sixtieth of a second is about 16.67 ms, so a format that rounds to milliseconds would lose
  // it.
  frames[1].seconds = 1.0f / 60.0f;  // not a whole number of milliseconds
  frames[1].pointerDown = true;
  frames[1].pointer = {-3.25f, 1279.9f};
  frames[1].answers.push_back(
      Clock(ReplayAnswer::Kind::LocalNow, Date(2025, 1, 1, 0, 0, 0, 5, 1, 3)));
  frames[2].seconds = 0.017f;  // a window's frame of whole milliseconds
  frames[2].pointerMoved = true;
  frames[2].pointer = {700.0f, 0.0f};
  frames[2].pause = true;
  // Fields no calendar has are kept as they came.
  frames[2].answers.push_back(
      Clock(ReplayAnswer::Kind::UtcNow, Date(1969, 2, 30, 25, 0, 0, 0, 0, 9)));
  ReplayAnswer web;
  web.kind = ReplayAnswer::Kind::Web;
  web.index = 7;
  web.code = 500;
  // The length of 7 counts the zero byte, 0xff and the five characters of " body". The space also
  // ends the hex escape, which would otherwise take in the b.
  web.text2 = std::string("\0\xff body", 7);
  frames[3].seconds = 0.1f;
  frames[3].pause = false;
  frames[3].answers.push_back(web);
  ReplayAnswer ad;
  ad.kind = ReplayAnswer::Kind::AdEvent;
  ad.sub = 20;
  ad.code = 50;
  ad.text = "EarnCoins";
  ad.text2 = "Tokens";
  ReplayAnswer since;
  since.kind = ReplayAnswer::Kind::SinceStartup;
  // Near 12 a float's steps are about a millionth, so this value survives only if it is stored as
  // a double.
  since.real = 12.000000001;
  frames[4].seconds = 0.1f;
  ReplayAnswer bought;
  bought.kind = ReplayAnswer::Kind::Purchase;
  bought.text = "org.rotunda.tokens3000";
  // Three kinds of answer in one frame check that their order is kept.
  frames[4].answers = {ad, since, bought};
  frames[5].seconds = 0.001f;
  frames[5].pointerDown = true;  // down where it already is
  frames[5].pointer = {700.0f, 0.0f};
  return frames;
}

// Returns what the writer reported when it was opened, so callers expect an empty string. The
// error is declared before the writer, which was given its address, and so outlives it.
std::string WriteSample(const std::filesystem::path& file, bool finish = true) {
  std::string error;
  ReplayWriter writer({file}, SampleHeader(), &error);
  for (const ReplayFrame& f : SampleFrames()) writer.AddFrame(f);
  if (finish) writer.Finish();
  return error;
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before a
// caller reads the file back.
void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ReplayFile, ReadsBackWhatWasWrittenExactly) {
  TempFolder folder;
  ASSERT_EQ(WriteSample(folder / "a.replay"), "");
  const Replay r = ReadReplay(folder / "a.replay");
  EXPECT_TRUE(r.complete);
  const ReplayHeader want = SampleHeader();
  EXPECT_EQ(r.header.version, want.version);
  EXPECT_EQ(r.header.build, want.build);
  EXPECT_EQ(r.header.seed, want.seed);
  EXPECT_EQ(r.header.dataDigests, want.dataDigests);
  EXPECT_EQ(r.header.settings, want.settings);
  ASSERT_EQ(r.header.store.size(), 2u);
  EXPECT_EQ(r.header.store[0].number, want.store[0].number);
  EXPECT_EQ(r.header.store[1].text, want.store[1].text);
  EXPECT_EQ(r.header.remoteSettings, want.remoteSettings);

  const std::vector<ReplayFrame> frames = SampleFrames();
  ASSERT_EQ(r.frames.size(), frames.size());
  // Starts at 1 because frame 0 has no duration or pointer to compare; its answers are checked in
  // the second loop.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const ReplayFrame& got = r.frames[i];
    // Comparing bits is stricter than comparing values: 0.0 and -0.0 are equal as floats but
    // differ here.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got.seconds),
              std::bit_cast<std::uint32_t>(frames[i].seconds));
    EXPECT_EQ(got.pointerDown, frames[i].pointerDown);
    EXPECT_EQ(got.pointerMoved, frames[i].pointerMoved);
    // A position matters only in a frame where the pointer is down or has moved; in the others the
    // reader may return anything.
    if (got.pointerDown || got.pointerMoved) {
      EXPECT_EQ(got.pointer.x, frames[i].pointer.x);
      EXPECT_EQ(got.pointer.y, frames[i].pointer.y);
    }
    EXPECT_EQ(got.pause, frames[i].pause);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    // Has to be an assertion that stops the test, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(r.frames[i].answers.size(), frames[i].answers.size());
    for (std::size_t k = 0; k < frames[i].answers.size(); ++k) {
      const ReplayAnswer& got = r.frames[i].answers[k];
      const ReplayAnswer& want = frames[i].answers[k];
      EXPECT_EQ(got.kind, want.kind);
      const DateTime& a = got.time;
      const DateTime& b = want.time;
      EXPECT_EQ(std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond,
                         a.dayOfYear, a.dayOfWeek),
                std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond,
                         b.dayOfYear, b.dayOfWeek));
      EXPECT_EQ(got.index, want.index);
      EXPECT_EQ(got.code, want.code);
      EXPECT_EQ(got.sub, want.sub);
      EXPECT_EQ(got.text, want.text);
      EXPECT_EQ(got.text2, want.text2);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got.real), std::bit_cast<std::uint64_t>(want.real));
    }
  }
}

TEST(ReplayFile, ASessionCutShortPlaysTheFramesItHolds) {
  TempFolder folder;
  {
    std::string error;
    ReplayWriter writer({folder / "a.replay"}, SampleHeader(), &error);
    // With 300 frames to a chunk, 700 frames make two whole chunks and leave 100 waiting in the
    // writer. The copy is taken while the writer is still open, so it holds 600 frames; less frame
    // 0, that is 599 played.
    for (int i = 0; i < 700; ++i) {
      ReplayFrame f;
      f.seconds = 0.016f;
      writer.AddFrame(f);
    }
    // Copied before the end, as a killed process leaves it: every whole chunk is there.
    std::filesystem::copy_file(folder / "a.replay", folder / "cut.replay");
  }
  const Replay r = ReadReplay(folder / "cut.replay");
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.playedFrames(), 599);  // two chunks of 300 frames, frame 0 included
}

TEST(ReplayFile, EveryCutAndEveryFlippedByteReadsOrFailsNamingTheFile) {
  TempFolder folder;
  ASSERT_EQ(WriteSample(folder / "a.replay"), "");
  const std::string good = Bytes(folder / "a.replay");
  const auto file = folder / "bad.replay";
  // Either outcome passes: a replay with no more frames than were written, or a ReplayError that
  // names the file. An exception of another type leaves the lambda and fails the test.
  auto readsOrFailsCleanly = [&](const std::string& bytes) {
    Put(file, bytes);
    try {
      const Replay r = ReadReplay(file);
      EXPECT_LE(r.frames.size(), SampleFrames().size());
    } catch (const ReplayError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
  };
  // Begins with the empty file and stops one byte short of the whole one, which would be
  // undamaged.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    readsOrFailsCleanly(good.substr(0, n));
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE("flipped byte " + std::to_string(i));
    std::string bytes = good;
    // Exclusive or with a nonzero value changes every byte, whatever it held: 0x61 becomes 0x20
    // and 0x00 becomes 0x41.
    bytes[i] = static_cast<char>(bytes[i] ^ 0x41);
    readsOrFailsCleanly(bytes);
  }
}

TEST(ReplayFile, AFileDigestIsItsSha256InLowerCaseHex) {
  TempFolder folder;
  std::ofstream(folder / "abc", std::ios::binary) << "abc";
  EXPECT_EQ(FileDigest(folder / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A missing file gives an empty digest and no exception, unlike ReadReplay, which throws.
  EXPECT_EQ(FileDigest(folder / "missing"), "");
}

TEST(ReplayFile, BadFilesSayWhatIsWrong) {
  TempFolder folder;
  ASSERT_EQ(WriteSample(folder / "a.replay"), "");
  const std::string good = Bytes(folder / "a.replay");
  std::string flipped = good;
  flipped[good.size() - 2] ^= 0x10;  // inside the last chunk
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // The first chunk starts at byte 17 and opens with 8 bytes of its own. The cut at 17 + 8 + 4 =
  // 29 leaves 4 bytes of its contents, and the huge chunk replaces those opening 8 bytes with a
  // size of 0xffffffff.
  const Case cases[] = {
      {"empty", "", "is not a replay file"},
      {"other", "PNG\r\n", "is not a replay file"},
      {"header cut", good.substr(0, 17 + 8 + 4), "cut short"},
      {"damaged", flipped, "damaged"},
      {"trailing bytes", good + "x", "after its end"},
      // A chunk that claims 4 GB is refused before anything is allocated for it.
      {"huge chunk", good.substr(0, 17) + std::string("\xff\xff\xff\xff\0\0\0\0", 8), "claims"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = folder / (std::string(c.name) + ".replay");
    Put(file, c.bytes);
    try {
      ReadReplay(file);
      // Reached only when a bad file was accepted. It records a failure and does not throw, so the
      // handler below cannot swallow it.
      ADD_FAILURE() << "read a bad file";
    } catch (const ReplayError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A file that cannot be opened is reported with the same exception type as a damaged one, so
  // callers need a single handler.
  EXPECT_THROW(ReadReplay(folder / "missing.replay"), ReplayError);
}

}  // namespace
}  // namespace rotunda
