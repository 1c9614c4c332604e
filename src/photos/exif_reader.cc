/*
 * Reads camera, time and position tags from a JPEG or TIFF photo through a callback that reads
 * bytes at an offset. ReadPhotoTags tells the two apart by their first bytes: a JPEG's segments
 * are walked to the Exif block, which is loaded into memory, while a TIFF is read by offset, and
 * both end in ReadTiff. That sets the byte order first, since every later number depends on it,
 * then follows IFD0's pointers to the Exif and GPS IFDs. Failed reads and broken structure give an
 * UnreadablePhoto with a reason; a malformed date, angle or altitude just leaves its field empty.
 */
#include "photos/exif_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace epochsieve {
namespace {

// The bytes read at `offset` into `to`, in as many reads as the reader
// needs: fewer than asked only at the photo's end; empty when a read failed.
std::optional<std::size_t> ReadFully(const PhotoReadAt& read_at, std::uint64_t offset,
                                     std::span<char> to) {
  std::size_t got = 0;
  while (got < to.size()) {
    const std::span<char> rest = to.subspan(got);
    // A short read goes round again and only a count of 0 means the end: with 4 bytes asked and
    // reads of 3 and then 0, the result is 3.
    const std::ptrdiff_t count = read_at(offset + got, rest);
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    // Clamped so that a count above what was offered cannot make the result exceed to.size(),
    // which Tiff::Read compares for equality.
    got += std::min(static_cast<std::size_t>(count), rest.size());
  }
  return got;
}

std::string ReadFailure(std::uint64_t offset) {
  return "a read at offset " + std::to_string(offset) + " failed";
}

// The TIFF structure's tags, the names its reasons give them.
enum Tag : std::uint16_t {
  // The numbers up to 0x001d are looked for in the GPS IFD alone; the tag lists before ReadTiff
  // say which IFD each tag is taken from.
  kGpsLatitudeRef = 0x0001,
  kGpsLatitude = 0x0002,
  kGpsLongitudeRef = 0x0003,
  kGpsLongitude = 0x0004,
  kGpsAltitudeRef = 0x0005,
  kGpsAltitude = 0x0006,
  kGpsTimeStamp = 0x0007,
  kGpsDateStamp = 0x001d,
  kMake = 0x010f,
  kModel = 0x0110,
  kExifIfdPointer = 0x8769,
  kGpsIfdPointer = 0x8825,
  kDateTimeOriginal = 0x9003,
  kOffsetTimeOriginal = 0x9011,
  kSubSecTimeOriginal = 0x9291,
};

// A tag added to the enum needs a case here too, or the reasons built from its name will name
// nothing.
constexpr std::string_view TagName(std::uint16_t tag) {
  switch (tag) {
  case kGpsLatitudeRef:
    return "GPSLatitudeRef";
  case kGpsLatitude:
    return "GPSLatitude";
  case kGpsLongitudeRef:
    return "GPSLongitudeRef";
  case kGpsLongitude:
    return "GPSLongitude";
  case kGpsAltitudeRef:
    return "GPSAltitudeRef";
  case kGpsAltitude:
    return "GPSAltitude";
  case kGpsTimeStamp:
    return "GPSTimeStamp";
  case kGpsDateStamp:
    return "GPSDateStamp";
  case kMake:
    return "Make";
  case kModel:
    return "Model";
  case kExifIfdPointer:
    return "ExifIFD";
  case kGpsIfdPointer:
    return "GPSInfo";
  case kDateTimeOriginal:
    return "DateTimeOriginal";
  case kOffsetTimeOriginal:
    return "OffsetTimeOriginal";
  case kSubSecTimeOriginal:
    return "SubSecTimeOriginal";
  default:
    return "";
  }
}

// The field types of the tags read, and the bytes of one value of each.
enum Type : std::uint16_t {
  kByte = 1,
  kAscii = 2,
  kLong = 4,
  kRational = 5,
  kIfd = 13,
};

// An unknown type gives 0, with which ReadValue would return a present value of no bytes, so a new
// type to be read needs its size here.
constexpr std::size_t TypeSize(std::uint16_t type) {
  switch (type) {
  case 1:
  case 2:
  case 6:
  case 7:
    return 1;
  case 3:
  case 8:
    return 2;
  case 4:
  case 9:
  case 11:
  case 13:
    return 4;
  case 5:
  case 10:
  case 12:
    return 8;
  default:
    return 0;
  }
}

// One entry of an IFD, its value field as it stands.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  // Holds the value itself when that takes four bytes or fewer, else the value's offset. It is
  // kept raw because its meaning depends on the type, the count and the byte order.
  std::array<char, 4> field{};
};

// The TIFF structure: a JPEG's Exif block held in memory, or a TIFF file
// read by offset. Offsets count from the TIFF header.
class Tiff {
 public:
  // Both constructors refer to their source without copying it, the block as a view and the
  // callback as a pointer, so the source must outlive the Tiff.
  explicit Tiff(std::string_view block) : block_(block), name_("the Exif block") {}
  explicit Tiff(const PhotoReadAt& read_at) : read_at_(&read_at), name_("the TIFF") {}

  std::string_view name() const { return name_; }
  void set_big_endian(bool is_big_endian) { is_big_endian_ = is_big_endian; }

  // Reads `to.size()` bytes at `offset`, those of `what`; a reason when
  // they are not all there.
  std::optional<std::string> Read(std::uint64_t offset, std::span<char> to,
                                  std::string_view what) const {
    std::size_t got = 0;
    if (read_at_ == nullptr) {
      // An offset at or past the end leaves `got` at 0. Testing it first keeps the subtraction
      // from wrapping.
      if (offset < block_.size()) {
        got = std::min<std::size_t>(to.size(), block_.size() - static_cast<std::size_t>(offset));
        std::copy_n(block_.data() + offset, got, to.data());
      }
    } else {
      const std::optional<std::size_t> read = ReadFully(*read_at_, offset, to);
      if (!read) return ReadFailure(offset);
      got = *read;
    }
    // For 8 bytes asked of a block of 100, offset 96 gets 4 and the reason says "ends inside";
    // offset 100 gets none and it says "ends before".
    if (got == to.size()) return std::nullopt;
    return std::string(name_) + (got == 0 ? " ends before " : " ends inside ") + std::string(what) +
           " at offset " + std::to_string(offset);
  }

  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended over the other
  // one. The bytes 01 02 give 0x0102 in big-endian order and 0x0201 in little-endian.
  std::uint16_t U16(const char* bytes) const {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return static_cast<std::uint16_t>(is_big_endian_ ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  std::uint32_t U32(const char* bytes) const {
    // The byte order decides which half comes first as well as the order inside each half:
    // little-endian 08 00 00 00 has its high half at bytes 2 and 3 and gives 8.
    const std::uint32_t high = U16(bytes + (is_big_endian_ ? 0 : 2));
    const std::uint32_t low = U16(bytes + (is_big_endian_ ? 2 : 0));
    return (high << 16) | low;
  }

 private:
  std::string_view block_;
  const PhotoReadAt* read_at_ = nullptr;
  std::string_view name_;
  // Must be set from the header before a result of U16 or U32 means anything.
  bool is_big_endian_ = false;
};

// The entries of one IFD whose tags are among `wanted`, the first of each.
std::variant<std::vector<Entry>, std::string> ReadIfd(const Tiff& tiff, std::uint32_t offset,
                                                      std::string_view name,
                                                      std::span<const std::uint16_t> wanted) {
  std::array<char, 2> count_bytes{};
  if (auto reason = tiff.Read(offset, count_bytes, "the " + std::string(name))) return *reason;
  const std::size_t count = tiff.U16(count_bytes.data());
  // Tested before the entries are allocated and read, so a damaged count costs no more than the
  // two bytes that hold it.
  if (count > kMaxIfdEntries) {
    return "the " + std::string(name) + " at offset " + std::to_string(offset) + " counts " +
           std::to_string(count) + " entries, more than " + std::to_string(kMaxIfdEntries);
  }
  std::vector<char> bytes(count * 12);
  const std::string entries_name = "the entries of the " + std::string(name);
  // Widened to 64 bits before the addition: an offset of 0xffffffff would otherwise wrap round to
  // 1 and read from the start of the structure.
  if (auto reason = tiff.Read(std::uint64_t{offset} + 2, bytes, entries_name)) return *reason;
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    const char* at = bytes.data() + i * 12;
    Entry entry;
    // An entry's 12 bytes are the tag at 0, the type at 2, the count at 4 and the value field at
    // 8.
    entry.tag = tiff.U16(at);
    const bool is_wanted = std::find(wanted.begin(), wanted.end(), entry.tag) != wanted.end();
    const bool is_taken = std::any_of(entries.begin(), entries.end(),
                                      [&](const Entry& e) { return e.tag == entry.tag; });
    // The first entry of a tag is kept even if its type later proves wrong, so a second one does
    // not serve as a fallback.
    if (!is_wanted || is_taken) continue;
    entry.type = tiff.U16(at + 2);
    entry.count = tiff.U32(at + 4);
    std::copy_n(at + 8, 4, entry.field.begin());
    entries.push_back(entry);
  }
  return entries;
}

// The result points into `entries` and is valid only while that vector lives unchanged.
const Entry* Find(const std::vector<Entry>& entries, std::uint16_t tag) {
  for (const Entry& entry : entries) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

// The bytes of a tag's value when it is of `type`; empty when there is no
// such tag or it is of another type. A value past the end, or larger than
// kMaxTagValueBytes, is a reason.
struct Value {
  std::optional<std::string> bytes;
  // Empty unless the value was too large or could not be read. With `bytes` empty as well, the tag
  // is simply not there in the type asked for.
  std::string reason;
};

Value ReadValue(const Tiff& tiff, const std::vector<Entry>& entries, std::uint16_t tag,
                std::uint16_t type) {
  Value value;
  const Entry* entry = Find(entries, tag);
  // A count of 0 is treated like a missing tag, so bytes that are returned hold at least one
  // value; ReadAltitude relies on that when it takes the first byte of its reference.
  if (entry == nullptr || entry->type != type || entry->count == 0) return value;
  // Multiplied in 64 bits, as a count near 2^32 times 8 bytes does not fit in 32. The limit is
  // then tested before the string is allocated.
  const std::uint64_t size = std::uint64_t{entry->count} * TypeSize(type);
  const std::string name(TagName(tag));
  if (size > kMaxTagValueBytes) {
    value.reason = "the tag " + name + " counts " + std::to_string(entry->count) +
                   " values, more than " + std::to_string(kMaxTagValueBytes) + " bytes";
    return value;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Small values start at the field's first byte in either byte order, so they are copied from
  // there: "N" with its NUL takes two of the four bytes. A rational takes eight and is therefore
  // read at an offset.
  if (size <= 4) {
    std::copy_n(entry->field.begin(), bytes.size(), bytes.begin());
  } else {
    const std::uint32_t offset = tiff.U32(entry->field.data());
    if (auto reason = tiff.Read(offset, bytes, "the value of " + name)) {
      value.reason = *reason;
      return value;
    }
  }
  value.bytes = std::move(bytes);
  return value;
}

// An ASCII value's text: up to its first NUL, trailing spaces left out.
std::string_view Text(std::string_view bytes) {
  // Without a NUL, find returns npos and substr keeps everything, so an unterminated value is
  // accepted as well. The bytes "AB", a space and a NUL give "AB".
  bytes = bytes.substr(0, bytes.find('\0'));
  while (!bytes.empty() && bytes.back() == ' ')
    bytes.remove_suffix(1);
  return bytes;
}

// The number that the digits at [at, at + size) of `text` write.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t size) {
  if (at + size > text.size()) return std::nullopt;
  const std::string_view digits = text.substr(at, size);
  if (!IsDigits(digits)) return std::nullopt;
  // The callers ask for two or four digits, which an int holds easily; a much larger `size` would
  // need an overflow check.
  int number = 0;
  for (const char c : digits)
    number = number * 10 + (c - '0');
  return number;
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` indexes the table and must be 1 to 12, which ReadDate tests before it calls this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD", every field in range.
std::optional<CivilTime> ReadDate(std::string_view text) {
  // Text after the tenth character is ignored here, so the callers see to the length: ReadDateTime
  // passes exactly ten characters, and ReadGpsTime tests for ten beforehand.
  if (text.size() < 10 || text[4] != ':' || text[7] != ':') return std::nullopt;
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  return CivilTime{*year, *month, *day, 0, 0, 0};
}

// "YYYY:MM:DD HH:MM:SS", every field in range.
std::optional<CivilTime> ReadDateTime(std::string_view text) {
  // The exact size comes first, so the fixed positions below are in range. The separators inside
  // the date are left to ReadDate. A second of 60 is refused further down.
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  std::optional<CivilTime> time = ReadDate(text.substr(0, 10));
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  if (!time || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  time->hour = *hour;
  time->minute = *minute;
  time->second = *second;
  return time;
}

// "+HH:MM" or "-HH:MM", in minutes east of UTC.
std::optional<int> ReadOffset(std::string_view text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
    return std::nullopt;
  }
  const auto hours = Digits(text, 1, 2);
  const auto minutes = Digits(text, 4, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const int offset = *hours * 60 + *minutes;
  // The sign applies to hours and minutes together: "-03:30" is 3 * 60 + 30 = 210, returned as
  // -210.
  return text[0] == '-' ? -offset : offset;
}

struct Rational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

std::vector<Rational> Rationals(const Tiff& tiff, std::string_view bytes) {
  std::vector<Rational> rationals;
  // Each rational is a numerator and then a denominator of four bytes each. Zero denominators are
  // passed on as they are, so the callers must test for them before dividing.
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    rationals.push_back({tiff.U32(bytes.data() + at), tiff.U32(bytes.data() + at + 4)});
  }
  return rationals;
}

// Degrees, minutes and seconds (one to three rationals) in signed degrees,
// south or west (a reference of "S" or "W", in any case) negative; empty
// for another reference, a zero denominator or more than `most` degrees.
std::optional<double> ReadAngle(const Tiff& tiff, const std::optional<std::string>& value,
                                const std::optional<std::string>& reference, char positive,
                                char negative, double most) {
  if (!value || !reference) return std::nullopt;
  const std::string_view ref = Text(*reference);
  if (ref.size() != 1) return std::nullopt;
  // Lowering first lets one shift serve both cases: "s" and "S" both become 'S'.
  const char letter = static_cast<char>(AsciiLower(ref[0]) - 'a' + 'A');
  if (letter != positive && letter != negative) return std::nullopt;
  const std::vector<Rational> parts = Rationals(tiff, *value);
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  double degrees = 0;
  double unit = 1;
  for (const Rational& part : parts) {
    if (part.denominator == 0) return std::nullopt;
    // `unit` runs through 1, 60 and 3600, so 35/1, 7/1 and 30/1 give 35 + 7/60 + 30/3600 = 35.125.
    // A single part with fractional degrees works the same way.
    degrees += static_cast<double>(part.numerator) / part.denominator / unit;
    unit *= 60;
  }
  // Compared before the sign is applied, so one limit serves both directions; exactly `most`
  // degrees still passes. Minutes and seconds have no limit of their own.
  if (degrees > most) return std::nullopt;
  return letter == negative ? -degrees : degrees;
}

std::optional<double> ReadAltitude(const Tiff& tiff, const std::optional<std::string>& value,
                                   const std::optional<std::string>& reference) {
  // Eight bytes are exactly one rational, which makes the [0] below valid.
  if (!value || value->size() != 8) return std::nullopt;
  const Rational altitude = Rationals(tiff, *value)[0];
  if (altitude.denominator == 0) return std::nullopt;
  // Without a reference the altitude counts as positive, as with 0; 1 makes it negative, and any
  // larger value leaves the altitude empty.
  const int ref = reference ? static_cast<unsigned char>((*reference)[0]) : 0;
  if (ref > 1) return std::nullopt;
  const double metres = static_cast<double>(altitude.numerator) / altitude.denominator;
  return ref == 1 ? -metres : metres;
}

// GPSDateStamp and GPSTimeStamp: the moment in UTC.
std::optional<EventMoment> ReadGpsTime(const Tiff& tiff, const std::optional<std::string>& date,
                                       const std::optional<std::string>& time) {
  // 24 bytes are three rationals, so parts[0] to parts[2] exist below.
  if (!date || !time || time->size() != 24) return std::nullopt;
  const std::string_view date_text = Text(*date);
  if (date_text.size() != 10) return std::nullopt;
  const std::optional<CivilTime> day = ReadDate(date_text);
  if (!day) return std::nullopt;
  const std::vector<Rational> parts = Rationals(tiff, *time);
  for (const Rational& part : parts) {
    if (part.denominator == 0) return std::nullopt;
  }
  const Rational& hours = parts[0];
  const Rational& minutes = parts[1];
  const Rational& seconds = parts[2];
  // Hours and minutes must be whole numbers, though not necessarily over 1: 16/2 hours is 8, while
  // 17/2 is refused. The loop above has already ruled out a remainder by zero.
  if (hours.numerator % hours.denominator != 0 || minutes.numerator % minutes.denominator != 0) {
    return std::nullopt;
  }
  const std::uint64_t hour = hours.numerator / hours.denominator;
  const std::uint64_t minute = minutes.numerator / minutes.denominator;
  // The seconds are compared with 60 by multiplying, in 64 bits, so nothing is rounded first:
  // 5999/100 passes and 6000/100 does not.
  if (hour > 23 || minute > 59 || seconds.numerator >= 60 * std::uint64_t{seconds.denominator}) {
    return std::nullopt;
  }
  // The seconds to the nearest microsecond, a half upwards.
  const std::uint64_t microseconds =
      (std::uint64_t{seconds.numerator} * 2'000'000 + seconds.denominator) /
      (2 * std::uint64_t{seconds.denominator});
  // Rounding can lift the seconds to a full 60: 23:59 with 599999999/10000000 seconds becomes
  // 86400 seconds of the day. Adding the parts up before dividing carries that into the next day.
  const std::int64_t of_day = static_cast<std::int64_t>(
      (hour * 3600 + minute * 60) * kMicrosecondsPerSecond + microseconds);
  EventMoment moment;
  moment.seconds =
      DaysFromCivil(day->year, day->month, day->day) * 86400 + of_day / kMicrosecondsPerSecond;
  moment.microseconds = static_cast<int>(of_day % kMicrosecondsPerSecond);
  return moment;
}

std::optional<std::string> NonEmptyText(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view text = Text(*value);
  if (text.empty()) return std::nullopt;
  // Copied because Text returns a view into `value`, which in the calls below is a temporary.
  return std::string(text);
}

// The offset of the IFD that a pointer tag gives; empty without the tag.
std::variant<std::optional<std::uint32_t>, std::string> Pointer(const Tiff& tiff,
                                                                const std::vector<Entry>& entries,
                                                                std::uint16_t tag) {
  const Entry* entry = Find(entries, tag);
  if (entry == nullptr) return std::optional<std::uint32_t>();
  // Unlike a value tag, a pointer of the wrong type is a failure and not an absence. A count of 1
  // means that the field's four bytes are the offset itself.
  if ((entry->type != kLong && entry->type != kIfd) || entry->count != 1) {
    return "the tag " + std::string(TagName(tag)) + " holds no offset of an IFD";
  }
  return std::optional<std::uint32_t>(tiff.U32(entry->field.data()));
}

// ReadIfd drops every tag that is not in its IFD's list, so a tag to be read must be added here as
// well as to the enum.
constexpr std::uint16_t kIfd0Tags[] = {kMake, kModel, kExifIfdPointer, kGpsIfdPointer};
constexpr std::uint16_t kExifTags[] = {kDateTimeOriginal, kOffsetTimeOriginal, kSubSecTimeOriginal};
constexpr std::uint16_t kGpsTags[] = {kGpsLatitudeRef, kGpsLatitude,    kGpsLongitudeRef,
                                      kGpsLongitude,   kGpsAltitudeRef, kGpsAltitude,
                                      kGpsTimeStamp,   kGpsDateStamp};

// The tags of a TIFF structure, whose header starts at offset 0.
std::variant<PhotoTags, UnreadablePhoto> ReadTiff(Tiff& tiff) {
  std::array<char, 8> header{};
  if (auto reason = tiff.Read(0, header, "its TIFF header")) return UnreadablePhoto{*reason};
  const std::string_view order(header.data(), 2);
  // Set before the 42 is read, which depends on it: 2a 00 after "II" and 00 2a after "MM" are both
  // 42. Any other mark is read as little-endian and then refused by the test below.
  tiff.set_big_endian(order == "MM");
  if ((order != "II" && order != "MM") || tiff.U16(header.data() + 2) != 42) {
    return UnreadablePhoto{std::string(tiff.name()) + " starts with no TIFF header"};
  }

  PhotoTags tags;
  // Shared by the three lambdas below. The first reason found stays, and it makes the whole
  // structure unreadable at the end.
  std::string reason;
  // Each value read, until a reason is found: nothing is read after it.
  auto value = [&](const std::vector<Entry>& entries, std::uint16_t tag,
                   std::uint16_t type) -> std::optional<std::string> {
    if (!reason.empty()) return std::nullopt;
    Value read = ReadValue(tiff, entries, tag, type);
    // Overwrites nothing, as `reason` is known to be empty here; a successful read leaves it so.
    reason = read.reason;
    return read.bytes;
  };
  // The IFDs read, so that one that points back to another is a loop.
  std::vector<std::pair<std::uint32_t, std::string_view>> read_ifds;
  auto ifd = [&](std::uint32_t offset, std::string_view name,
                 std::span<const std::uint16_t> wanted) -> std::vector<Entry> {
    for (const auto& [earlier, earlier_name] : read_ifds) {
      // IFDs are told apart by offset alone, so Exif and GPS pointers that give the same offset
      // are refused too, not only one that leads back to IFD0.
      if (earlier == offset && reason.empty()) {
        reason = "the " + std::string(name) + " at offset " + std::to_string(offset) + " is the " +
                 std::string(earlier_name) + " again";
      }
    }
    if (!reason.empty()) return {};
    read_ifds.emplace_back(offset, name);
    auto entries = ReadIfd(tiff, offset, name, wanted);
    if (auto* failure = std::get_if<std::string>(&entries)) {
      reason = *failure;
      return {};
    }
    return std::get<std::vector<Entry>>(std::move(entries));
  };
  auto pointer = [&](const std::vector<Entry>& entries, std::uint16_t tag) {
    auto offset = Pointer(tiff, entries, tag);
    if (auto* failure = std::get_if<std::string>(&offset)) {
      // The second pointer is looked up even after the first has failed, so the earlier reason
      // must not be replaced.
      if (reason.empty()) reason = *failure;
      return std::optional<std::uint32_t>();
    }
    return std::get<std::optional<std::uint32_t>>(offset);
  };

  const std::vector<Entry> ifd0 = ifd(tiff.U32(header.data() + 4), "IFD0", kIfd0Tags);
  tags.make = NonEmptyText(value(ifd0, kMake, kAscii));
  tags.model = NonEmptyText(value(ifd0, kModel, kAscii));
  // Both pointers are examined before either IFD is read, so a malformed GPS pointer fails the
  // photo without the Exif IFD being read.
  const std::optional<std::uint32_t> exif_offset = pointer(ifd0, kExifIfdPointer);
  const std::optional<std::uint32_t> gps_offset = pointer(ifd0, kGpsIfdPointer);
  if (exif_offset && reason.empty()) {
    const std::vector<Entry> exif = ifd(*exif_offset, "Exif IFD", kExifTags);
    if (const auto text = value(exif, kDateTimeOriginal, kAscii)) {
      // A time that does not parse leaves the field empty and sets no reason, so the remaining
      // tags are still read.
      tags.original_time = ReadDateTime(Text(*text));
    }
    if (const auto text = value(exif, kSubSecTimeOriginal, kAscii)) {
      // Kept as text because leading zeros matter in a fraction: "05" is five hundredths, not five
      // tenths.
      if (IsDigits(Text(*text))) tags.sub_seconds = std::string(Text(*text));
    }
    if (const auto text = value(exif, kOffsetTimeOriginal, kAscii)) {
      tags.offset_minutes = ReadOffset(Text(*text));
    }
  }
  if (gps_offset && reason.empty()) {
    const std::vector<Entry> gps = ifd(*gps_offset, "GPS IFD", kGpsTags);
    // The two value calls may run in either order, which matters only for the reason reported when
    // both would fail.
    tags.latitude = ReadAngle(tiff, value(gps, kGpsLatitude, kRational),
                              value(gps, kGpsLatitudeRef, kAscii), 'N', 'S', 90);
    tags.longitude = ReadAngle(tiff, value(gps, kGpsLongitude, kRational),
                               value(gps, kGpsLongitudeRef, kAscii), 'E', 'W', 180);
    tags.altitude =
        ReadAltitude(tiff, value(gps, kGpsAltitude, kRational), value(gps, kGpsAltitudeRef, kByte));
    tags.gps_time =
        ReadGpsTime(tiff, value(gps, kGpsDateStamp, kAscii), value(gps, kGpsTimeStamp, kRational));
  }
  // Fields filled before the failure are dropped, so the caller gets either tags or a reason, not
  // a mixture.
  if (!reason.empty()) return UnreadablePhoto{reason};
  return tags;
}

// The length is given because a view made from the literal alone would stop at its first NUL.
constexpr std::string_view kExifHeader("Exif\0\0", 6);

// A JPEG's segments from after its start of image up to its Exif block, or
// to its image data (a start of scan) or end of image without one.
std::variant<PhotoTags, UnreadablePhoto> ReadJpeg(const PhotoReadAt& read_at) {
  // Skips the two bytes of the start of image, which ReadPhotoTags has already matched.
  std::uint64_t offset = 2;
  const auto at = [&offset] { return " at offset " + std::to_string(offset); };
  // Fill bytes and markers without a length use up a step as well. Each pass that goes on moves
  // the offset forward by at least one, and the limit bounds the reads.
  for (std::size_t step = 0; step < kMaxJpegSegments; ++step) {
    std::array<char, 4> head{};
    const std::optional<std::size_t> got = ReadFully(read_at, offset, head);
    if (!got) return UnreadablePhoto{ReadFailure(offset)};
    // Two bytes are enough for a marker, so fewer than four is no failure yet: an end of image may
    // be the last two bytes of the photo.
    if (*got < 2) return UnreadablePhoto{"the JPEG ends" + at() + ", before its image data"};
    const auto code = static_cast<unsigned char>(head[1]);
    if (static_cast<unsigned char>(head[0]) != 0xff || code == 0x00 || code == 0xd8) {
      return UnreadablePhoto{"the JPEG has no marker" + at()};
    }
    if (code == 0xff) {  // a fill byte before a marker
      // One byte and not two, because the second 0xff may itself begin the marker: ff ff e1 is
      // read as ff e1 on the next pass.
      offset += 1;
      continue;
    }
    if (code == 0xd9 || code == 0xda) return PhotoTags{};  // the end, or the image data
    if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) {  // markers without a length
      // Taking a length here would read the next marker's bytes as one and jump to a wrong place.
      offset += 2;
      continue;
    }
    if (*got < 4) return UnreadablePhoto{"the JPEG ends inside the segment" + at()};
    // Big-endian in every JPEG, whatever the byte order inside the Exif block. The length counts
    // its own two bytes, hence the minimum of 2.
    const std::size_t length = (std::size_t{static_cast<unsigned char>(head[2])} << 8) |
                               static_cast<unsigned char>(head[3]);
    if (length < 2) {
      return UnreadablePhoto{"the JPEG segment" + at() + " has a length of " +
                             std::to_string(length)};
    }
    // Other data, such as XMP, uses the marker 0xe1 too, so the name decides; a segment with
    // another name is passed over like any other.
    if (code == 0xe1 && length >= 2 + kExifHeader.size()) {
      std::array<char, kExifHeader.size()> name{};
      const std::optional<std::size_t> name_got = ReadFully(read_at, offset + 4, name);
      if (!name_got) return UnreadablePhoto{ReadFailure(offset + 4)};
      if (*name_got < name.size()) {
        return UnreadablePhoto{"the JPEG ends inside the segment" + at()};
      }
      if (std::string_view(name.data(), name.size()) == kExifHeader) {
        // The test of `length` above keeps this from wrapping. A length of 100 leaves a block of
        // 92 bytes.
        std::string block(length - 2 - kExifHeader.size(), '\0');
        const std::uint64_t start = offset + 4 + kExifHeader.size();
        const std::optional<std::size_t> block_got = ReadFully(read_at, start, block);
        if (!block_got) return UnreadablePhoto{ReadFailure(start)};
        if (*block_got < block.size()) {
          return UnreadablePhoto{"the Exif block" + at() + " is cut short: the JPEG ends after " +
                                 std::to_string(*block_got) + " of its " +
                                 std::to_string(block.size()) + " bytes"};
        }
        // The block starts right after the name, at the TIFF header, so the offsets in it can be
        // used as they are. `block` must live until ReadTiff returns.
        Tiff tiff{std::string_view(block)};
        return ReadTiff(tiff);
      }
    }
    // The marker's two bytes plus the length: a segment at offset 2 with a length of 16 is
    // followed by one at 20.
    offset += 2 + length;
  }
  return UnreadablePhoto{"the JPEG has more than " + std::to_string(kMaxJpegSegments) +
                         " segments before its Exif block"};
}

}  // namespace

std::variant<PhotoTags, UnreadablePhoto> ReadPhotoTags(const PhotoReadAt& read_at) {
  std::array<char, 4> start{};
  const std::optional<std::size_t> got = ReadFully(read_at, 0, start);
  if (!got) return UnreadablePhoto{ReadFailure(0)};
  if (*got == 0) return UnreadablePhoto{"the photo is empty"};
  // Only the bytes really read are compared, so a photo of two or three bytes can still match the
  // JPEG start but not the four-byte TIFF ones.
  const std::string_view bytes(start.data(), *got);
  if (bytes.starts_with("\xff\xd8")) return ReadJpeg(read_at);
  // ReadTiff tests the header again, because it also serves a JPEG's Exif block, which does not
  // pass through here.
  if (bytes == std::string_view("II*\0", 4) || bytes == std::string_view("MM\0*", 4)) {
    Tiff tiff(read_at);
    return ReadTiff(tiff);
  }
  return UnreadablePhoto{"it starts as neither a JPEG nor a TIFF"};
}

}  // namespace epochsieve
