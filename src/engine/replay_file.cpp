/*
 * Writes a session to a replay file and reads it back whole. After kMagic come chunks, each a
 * length and a CRC-32 followed by a piece of one zlib stream that runs through them all. Inflated,
 * it is a header, a record for each frame, the loading first, and an end record. Times and
 * positions are stored as changes, so ReplayWriter and ReadReplay must carry the same clocks and
 * last frame forward in the same order, and each writing function must match its reading partner
 * field for field. Regular flushes keep an unfinished file readable up to its last whole chunk.
 */
#include "engine/replay_file.h"

#include <fcntl.h>
#include <sha2.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace rotunda {
namespace {

// Stands uncompressed at the start of the file; the first chunk begins right after its 17 bytes.
constexpr std::string_view kMagic = "ROTUNDA REPLAY 1\n";
// Five seconds at 60 frames a second: what a crash may lose. Each flush costs some 15 bytes, so
// flushing every second would make a tenth of a replay.
constexpr std::int64_t kFramesPerChunk = 300;
// Far above any real session (a ten-minute one inflates to well under a megabyte), low enough
// that a hostile file cannot make us hold much.
constexpr std::size_t kMaxChunk = 16u << 20;
constexpr std::size_t kMaxInflated = 64u << 20;
// Compared with the size on disk before anything is read into memory.
constexpr std::uintmax_t kMaxFile = 64u << 20;
// What a replay may hold once read: twenty hours at 60 frames a second, and a million answers
// (a ten-minute session meets a few thousand). A small file of zeros could otherwise claim
// gigabytes of frames.
constexpr std::size_t kMaxFrames = 20 * 3600 * 60;
// Counted over the whole file, not for one frame.
constexpr std::size_t kMaxAnswers = 1'000'000;

// The first byte of a frame record. A frame with no input, no answers and the same frame time as
// the one before is a single zero byte. The bit 0x40 has no meaning, and the reader refuses it.
enum Flags : std::uint8_t {
  kTime = 1,
  kDown = 2,
  kMoved = 4,
  kPause = 8,
  kAnswers = 16,
  kMore = 32,  // a second byte of the flags below follows
  kEnd = 0x80,
};
// Written only when at least one of these is set, so the reader refuses a zero here, and the three
// high bits as well.
enum MoreFlags : std::uint8_t {
  kUp = 1,
  kUpBeforeDown = 2,
  kHeld = 4,
  kWheel = 8,
  kDownPosition = 16,
};

// --- Encoding -----------------------------------------------------------------------------------

void PutVarint(std::string& out, std::uint64_t v) {
  // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
  // 0x02.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}
void PutSigned(std::string& out, std::int64_t v) { PutVarint(out, ZigZag(v)); }
void PutText(std::string& out, std::string_view text) {
  PutVarint(out, text.size());
  out.append(text);
}
// Eight bytes, lowest first, whatever the machine's own byte order.
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  y -= m <= 2;
  // Rounds down for negative years too; plain division would round towards zero and put them in
  // the wrong 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March: 0 for 1 March, 31 for 1 April, 306 for 1 January.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970. For
  // the latter date, 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on an era's final day
  // alone: for doe 146096 it keeps the result at 399, where it would otherwise be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the civil year that DaysFromCivil took them from.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Leaves out dayOfYear and dayOfWeek; FromMilliseconds works them out again from the date.
std::int64_t Milliseconds(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86'400'000 + t.hour * 3'600'000LL +
         t.minute * 60'000LL + t.second * 1000LL + t.millisecond;
}
DateTime FromMilliseconds(std::int64_t ms) {
  DateTime t;
  // Rounds down, so that the rest of the day is not negative: -1 ms gives day -1 and a rest of
  // 86,399,999, which is 23:59:59.999 on 31 December 1969.
  std::int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
  std::int64_t rest = ms - days * 86'400'000;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3'600'000);
  rest %= 3'600'000;
  t.minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  t.second = static_cast<int>(rest / 1000);
  t.millisecond = static_cast<int>(rest % 1000);
  t.dayOfYear = static_cast<int>(days - DaysFromCivil(t.year, 1, 1) + 1);
  // Sunday is 0, so day 0 gives 4. The remainder of a negative day is at least -6, and adding 11
  // keeps it positive: day -1 gives 3, a Wednesday.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}
bool SameTime(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond &&
         a.dayOfYear == b.dayOfYear && a.dayOfWeek == b.dayOfWeek;
}

// A frame time: a window's are whole milliseconds and code in a byte; any other float keeps its
// bits.
void PutSeconds(std::string& out, float seconds) {
  const double millis = std::round(static_cast<double>(seconds) * 1000.0);
  // Accepts the short form only if the reader's own calculation gives back the same float. The
  // lowest bit of the code tells the forms apart: 0.016 s is stored as 32, an even number. A NaN
  // fails the comparisons and goes out as bits.
  if (millis >= 0 && millis <= 1000 && static_cast<float>(millis / 1000.0) == seconds) {
    PutVarint(out, static_cast<std::uint64_t>(millis) << 1);
  } else {
    // Widened before the shift, since 32 bits and the marker need 33.
    PutVarint(out, (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(seconds)) << 1) | 1);
  }
}

void PutPosition(std::string& out, Vec2 now, Vec2 before) {
  // Subtracts the floats' bit patterns as integers, which is exact and gives small numbers for
  // nearby positions of the same sign: from 100.0 to 101.0 is 131072, three bytes once coded. The
  // 64-bit type holds the difference of any two patterns.
  PutSigned(out, static_cast<std::int64_t>(std::bit_cast<std::int32_t>(now.x)) -
                     std::bit_cast<std::int32_t>(before.x));
  PutSigned(out, static_cast<std::int64_t>(std::bit_cast<std::int32_t>(now.y)) -
                     std::bit_cast<std::int32_t>(before.y));
}

using ClockState = ReplayClocks;

// Writes the kind and then just the fields that this kind uses; GetAnswer reads them in the same
// order. The clocks carry over from one frame to the next.
void PutAnswer(std::string& out, const ReplayAnswer& a, ClockState& clocks) {
  out.push_back(static_cast<char>(a.kind));
  switch (a.kind) {
    case ReplayAnswer::Kind::LocalNow:
    case ReplayAnswer::Kind::UtcNow: {
      // Each clock has its own last reading, as the two can lie hours apart and a shared one would
      // make every change between them large.
      std::int64_t& last = a.kind == ReplayAnswer::Kind::LocalNow ? clocks.local : clocks.utc;
      // Fields out of their ranges would overflow the count; the full form keeps them.
      const DateTime& t = a.time;
      const bool calendar = t.year > -10'000 && t.year < 10'000 && t.month >= 1 && t.month <= 12 &&
                            t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
                            t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
                            t.millisecond >= 0 && t.millisecond < 1000;
      const std::int64_t ms = calendar ? Milliseconds(a.time) : 0;
      // The round trip catches what the ranges let through, such as 31 February, which would come
      // back as a day in March, or a weekday that does not fit the date.
      if (calendar && SameTime(FromMilliseconds(ms), a.time)) {
        // An even code is a change since the last reading: 16 ms later is stored as 64, in one
        // byte.
        PutVarint(out, ZigZag(ms - last) << 1);
        last = ms;
      } else {  // fields that no calendar date has: kept as they are
        // The odd code 1 announces nine separate fields. The last reading stays as it was, and the
        // reader leaves its own alone too.
        PutVarint(out, 1);
        for (int v : {a.time.year, a.time.month, a.time.day, a.time.hour, a.time.minute,
                      a.time.second, a.time.millisecond, a.time.dayOfYear, a.time.dayOfWeek})
          PutSigned(out, v);
      }
      break;
    }
    case ReplayAnswer::Kind::SinceStartup:
      // Stored as its exact bits, so a playback gets the very same double.
      PutU64(out, std::bit_cast<std::uint64_t>(a.real));
      break;
    case ReplayAnswer::Kind::Web:
      PutVarint(out, a.index);
      out.push_back(a.flag ? 1 : 0);
      PutSigned(out, a.code);
      PutText(out, a.text);
      PutText(out, a.text2);
      break;
    case ReplayAnswer::Kind::AdEvent:
      out.push_back(static_cast<char>(a.sub));
      out.push_back(a.flag ? 1 : 0);
      PutSigned(out, a.code);
      PutText(out, a.text);
      PutText(out, a.text2);
      PutVarint(out, a.index);
      break;
    case ReplayAnswer::Kind::AdQuery:
      out.push_back(static_cast<char>(a.sub));
      out.push_back(a.flag ? 1 : 0);
      break;
    case ReplayAnswer::Kind::OpenUrl:
      out.push_back(a.flag ? 1 : 0);
      break;
    case ReplayAnswer::Kind::Purchase:
      PutText(out, a.text);
      break;
  }
}

// Each list is preceded by its count. DecodeHeader reads the fields in this same order, with no
// names or tags to find them by, so a change here needs the same change there.
std::string EncodeHeader(const ReplayHeader& h) {
  std::string out;
  PutText(out, h.version);
  PutText(out, h.build);
  PutVarint(out, h.seed);
  PutVarint(out, h.dataDigests.size());
  for (const auto& [name, digest] : h.dataDigests) {
    PutText(out, name);
    PutText(out, digest);
  }
  PutVarint(out, h.settings.size());
  for (const auto& [key, value] : h.settings) {
    PutText(out, key);
    PutText(out, value);
  }
  PutVarint(out, h.store.size());
  for (const StoredPreference& p : h.store) {
    PutText(out, p.key);
    out.push_back(p.isInt ? 1 : 0);
    if (p.isInt) {
      PutSigned(out, p.number);
    } else {
      PutText(out, p.text);
    }
  }
  // This byte keeps absent settings apart from settings that are present but empty.
  out.push_back(h.remoteSettings ? 1 : 0);
  if (h.remoteSettings) PutText(out, *h.remoteSettings);
  PutVarint(out, h.device.size());
  for (const std::string& fact : h.device) PutText(out, fact);
  return out;
}

// --- Decoding -----------------------------------------------------------------------------------

// The inflated bytes ran out inside a record.
struct CutShort {};

// Reads the inflated bytes from front to back. It throws CutShort when they run out and
// ReplayError when they are there but wrong; ReadReplay takes the first, among the frames, for a
// session cut short and the second for damage. It holds a view, so the string must outlive it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - pos_; }
  std::uint8_t Byte() {
    if (atEnd()) throw CutShort{};
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  bool Bool() {
    const std::uint8_t b = Byte();
    if (b > 1) throw ReplayError("a yes/no byte holds " + std::to_string(b));
    return b == 1;
  }
  std::uint64_t Varint() {
    std::uint64_t v = 0;
    // At most ten bytes, at shifts 0 to 63; a tenth byte that still asks for more is an error.
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = Byte();
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    throw ReplayError("a number runs past 64 bits");
  }
  std::int64_t Signed() { return UnZigZag(Varint()); }
  std::int32_t Int32() {
    const std::int64_t v = Signed();
    if (v < INT32_MIN || v > INT32_MAX) throw ReplayError("a number is out of range");
    return static_cast<std::int32_t>(v);
  }
  std::string Text() {
    const std::uint64_t n = Varint();
    // Checked before the string is made, so a huge claimed length allocates nothing.
    if (n > left()) throw CutShort{};
    std::string s(bytes_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return v;
  }
  // A count of items that take at least a byte each: more than the bytes left is a lie.
  std::size_t Count() {
    const std::uint64_t n = Varint();
    if (n > left()) throw CutShort{};
    return static_cast<std::size_t>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

ReplayHeader DecodeHeader(Cursor& in) {
  ReplayHeader h;
  h.version = in.Text();
  h.build = in.Text();
  h.seed = in.Varint();
  for (std::size_t n = in.Count(); n > 0; --n) {
    std::string name = in.Text();
    // The name is read in a statement of its own because C++ leaves the order of evaluating
    // arguments open; two reads in one call could swap name and digest.
    h.dataDigests.emplace_back(std::move(name), in.Text());
  }
  for (std::size_t n = in.Count(); n > 0; --n) {
    std::string key = in.Text();
    h.settings.emplace_back(std::move(key), in.Text());
  }
  for (std::size_t n = in.Count(); n > 0; --n) {
    StoredPreference p;
    p.key = in.Text();
    p.isInt = in.Bool();
    if (p.isInt) {
      p.number = in.Int32();
    } else {
      p.text = in.Text();
    }
    h.store.push_back(std::move(p));
  }
  if (in.Bool()) h.remoteSettings = in.Text();
  for (std::size_t n = in.Count(); n > 0; --n) h.device.push_back(in.Text());
  return h;
}

// Undoes PutSeconds: 33 is odd and means bit pattern 16, while 32 is even and means 16 ms.
float GetSeconds(Cursor& in) {
  const std::uint64_t code = in.Varint();
  float seconds;
  if (code & 1) {
    if ((code >> 1) > UINT32_MAX) throw ReplayError("a frame time is out of range");
    seconds = std::bit_cast<float>(static_cast<std::uint32_t>(code >> 1));
  } else {
    if ((code >> 1) > 1000) throw ReplayError("a frame time is out of range");
    seconds = static_cast<float>(static_cast<double>(code >> 1) / 1000.0);
  }
  // Applies to both forms: a frame time is finite and from 0 to 1 second. ReadReplay further
  // refuses 0 for the frames after the loading.
  if (!std::isfinite(seconds) || seconds < 0.0f || seconds > 1.0f)
    throw ReplayError("a frame time is out of range");
  return seconds;
}

float GetCoordinate(Cursor& in, float before) {
  const std::int64_t delta = in.Signed();
  // Two 32-bit patterns differ by less than 2^32, so this refuses no genuine change, and it keeps
  // the addition below from overflowing.
  if (delta < -(std::int64_t{1} << 33) || delta > (std::int64_t{1} << 33))
    throw ReplayError("a pointer position is out of range");
  const std::int64_t bits = std::bit_cast<std::int32_t>(before) + delta;
  if (bits < INT32_MIN || bits > INT32_MAX) throw ReplayError("a pointer position is out of range");
  const float v = std::bit_cast<float>(static_cast<std::int32_t>(bits));
  if (!std::isfinite(v)) throw ReplayError("a pointer position is not a number");
  return v;
}

ReplayAnswer GetAnswer(Cursor& in, ClockState& clocks) {
  ReplayAnswer a;
  const std::uint8_t kind = in.Byte();
  // Checked before the cast, so the switch below meets no value outside the eight kinds.
  if (kind < 1 || kind > 8) throw ReplayError("an answer of unknown kind " + std::to_string(kind));
  a.kind = static_cast<ReplayAnswer::Kind>(kind);
  switch (a.kind) {
    case ReplayAnswer::Kind::LocalNow:
    case ReplayAnswer::Kind::UtcNow: {
      std::int64_t& last = a.kind == ReplayAnswer::Kind::LocalNow ? clocks.local : clocks.utc;
      const std::uint64_t code = in.Varint();
      if (code & 1) {
        int* fields[] = {&a.time.year,        &a.time.month,     &a.time.day,
                         &a.time.hour,        &a.time.minute,    &a.time.second,
                         &a.time.millisecond, &a.time.dayOfYear, &a.time.dayOfWeek};
        for (int* f : fields) *f = in.Int32();
      } else {
        const std::int64_t delta = UnZigZag(code >> 1);
        // Within ±10,000 years of 1970 either way: plenty, and no overflow below.
        constexpr std::int64_t kLimit = 10'000LL * 366 * 86'400'000;
        // The change is tested by itself first, so that adding it to the last reading cannot
        // overflow; the sum is then held to the limit, which bounds the next addition as well.
        if (delta < -2 * kLimit || delta > 2 * kLimit || last + delta < -kLimit ||
            last + delta > kLimit)
          throw ReplayError("a clock reading is out of range");
        last += delta;
        a.time = FromMilliseconds(last);
      }
      break;
    }
    case ReplayAnswer::Kind::SinceStartup:
      a.real = std::bit_cast<double>(in.U64());
      break;
    case ReplayAnswer::Kind::Web:
      a.index = in.Varint();
      a.flag = in.Bool();
      a.code = in.Int32();
      a.text = in.Text();
      a.text2 = in.Text();
      break;
    case ReplayAnswer::Kind::AdEvent:
      a.sub = in.Byte();
      a.flag = in.Bool();
      a.code = in.Int32();
      a.text = in.Text();
      a.text2 = in.Text();
      a.index = in.Varint();
      break;
    case ReplayAnswer::Kind::AdQuery:
      a.sub = in.Byte();
      a.flag = in.Bool();
      break;
    case ReplayAnswer::Kind::OpenUrl:
      a.flag = in.Bool();
      break;
    case ReplayAnswer::Kind::Purchase:
      a.text = in.Text();
      break;
  }
  return a;
}

// Put together byte by byte, so neither the machine's byte order nor the alignment of the pointer
// matters.
std::uint32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// --- Writing ------------------------------------------------------------------------------------

struct ReplayWriter::Sink {
  // Owns one open file and closes it when destroyed; -1 means that none is open.
  std::filesystem::path file;
  int fd = -1;
  ~Sink() {
    if (fd >= 0) ::close(fd);
  }
  // One write() a chunk, straight to the kernel: a killed process keeps every whole chunk.
  bool Write(std::string_view bytes) {
    // write() may take just a part or be interrupted by a signal, so it goes on with what is left.
    // Any other failure gives up, possibly with part of the chunk written.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
};

struct ReplayWriter::Stream {
  z_stream z{};
  // Set when deflateInit succeeds; deflateEnd must not run on a stream that was never set up.
  bool open = false;
  ~Stream() {
    if (open) deflateEnd(&z);
  }
};

// Every file gets the same bytes. One that cannot be opened or written is left out and the rest
// carry on; with none left, frames are still accepted but go nowhere.
ReplayWriter::ReplayWriter(const std::vector<std::filesystem::path>& files,
                           const ReplayHeader& header, std::string* error)
    : stream_(std::make_unique<Stream>()) {
  for (const auto& file : files) {
    auto sink = std::make_unique<Sink>();
    sink->file = file;
    sink->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (sink->fd < 0 || !sink->Write(kMagic)) {
      // Keeps the first failure; later ones do not replace it.
      if (error && error->empty())
        *error = "cannot write the replay " + file.string() + ": " + std::strerror(errno);
      continue;
    }
    sinks_.push_back(std::move(sink));
  }
  stream_->open = deflateInit(&stream_->z, Z_BEST_COMPRESSION) == Z_OK;
  pending_ = EncodeHeader(header);
  // The header gets a chunk of its own at once, ahead of any frame.
  Flush(false);
}

// Adds the end record if the caller has not already called Finish.
ReplayWriter::~ReplayWriter() { Finish(); }

void ReplayWriter::AddFrame(const ReplayFrame& frame) {
  if (finished_) return;
  // The first call is the loading. Its input and frame time are not written, and last_ keeps its
  // starting values, as it does in the reader.
  if (frames_ == 0) {  // the loading: answers only
    pending_.push_back(frame.answers.empty() ? 0 : static_cast<char>(kAnswers));
  } else {
    std::uint8_t flags = 0;
    // Compares bits rather than values, so that every change is seen and an unchanged NaN counts
    // as unchanged.
    if (std::bit_cast<std::uint32_t>(frame.seconds) != std::bit_cast<std::uint32_t>(last_.seconds))
      flags |= kTime;
    if (frame.pointerDown) flags |= kDown;
    if (frame.pointerMoved) flags |= kMoved;
    if (frame.pause) flags |= kPause;
    if (!frame.answers.empty()) flags |= kAnswers;
    std::uint8_t more = 0;
    if (frame.pointerUp) more |= kUp;
    if (frame.upBeforeDown) more |= kUpBeforeDown;
    if (frame.held) more |= kHeld;
    if (frame.wheel != 0.0f) more |= kWheel;
    // Compares both coordinates at once, which needs Vec2 to be exactly eight bytes.
    if (std::bit_cast<std::uint64_t>(frame.downPosition) !=
        std::bit_cast<std::uint64_t>(last_.downPosition))
      more |= kDownPosition;
    if (more) flags |= kMore;
    pending_.push_back(static_cast<char>(flags));
    if (more) pending_.push_back(static_cast<char>(more));
    // From here the order is fixed by the reader: time, pointer, press position, wheel, pause,
    // then the answers.
    if (flags & kTime) PutSeconds(pending_, frame.seconds);
    if (flags & (kDown | kMoved)) PutPosition(pending_, frame.pointer, last_.pointer);
    if (more & kDownPosition) PutPosition(pending_, frame.downPosition, last_.downPosition);
    if (more & kWheel) PutVarint(pending_, std::bit_cast<std::uint32_t>(frame.wheel));
    if (flags & kPause) pending_.push_back(*frame.pause ? 1 : 0);
    last_.seconds = frame.seconds;
    // Moves on only when the pointer was written. The reader knows no other positions, and a
    // difference taken from one it never saw would shift all later ones.
    if (flags & (kDown | kMoved)) last_.pointer = frame.pointer;
    last_.downPosition = frame.downPosition;
  }
  if (!frame.answers.empty()) {
    PutVarint(pending_, frame.answers.size());
    for (const ReplayAnswer& a : frame.answers) PutAnswer(pending_, a, clocks_);
  }
  ++frames_;
  // The loading counts too, so the first of these flushes comes after it and 299 played frames.
  if (frames_ % kFramesPerChunk == 0) Flush(false);
}

void ReplayWriter::Finish() {
  if (finished_) return;
  // Set first, so a second call, or the destructor after an explicit call, adds nothing.
  finished_ = true;
  pending_.push_back(static_cast<char>(kEnd));
  // Counts the played frames without the loading; the reader compares it with what it found.
  PutVarint(pending_, static_cast<std::uint64_t>(frames_ > 0 ? frames_ - 1 : 0));
  Flush(true);
  sinks_.clear();
}

void ReplayWriter::Flush(bool last) {
  // With nowhere to write, the bytes are dropped so that they do not pile up for the rest of the
  // session.
  if (!stream_->open || sinks_.empty()) {
    pending_.clear();
    return;
  }
  z_stream& z = stream_->z;
  std::string out;
  std::array<unsigned char, 16384> buffer;
  z.next_in = reinterpret_cast<Bytef*>(pending_.data());
  z.avail_in = static_cast<uInt>(pending_.size());
  int status;
  do {
    z.next_out = buffer.data();
    z.avail_out = buffer.size();
    // Z_SYNC_FLUSH pushes out everything given so far but keeps the compression history, so a
    // chunk can be inflated after the ones before it, not by itself. Z_FINISH ends the stream. A
    // full buffer may mean that more is waiting, hence the loop.
    status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
  } while (z.avail_out == 0 || (last && status == Z_OK));
  pending_.clear();
  if (out.empty()) return;
  std::string chunk;
  const std::uint32_t length = static_cast<std::uint32_t>(out.size());
  // Taken over the compressed bytes, so the reader can detect damage before it inflates them.
  const std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), length));
  for (std::uint32_t v : {length, crc})
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>(v >> (8 * i)));
  chunk += out;
  // A file that fails is closed and dropped here, while the others go on. The chunk is put
  // together first so that head and data leave in one write.
  std::erase_if(sinks_, [&](const auto& sink) { return !sink->Write(chunk); });
}

// --- Reading ------------------------------------------------------------------------------------

Replay ReadReplay(const std::filesystem::path& file) {
  const std::string name = file.string();
  // Returns the error for the caller to throw, with the file's name in front of each message.
  auto fail = [&](const std::string& what) { return ReplayError("replay " + name + ": " + what); };
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw fail("cannot be read: " + ec.message());
  if (size > kMaxFile)
    throw fail("is " + std::to_string(size) + " bytes, more than a replay holds");
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    throw fail("cannot be read");
  if (bytes.compare(0, kMagic.size(), kMagic) != 0) throw fail("is not a replay file");

  // Inflate chunk by chunk; a chunk cut off at the end of the file is a session cut short.
  std::string inflated;
  bool cutShort = false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw fail("cannot start inflating");
  // Frees zlib's state on every way out, including the throws below.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  bool streamEnded = false;
  std::size_t pos = kMagic.size();
  while (pos < bytes.size() && !streamEnded) {
    if (bytes.size() - pos < 8) {
      cutShort = true;
      break;
    }
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    const std::uint32_t length = LittleEndian32(head);
    const std::uint32_t crc = LittleEndian32(head + 4);
    if (length == 0 || length > kMaxChunk)
      throw fail("is damaged: a chunk at byte " + std::to_string(pos) + " claims " +
                 std::to_string(length) + " bytes");
    // At least eight bytes are known to be left here, so the subtraction cannot wrap around;
    // adding to the length instead could, on a narrow size type.
    if (bytes.size() - pos - 8 < length) {
      cutShort = true;
      break;
    }
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data() + pos + 8);
    if (crc32(0, data, length) != crc)
      throw fail("is damaged: the chunk at byte " + std::to_string(pos) + " fails its CRC");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = length;
    std::array<unsigned char, 65536> buffer;
    // The same inflate state goes through all chunks, as the writer's stream does. The size is
    // tested after each buffer, so the limit is passed by at most 64 KiB before it throws.
    while (z.avail_in > 0) {
      z.next_out = buffer.data();
      z.avail_out = buffer.size();
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        throw fail("is damaged: " + std::string(z.msg ? z.msg : "bad compressed data"));
      inflated.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
      if (inflated.size() > kMaxInflated) throw fail("inflates to more than a replay holds");
      if (status == Z_STREAM_END) {
        streamEnded = true;
        break;
      }
      if (status == Z_BUF_ERROR) break;
    }
    pos += 8 + length;
  }
  if (streamEnded && pos != bytes.size()) throw fail("has bytes after its end");

  Replay replay;
  replay.file = file;
  Cursor cursor(inflated);
  try {
    replay.header = DecodeHeader(cursor);
  } catch (const CutShort&) {
    throw fail("is cut short inside its header");
  } catch (const ReplayError& e) {
    throw fail(std::string("is damaged in its header: ") + e.what());
  }
  // Both begin at their default values, as the writer's do, so the first changes are added to the
  // same base.
  ClockState clocks;
  ReplayFrame last;
  std::size_t answers = 0;
  try {
    while (!cursor.atEnd()) {
      const std::uint8_t flags = cursor.Byte();
      if (flags & kEnd) {
        if (flags != kEnd) throw ReplayError("an end record with other flags");
        const std::uint64_t count = cursor.Varint();
        if (count != static_cast<std::uint64_t>(replay.playedFrames()))
          throw ReplayError("the end record counts " + std::to_string(count) + " frames, not " +
                            std::to_string(replay.playedFrames()));
        if (!cursor.atEnd()) throw ReplayError("records after the end record");
        replay.complete = true;
        break;
      }
      if (flags & 0x40) throw ReplayError("a frame record with unknown flags");
      // The list includes the loading, so this allows kMaxFrames played frames besides it.
      if (replay.frames.size() > kMaxFrames)
        throw ReplayError("more than " + std::to_string(kMaxFrames) + " frames");
      ReplayFrame frame;
      const bool loading = replay.frames.empty();
      if (loading && (flags & ~kAnswers)) throw ReplayError("the loading record holds input");
      // Starts from the frame before; the fields that the flags announce then replace these
      // values.
      frame.seconds = last.seconds;
      frame.pointer = last.pointer;
      frame.downPosition = last.downPosition;
      const std::uint8_t more = (flags & kMore) ? cursor.Byte() : 0;
      if ((flags & kMore) && (more == 0 || (more & 0xe0)))
        throw ReplayError("a frame record with unknown input flags");
      if (flags & kTime) frame.seconds = GetSeconds(cursor);
      frame.pointerDown = flags & kDown;
      frame.pointerMoved = flags & kMoved;
      frame.pointerUp = more & kUp;
      frame.upBeforeDown = more & kUpBeforeDown;
      frame.held = more & kHeld;
      if (flags & (kDown | kMoved)) {
        frame.pointer.x = GetCoordinate(cursor, last.pointer.x);
        frame.pointer.y = GetCoordinate(cursor, last.pointer.y);
      }
      if (more & kDownPosition) {
        frame.downPosition.x = GetCoordinate(cursor, last.downPosition.x);
        frame.downPosition.y = GetCoordinate(cursor, last.downPosition.y);
      }
      // Unlike the positions, a wheel turn is not carried over: a record without one leaves the
      // frame at its default.
      if (more & kWheel) {
        const std::uint64_t bits = cursor.Varint();
        if (bits > UINT32_MAX) throw ReplayError("a wheel turn is out of range");
        frame.wheel = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(frame.wheel)) throw ReplayError("a wheel turn is not a number");
      }
      if (flags & kPause) frame.pause = cursor.Bool();
      if (flags & kAnswers) {
        const std::size_t n = cursor.Count();
        // The count is no more than the bytes left, so the sum cannot overflow before it is
        // tested.
        answers += n;
        if (answers > kMaxAnswers)
          throw ReplayError("more than " + std::to_string(kMaxAnswers) + " outside answers");
        for (std::size_t k = 0; k < n; ++k) frame.answers.push_back(GetAnswer(cursor, clocks));
      }
      if (!loading && frame.seconds <= 0.0f) throw ReplayError("a frame without a frame time");
      last.seconds = frame.seconds;
      last.pointer = frame.pointer;
      last.downPosition = frame.downPosition;
      // Only a record read to its end gets this far; one that breaks off halfway is dropped and
      // the frames before it are kept.
      replay.frames.push_back(std::move(frame));
    }
  } catch (const CutShort&) {
    cutShort = true;
  } catch (const ReplayError& e) {
    throw fail("is damaged after frame " + std::to_string(replay.playedFrames()) + ": " + e.what());
  }
  // Chunks that simply stop are a session cut short, returned with complete left unset. A zlib
  // stream that was properly ended should hold an end record, so its absence is damage.
  if (!replay.complete && !cutShort && streamEnded) throw fail("ends without its end record");
  if (replay.frames.empty()) throw fail("is cut short before its first frame");
  return replay;
}

std::string FileDigest(const std::filesystem::path& file) {
  char hex[SHA256_DIGEST_STRING_LENGTH];
  // The digest comes as hexadecimal text, or as an empty string when the file cannot be read.
  return SHA256File(file.c_str(), hex) ? std::string(hex) : std::string();
}

}  // namespace rotunda
