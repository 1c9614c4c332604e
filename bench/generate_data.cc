/*
 * Writes position logs and event lists for timing runs, both ordinary ones and ones with a huge
 * line or CR line ends. GenerateData draws from one seeded random stream, first for the epochs
 * line by line, then for the events, which it places by the epochs and outages it has remembered.
 * The number and order of the draws therefore decide the bytes of both files. The other writers
 * draw nothing, and two of them rework a file that must already exist.
 */
#include "generate_data.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// The calendar that the tests write their generated stamps with.
#include "test_calendar.h"

namespace epochsieve::bench {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // The state moves by an odd constant and wraps at 2^64, so it takes every 64-bit value once
    // before it repeats.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// The stamp of a count of milliseconds since 1970-01-01.
int FormatStamp(char* out, std::size_t size, std::int64_t ms) {
  // The seconds have to be rounded down, not toward zero, for the milliseconds left over to stay
  // within 0 to 999 before 1970 too: -1 ms is second -1 and .999.
  const std::int64_t seconds = calendar::FloorDiv(ms, 1000);
  const calendar::DateTime t = calendar::CivilFromSeconds(seconds);
  return std::snprintf(out, size, "%04d/%02d/%02d %02d:%02d:%02d.%03d", static_cast<int>(t.year),
                       t.month, t.day, t.hour, t.minute, t.second,
                       static_cast<int>(ms - seconds * 1000));
}

// The moment's whole seconds with `fraction` written after them.
int FormatOddFractionStamp(char* out, std::size_t size, std::int64_t ms, const char* fraction) {
  // The milliseconds are dropped and no point is added, so moments in the same second get the same
  // text.
  const calendar::DateTime t = calendar::CivilFromSeconds(calendar::FloorDiv(ms, 1000));
  return std::snprintf(out, size, "%04d/%02d/%02d %02d:%02d:%02d%s", static_cast<int>(t.year),
                       t.month, t.day, t.hour, t.minute, t.second, fraction);
}

// The stamp of a moment as the style writes it.
int FormatIn(char* out, std::size_t size, std::int64_t ms, const char* fraction) {
  return fraction != nullptr ? FormatOddFractionStamp(out, size, ms, fraction)
                             : FormatStamp(out, size, ms);
}

// The second of the moment, written five seconds later with a zone suffix
// of -05:00, which names it again.
int FormatZoneSuffixStamp(char* out, std::size_t size, std::int64_t ms) {
  const calendar::DateTime t = calendar::CivilFromSeconds(calendar::FloorDiv(ms, 1000) + 5);
  return std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d-05:00", static_cast<int>(t.year),
                       t.month, t.day, t.hour, t.minute, t.second);
}

// The result of fclose is lost here, so a writer has to flush and test its stream before it
// returns true. A failed fopen leaves the pointer null, and unique_ptr then does not call this.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::int64_t kStartMs = 1616919330000;  // 2021/03/28 08:15:30.000
constexpr std::int64_t kEpochMs = 100;

}  // namespace

bool GenerateData(const std::string& pos_path, const std::string& stamps_path, DataSize size,
                  std::uint64_t seed, bool is_pos_written, DataStyle style) {
  Random random(seed);
  // Opening the real path with "wb" would empty a file that is to be kept, so the header goes to
  // /dev/null instead.
  File pos(std::fopen(is_pos_written ? pos_path.c_str() : "/dev/null", "wb"));
  if (!pos) return false;
  std::vector<char> buffer(1 << 20);
  std::setvbuf(pos.get(), buffer.data(), _IOFBF, buffer.size());
  std::fputs(
      "% program   : survey logger 2.4\n"
      "% inp file  : rover.obs\n"
      "% pos mode  : kinematic\n"
      "% elev mask : 15.0 deg\n"
      "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,"
      "ns=# of satellites)\n"
      "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
      "sde(m)   sdu(m)  sdne(m)  sdeu(m)  sdun(m) age(s)  ratio\n",
      pos.get());

  // Epoch times, with an outage of 0.5 s to 30 s every 20,000 epochs or so.
  std::vector<std::int64_t> outages;
  std::int64_t ms = kStartMs;
  double latitude = 35.681236, longitude = 139.767125, height = 40.5;
  char stamp[96];
  std::vector<std::int64_t> epochs;
  epochs.reserve(static_cast<std::size_t>(size.pos_lines));
  for (std::uint64_t line = 0; line < size.pos_lines; ++line) {
    if (random.Below(20000) == 0) {
      // 5 to 299 steps of 100 ms, so 500 to 29,900 ms on top of the usual step.
      const std::int64_t gap = static_cast<std::int64_t>(5 + random.Below(295)) * kEpochMs;
      // Here ms is the epoch that the outage swallows. With a gap of 500 the moment is ms + 300:
      // 400 ms after the last epoch and 200 ms before the next, out of reach of both.
      outages.push_back(ms + gap / 2 + 50);
      ms += gap;
    }
    epochs.push_back(ms);
    // Each step is between -1e-6 and +1e-6 degrees with a mean of zero, so the track wanders
    // without a steady drift.
    latitude += static_cast<double>(random.Below(2001)) * 1e-9 - 1e-6;
    longitude += static_cast<double>(random.Below(2001)) * 1e-9 - 1e-6;
    height += static_cast<double>(random.Below(2001)) * 1e-5 - 0.01;
    const int quality = random.Below(10) == 0 ? 2 : 1;
    const std::uint64_t spread = random.Below(100);
    ms += kEpochMs;
    // Skipped only after the line's draws and its time step: leaving out a draw would shift the
    // random stream and give other events than those of the written log.
    if (!is_pos_written) continue;
    FormatIn(stamp, sizeof stamp, ms - kEpochMs, style.epoch_fraction);
    std::fprintf(
        pos.get(),
        "%s %14.9f %14.9f %10.4f %3d %3d %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %6.2f %6.1f\n", stamp,
        latitude, longitude, height, quality, quality == 1 ? 12 : 8,
        0.002 + static_cast<double>(spread) * 1e-5, 0.0018, 0.0052, 0.0003, -0.0011, 0.0007, 0.0,
        quality == 1 ? 7.3 : 1.8);
  }
  // The error flag of a stream stays set, so this one test also covers the writes above whose
  // results are not looked at.
  if (std::fflush(pos.get()) != 0 || std::ferror(pos.get())) return false;
  if (stamps_path.empty()) return true;

  File stamps(std::fopen(stamps_path.c_str(), "wb"));
  if (!stamps) return false;
  // Events spread evenly over the log; one in twenty falls in an outage or
  // before the log starts and so has no epoch within 0.1 s.
  std::vector<std::int64_t> events;
  events.reserve(static_cast<std::size_t>(size.stamps));
  for (std::uint64_t i = 0; i < size.stamps; ++i) {
    std::int64_t event;
    if (random.Below(20) == 0) {
      // Either 10 to 60 minutes before the log starts or at the remembered moment of an outage.
      // Several events can pick the same outage and so be equal.
      event = outages.empty() || random.Below(2) == 0
                  ? kStartMs - 3600000 + static_cast<std::int64_t>(random.Below(3000000))
                  : outages[random.Below(outages.size())];
    } else {
      // With 1,000,000 epochs and 100,000 stamps, event i takes one of epochs 10 * i to 10 * i +
      // 10. The last event can reach 1,000,000, one past the end, hence the min below. With more
      // stamps than epochs the draw is 0 and neighbours share an epoch. There must be at least one
      // epoch if stamps are asked for.
      const std::size_t epoch = static_cast<std::size_t>(
          (i * epochs.size()) / size.stamps + random.Below(epochs.size() / size.stamps + 1));
      // -60 to +60 ms around the epoch.
      event = epochs[std::min(epoch, epochs.size() - 1)] - 60 +
              static_cast<std::int64_t>(random.Below(121));
    }
    events.push_back(event);
  }
  // The random offsets and the events outside the epochs leave the list out of time order.
  std::sort(events.begin(), events.end());
  for (std::int64_t event : events) {
    if (style.is_zone_suffix) {
      FormatZoneSuffixStamp(stamp, sizeof stamp, event);
    } else {
      FormatIn(stamp, sizeof stamp, event, style.event_fraction);
    }
    std::fprintf(stamps.get(), "%s\n", stamp);
  }
  return std::fflush(stamps.get()) == 0 && !std::ferror(stamps.get());
}

namespace {

// Writes `count` copies of `c` in blocks.
bool WriteRun(std::FILE* file, char c, std::uint64_t count) {
  const std::vector<char> block(std::size_t{1} << 20, c);
  while (count > 0) {
    // The last block is cut short: 2,500,000 bytes go out as two blocks of 1,048,576 and one of
    // 402,848.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
    if (std::fwrite(block.data(), 1, n, file) != n) return false;
    count -= n;
  }
  return true;
}

}  // namespace

bool GenerateLongLine(const std::string& pos_path, const std::string& stamps_path,
                      std::uint64_t bytes) {
  File pos(std::fopen(pos_path.c_str(), "wb"));
  if (!pos) return false;
  const std::string head = "2021/03/28 08:15:30.000 35.681236 139.767125 40.5 ";
  std::fputs(head.c_str(), pos.get());
  // The head is 50 characters, so 50,000,000 bytes take 49,999,950 of 'x'; the LF is not counted.
  // The test keeps the unsigned difference from wrapping; for a smaller size the head still stands
  // whole.
  if (!WriteRun(pos.get(), 'x', bytes > head.size() ? bytes - head.size() : 0)) return false;
  std::fputs("\n2021/03/28 08:15:30.100 35.681237 139.767126 40.6\n", pos.get());
  if (std::fflush(pos.get()) != 0 || std::ferror(pos.get())) return false;
  File stamps(std::fopen(stamps_path.c_str(), "wb"));
  if (!stamps) return false;
  std::fputs("2021/03/28 08:15:30.000\n2021/03/28 08:15:30.100\n", stamps.get());
  return std::fflush(stamps.get()) == 0 && !std::ferror(stamps.get());
}

bool CopyWithCrLineEnds(const std::string& from, const std::string& to) {
  File in(std::fopen(from.c_str(), "rb"));
  // This empties `to` at once, so it must not name the same file as `from`.
  File out(std::fopen(to.c_str(), "wb"));
  if (!in || !out) return false;
  std::vector<char> block(std::size_t{1} << 20);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    // Only the first `got` bytes are from this read; the last read seldom fills the block.
    std::replace(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), '\n', '\r');
    if (std::fwrite(block.data(), 1, got, out.get()) != got) return false;
  }
  // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
  return !std::ferror(in.get()) && std::fflush(out.get()) == 0 && !std::ferror(out.get());
}

bool GenerateLongStampLine(const std::string& stamps_path, std::uint64_t bytes,
                           const std::string& rest) {
  // Emptied before `rest` is opened, so the two must be different files.
  File out(std::fopen(stamps_path.c_str(), "wb"));
  File in(std::fopen(rest.c_str(), "rb"));
  if (!out || !in) return false;
  const std::string stamp = "2021/03/28 08:15:30.000";
  std::fputs(stamp.c_str(), out.get());
  // The stamp is 23 characters, so a line of 100,000,000 bytes gets 99,999,977 spaces before its
  // LF.
  if (!WriteRun(out.get(), ' ', bytes > stamp.size() ? bytes - stamp.size() : 0)) return false;
  std::fputc('\n', out.get());
  std::vector<char> block(std::size_t{1} << 20);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (std::fwrite(block.data(), 1, got, out.get()) != got) return false;
  }
  return !std::ferror(in.get()) && std::fflush(out.get()) == 0 && !std::ferror(out.get());
}

}  // namespace epochsieve::bench
