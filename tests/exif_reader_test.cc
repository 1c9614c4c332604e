// The reader of a photo's own tags: structures made byte by byte in both
// byte orders, as JPEG Exif blocks and as TIFF files; the values that read
// as no value; a table of damaged photos, each a reason; and photos tagged
// by exiftool, read back as exiftool reads them.

#include "photos/exif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "exif_check.h"
#include "file_bytes.h"
#include "photos/photo_time.h"
#include "stamps/calendar.h"
#include "temp_folder.h"
#include "tiff_builder.h"
#include "tiny_jpeg.h"

#ifndef _WIN32
#include <sys/wait.h>

#include "format_readers.h"
#include "shell_quote.h"
#endif

namespace epochsieve {
namespace {

using Ifd = TiffBuilder::Ifd;

// Hands the reader its bytes through MemoryReadAt, so the cases here need no file on disk. Tags,
// Reason and the failure messages of the damage table go through it; the tests that make reads
// fail or count them call ReadPhotoTags themselves, as they need MemoryReadAt's further arguments.
std::variant<PhotoTags, UnreadablePhoto> Read(std::string_view bytes) {
  return ReadPhotoTags(MemoryReadAt(bytes));
}

// For photos expected to read. The check is an EXPECT because gtest's ASSERT macros need a
// function that returns void; on an unreadable photo the reason is printed and empty tags come
// back, so the caller's comparison still runs instead of std::get throwing.
PhotoTags Tags(std::string_view bytes) {
  const auto result = Read(bytes);
  EXPECT_TRUE(std::holds_alternative<PhotoTags>(result)) << DescribePhotoTags(result);
  return std::holds_alternative<PhotoTags>(result) ? std::get<PhotoTags>(result) : PhotoTags{};
}

// For photos expected to fail. A photo that does read gives a text starting with "read: ", which
// matches no reason in the tables, so the mismatch also shows which tags were found.
std::string Reason(std::string_view bytes) {
  const auto result = Read(bytes);
  if (const auto* unreadable = std::get_if<UnreadablePhoto>(&result)) return unreadable->reason;
  return "read: " + DescribePhotoTags(result);
}

// Every tag the reader reads, but those of `except`, which a case gives in
// a form of its own.
void AddTags(TiffBuilder& b, std::initializer_list<std::uint16_t> except = {}) {
  // A tag listed in `except` is left out of the builder altogether, so a case can put its own form
  // of the tag there, or leave the tag missing by adding nothing.
  const auto is_kept = [&](std::uint16_t tag) {
    for (const std::uint16_t e : except) {
      if (e == tag) return false;
    }
    return true;
  };
  if (is_kept(0x010f)) b.Ascii(Ifd::kIfd0, 0x010f, "Canon");
  if (is_kept(0x0110)) b.Ascii(Ifd::kIfd0, 0x0110, "EOS 5D  ");
  if (is_kept(0x9003)) b.Ascii(Ifd::kExif, 0x9003, "2021:03:14 08:15:30");
  if (is_kept(0x9011)) b.Ascii(Ifd::kExif, 0x9011, "-03:30");
  if (is_kept(0x9291)) b.Ascii(Ifd::kExif, 0x9291, "05");
  if (is_kept(0x0001)) b.Ascii(Ifd::kGps, 0x0001, "S");
  // Degrees, minutes and seconds as numerator and denominator: 34, 36 and 134/10 = 13.4. The
  // longitude two lines on puts its decimals in the minutes instead, 2253/100 = 22.53 with zero
  // seconds, so both ways of writing a position are covered.
  if (is_kept(0x0002)) b.Rationals(Ifd::kGps, 0x0002, {{34, 1}, {36, 1}, {134, 10}});
  if (is_kept(0x0003)) b.Ascii(Ifd::kGps, 0x0003, "W");
  if (is_kept(0x0004)) b.Rationals(Ifd::kGps, 0x0004, {{58, 1}, {2253, 100}, {0, 1}});
  if (is_kept(0x0005)) b.Byte(Ifd::kGps, 0x0005, 1);
  if (is_kept(0x0006)) b.Rationals(Ifd::kGps, 0x0006, {{12345, 1000}});
  // 2999999/100000 is 29.99999 seconds, which must come out as 29 whole seconds and 999990
  // microseconds. A reader that rounded to fewer digits would land on second 30.
  if (is_kept(0x0007)) b.Rationals(Ifd::kGps, 0x0007, {{8, 1}, {15, 1}, {2999999, 100000}});
  if (is_kept(0x001d)) b.Ascii(Ifd::kGps, 0x001d, "2021:03:14");
}

// What AddTags's tags read as.
PhotoTags AllTags() {
  PhotoTags tags;
  tags.original_time = CivilTime{2021, 3, 14, 8, 15, 30};
  tags.sub_seconds = "05";
  // "-03:30" is -(3 * 60 + 30) minutes: the sign covers the minutes as well as the hours.
  tags.offset_minutes = -210;
  // South and west make the position negative. The sum has the same parts as the rationals AddTags
  // writes: 34 degrees, 36 minutes, 13.4 seconds.
  tags.latitude = -(34 + 36 / 60.0 + 13.4 / 3600);
  tags.longitude = -(58 + 22.53 / 60);
  // 12345/1000 metres with altitude reference 1, which means below sea level, hence the minus.
  tags.altitude = -12.345;
  // 2021-03-14 is day 18700 since 1970-01-01.
  tags.gps_time = EventMoment{18700 * 86400 + 8 * 3600 + 15 * 60 + 29, 999990};
  tags.make = "Canon";
  // The tag is written as "EOS 5D" with two blanks after it; the reader is expected to drop
  // trailing blanks.
  tags.model = "EOS 5D";
  return tags;
}

// Compares field by field, so a failure names the field that differs. Times and texts must match
// exactly; positions and altitude are doubles worked out by division, so they get a tolerance of
// 1e-12.
void ExpectTags(const PhotoTags& actual, const PhotoTags& expected) {
  EXPECT_EQ(actual.original_time, expected.original_time);
  EXPECT_EQ(actual.sub_seconds, expected.sub_seconds);
  EXPECT_EQ(actual.offset_minutes, expected.offset_minutes);
  for (const auto& [name, a, e] : {std::tuple{"latitude", actual.latitude, expected.latitude},
                                   std::tuple{"longitude", actual.longitude, expected.longitude},
                                   std::tuple{"altitude", actual.altitude, expected.altitude}}) {
    // Both must be present or both absent before either is dereferenced below. A failed ASSERT
    // leaves only this function: the remaining fields go uncompared, but the calling test carries
    // on.
    ASSERT_EQ(a.has_value(), e.has_value()) << name;
    if (a) {
      EXPECT_NEAR(*a, *e, 1e-12) << name;
    }
  }
  EXPECT_EQ(actual.gps_time, expected.gps_time);
  EXPECT_EQ(actual.make, expected.make);
  EXPECT_EQ(actual.model, expected.model);
}

TEST(ExifReader, ReadsEveryTagOfAJpegAndOfATiffInBothByteOrders) {
  for (const bool is_big_endian : {false, true}) {
    TiffBuilder b(is_big_endian);
    AddTags(b);
    const std::string tiff = b.Build();
    // Names the byte order in any failure below, by the two letters a TIFF header of that order
    // starts with.
    SCOPED_TRACE(is_big_endian ? "MM" : "II");
    // The same TIFF bytes are read twice, once inside a JPEG's Exif block and once as a file of
    // their own, against one expectation. Offsets inside an Exif block count from its TIFF header,
    // so the place of the block in the JPEG must not change what is read.
    ExpectTags(Tags(JpegWithExif(tiff)), AllTags());
    ExpectTags(Tags(tiff), AllTags());
    EXPECT_EQ(CheckExif(JpegWithExif(tiff)), "");
    EXPECT_EQ(CheckExif(tiff), "");
  }
}

TEST(ExifReader, ReadsADngsIfd0) {
  // A DNG is a TIFF whose IFD0 holds DNGVersion beside the camera's tags.
  TiffBuilder b;
  // Type 1 is BYTE, and four of them fit in the entry itself. The string is given its length
  // because a plain literal would end at the first zero byte.
  b.WithImage().Raw(Ifd::kIfd0, 0xc612, 1, 4, std::string("\x01\x04\x00\x00", 4));
  AddTags(b);
  ExpectTags(Tags(b.Build()), AllTags());
}

TEST(ExifReader, AJpegWithoutAnExifBlockHasNoTags) {
  EXPECT_EQ(Tags(TinyJpeg()), PhotoTags{});
  // Segments before it skipped by their lengths, an XMP APP1 among them,
  // fill bytes and a marker without a length.
  const std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x/>";
  // The start-of-image marker, then an APP1 marker: the same marker an Exif block uses, so the
  // reader has to tell the two apart by what the segment starts with.
  std::string jpeg = "\xff\xd8\xff\xe1";
  jpeg += static_cast<char>(0);
  // A segment's length counts its own two bytes but not the marker. The high byte is written as 0
  // just above, so this holds only while the text is at most 253 bytes long.
  jpeg += static_cast<char>(2 + xmp.size());
  // Two 0xff fill bytes, then the marker ff d0, which has no length after it. A reader that took
  // the next two bytes for a length would jump to a wrong place and miss the Exif block.
  jpeg += xmp + "\xff\xff\xff\xd0";
  TiffBuilder b;
  AddTags(b);
  // substr(2) drops the second photo's own start-of-image marker, so its segments follow on from
  // those above. Left in, it would be refused: the table of damaged photos has ff d8 ff d8 as a
  // JPEG with no marker at offset 2.
  ExpectTags(Tags(jpeg + JpegWithExif(b.Build()).substr(2)), AllTags());
  EXPECT_EQ(Tags(jpeg + TinyJpeg().substr(2)), PhotoTags{});
}

// One unusable value costs only the field it belongs to. Each case swaps a single tag of the full
// set and expects the photo to read, with that one field empty and the others unchanged.
TEST(ExifReader, ValuesThatDoNotReadAsTheirTagAreNoValue) {
  struct Case {
    const char* name;
    // The tags AddTags must leave out. With an empty `add`, the case is about the tag being
    // missing.
    std::initializer_list<std::uint16_t> replaced;
    std::function<void(TiffBuilder&)> add;
    // Turns the full expectation into this case's by clearing the field that should have no value.
    std::function<void(PhotoTags&)> emptied;
  };
  const auto no_time = [](PhotoTags& t) { t.original_time.reset(); };
  const auto no_latitude = [](PhotoTags& t) { t.latitude.reset(); };
  const auto no_longitude = [](PhotoTags& t) { t.longitude.reset(); };
  const auto no_altitude = [](PhotoTags& t) { t.altitude.reset(); };
  const auto no_gps_time = [](PhotoTags& t) { t.gps_time.reset(); };
  const auto ascii = [](Ifd ifd, std::uint16_t tag, const char* text) {
    // Captures by value, because the returned function runs after this factory has returned.
    // `text` is kept as a pointer, so it must outlive the table; the string literals passed here
    // do.
    return [=](TiffBuilder& b) { b.Ascii(ifd, tag, text); };
  };
  const auto rationals = [](Ifd ifd, std::uint16_t tag,
                            std::vector<std::pair<std::uint32_t, std::uint32_t>> parts) {
    return [=](TiffBuilder& b) { b.Rationals(ifd, tag, parts); };
  };
  // Some rows sit just past a limit. 180 degrees, 0 minutes and 1 second is 180 + 1/3600, so the
  // range is checked on the sum and not on the degrees alone. 17/2 is hour 8.5, refused although
  // it lies within a day. A position needs its reference, and a GPS time needs both its clock and
  // its date, so losing either part empties the field.
  const Case cases[] = {
      {"an unset clock", {0x9003}, ascii(Ifd::kExif, 0x9003, "0000:00:00 00:00:00"), no_time},
      {"blanks", {0x9003}, ascii(Ifd::kExif, 0x9003, "    :  :     :  :  "), no_time},
      {"February 29 of 2021", {0x9003}, ascii(Ifd::kExif, 0x9003, "2021:02:29 08:15:30"), no_time},
      {"hour 24", {0x9003}, ascii(Ifd::kExif, 0x9003, "2021:03:14 24:00:00"), no_time},
      {"a second 60", {0x9003}, ascii(Ifd::kExif, 0x9003, "2021:03:14 08:15:60"), no_time},
      {"dashes", {0x9003}, ascii(Ifd::kExif, 0x9003, "2021-03-14 08:15:30"), no_time},
      {"a fraction", {0x9003}, ascii(Ifd::kExif, 0x9003, "2021:03:14 08:15:30.5"), no_time},
      {"a time of another type",
       {0x9003},
       [](TiffBuilder& b) { b.Raw(Ifd::kExif, 0x9003, 7, 20, "2021:03:14 08:15:30"); },
       no_time},
      {"sub-seconds not digits",
       {0x9291},
       ascii(Ifd::kExif, 0x9291, "5a"),
       [](PhotoTags& t) { t.sub_seconds.reset(); }},
      {"an offset of one hour digit",
       {0x9011},
       ascii(Ifd::kExif, 0x9011, "+5:30"),
       [](PhotoTags& t) { t.offset_minutes.reset(); }},
      {"an offset without a sign",
       {0x9011},
       ascii(Ifd::kExif, 0x9011, "05:30"),
       [](PhotoTags& t) { t.offset_minutes.reset(); }},
      {"a latitude of zero denominator",
       {0x0002},
       rationals(Ifd::kGps, 0x0002, {{34, 1}, {36, 0}, {0, 1}}),
       no_latitude},
      {"a latitude past 90", {0x0002}, rationals(Ifd::kGps, 0x0002, {{91, 1}}), no_latitude},
      {"a latitude without its reference", {0x0001}, [](TiffBuilder&) {}, no_latitude},
      {"a latitude referred to the east", {0x0001}, ascii(Ifd::kGps, 0x0001, "E"), no_latitude},
      {"a longitude past 180",
       {0x0004},
       rationals(Ifd::kGps, 0x0004, {{180, 1}, {0, 1}, {1, 1}}),
       no_longitude},
      {"a longitude of four rationals",
       {0x0004},
       rationals(Ifd::kGps, 0x0004, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}),
       no_longitude},
      {"an altitude of zero denominator",
       {0x0006},
       rationals(Ifd::kGps, 0x0006, {{5, 0}}),
       no_altitude},
      {"an altitude referred 2",
       {0x0005},
       [](TiffBuilder& b) { b.Byte(Ifd::kGps, 0x0005, 2); },
       no_altitude},
      {"a GPS hour of a fraction",
       {0x0007},
       rationals(Ifd::kGps, 0x0007, {{17, 2}, {15, 1}, {0, 1}}),
       no_gps_time},
      {"GPS seconds of 60",
       {0x0007},
       rationals(Ifd::kGps, 0x0007, {{8, 1}, {15, 1}, {60, 1}}),
       no_gps_time},
      {"a GPS time without its date", {0x001d}, [](TiffBuilder&) {}, no_gps_time},
      {"a GPS date with a time",
       {0x001d},
       ascii(Ifd::kGps, 0x001d, "2021:03:14 08:15:29"),
       no_gps_time},
      {"an empty make",
       {0x010f},
       ascii(Ifd::kIfd0, 0x010f, "   "),
       [](PhotoTags& t) { t.make.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b(true);
    // The case's tag goes in before the common ones, and AddTags skips the tags named in
    // `replaced`, so the builder holds one form of each.
    c.add(b);
    AddTags(b, c.replaced);
    PhotoTags expected = AllTags();
    c.emptied(expected);
    ExpectTags(Tags(JpegWithExif(b.Build())), expected);
  }
}

// The counterpart of the test above: unusual forms that must still give a value. `change` edits
// the full expectation to what the replaced tag should read as, and the other fields must stay as
// they were.
TEST(ExifReader, ValuesThatReadAsTheirTag) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint16_t> replaced;
    std::function<void(TiffBuilder&)> add;
    std::function<void(PhotoTags&)> change;
  };
  // Midnight of 2021-03-14 in seconds, the date AddTags gives the GPS tags. The cases below add
  // their clock time to it.
  const std::int64_t day = 18700 * std::int64_t{86400};
  const Case cases[] = {
      {"a lower-case reference",
       {0x0001},
       [](TiffBuilder& b) { b.Ascii(Ifd::kGps, 0x0001, "n"); },
       [](PhotoTags& t) { t.latitude = -*t.latitude; }},
      {"an altitude without its reference",
       {0x0005},
       [](TiffBuilder&) {},
       [](PhotoTags& t) { t.altitude = 12.345; }},
      {"a third of a second",
       {0x0007},
       [](TiffBuilder& b) {
         b.Rationals(Ifd::kGps, 0x0007, {{8, 1}, {15, 1}, {1, 3}});
       },
       [&](PhotoTags& t) {
         // 1/3 of a second is 333333.33 microseconds, rounded down here; 2/3 in the next case is
         // 666666.67 and rounds up to 666667. Cutting off the decimals would pass this case and
         // fail that one.
         t.gps_time = EventMoment{day + 8 * 3600 + 15 * 60, 333333};
       }},
      {"two thirds of a second, rounded up",
       {0x0007},
       [](TiffBuilder& b) {
         b.Rationals(Ifd::kGps, 0x0007, {{8, 1}, {15, 1}, {2, 3}});
       },
       [&](PhotoTags& t) {
         t.gps_time = EventMoment{day + 8 * 3600 + 15 * 60, 666667};
       }},
      {"seconds that round to the next day",
       {0x0007},
       [](TiffBuilder& b) {
         // 119999999/2000000 is 59.9999995 seconds. That is below 60 and so allowed, but to the
         // nearest microsecond it becomes 60.000000, and 23:59:60 has to carry through minute and
         // hour to midnight of the next day. A plain 60/1 is refused in the test above, so the
         // range is checked before rounding.
         b.Rationals(Ifd::kGps, 0x0007, {{23, 1}, {59, 1}, {119999999, 2000000}});
       },
       [&](PhotoTags& t) {
         t.gps_time = EventMoment{day + 86400, 0};
       }},
      {"long sub-seconds kept as written",
       {0x9291},
       [](TiffBuilder& b) { b.Ascii(Ifd::kExif, 0x9291, "0012345678901234567890"); },
       [](PhotoTags& t) { t.sub_seconds = "0012345678901234567890"; }},
      {"an offset east",
       {0x9011},
       [](TiffBuilder& b) { b.Ascii(Ifd::kExif, 0x9011, "+05:45"); },
       [](PhotoTags& t) { t.offset_minutes = 345; }},
      {"a leap day",
       {0x9003},
       [](TiffBuilder& b) { b.Ascii(Ifd::kExif, 0x9003, "2024:02:29 23:59:59"); },
       [](PhotoTags& t) { t.original_time = CivilTime{2024, 2, 29, 23, 59, 59}; }},
      {"a make held in its entry",
       {0x010f},
       [](TiffBuilder& b) { b.Ascii(Ifd::kIfd0, 0x010f, "DJI"); },
       [](PhotoTags& t) { t.make = "DJI"; }},
      {"a tag given twice: the first",
       {},
       [](TiffBuilder& b) { b.Ascii(Ifd::kIfd0, 0x0110, "FC6310"); },
       [](PhotoTags& t) { t.model = "FC6310"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder b;
    // Adding the case's tag first matters for the tag given twice. That row replaces nothing, so
    // the model is added as "FC6310" here and again as "EOS 5D" by AddTags, and the first must
    // win.
    c.add(b);
    AddTags(b, c.replaced);
    PhotoTags expected = AllTags();
    c.change(expected);
    ExpectTags(Tags(b.Build()), expected);
  }
}

// A 4-byte field of the builder's byte order written over `bytes` at `at`.
std::string Patched(std::string bytes, std::size_t at, std::string_view field) {
  // The field replaces as many bytes as it holds, so the offsets stored elsewhere in the TIFF
  // still point to the right places.
  bytes.replace(at, field.size(), field);
  return bytes;
}

// A damaged structure, unlike a bad value, makes the whole photo unreadable. Each row gives the
// exact reason, offsets and counts included, so a change of wording in the reader has to be made
// here too.
TEST(ExifReader, DamagedPhotosAreEachAReason) {
  TiffBuilder b;
  AddTags(b);
  const std::string tiff = b.Build();
  const std::string jpeg = JpegWithExif(tiff);
  const std::uint32_t gps_at = b.OffsetOf(Ifd::kGps);
  // Builds a TIFF of just the damaged tags and wraps it in a JPEG. The reasons of these rows speak
  // of "the Exif block"; the rows that pass a bare TIFF expect "the TIFF" instead.
  const auto block = [](const std::function<void(TiffBuilder&)>& add) {
    TiffBuilder damaged;
    add(damaged);
    return JpegWithExif(damaged.Build());
  };
  std::string many_segments = "\xff\xd8";
  // Each round adds an APP0 segment of length 2, the smallest possible, as the length counts
  // itself. 5000 of them are well over the limit of 4096, which bounds how long the reader walks
  // through a JPEG.
  for (int i = 0; i < 5000; ++i)
    many_segments += std::string("\xff\xe0\x00\x02", 4);

  // A GPSInfo pointer (its field at offset 30, after ExifIFD's) made to
  // point to the Exif IFD.
  TiffBuilder gps_loop;
  // The 0 only holds the place of the pointer. Where the Exif IFD lies is known once the TIFF is
  // laid out, so the table patches the real offset in afterwards.
  gps_loop.Long(Ifd::kIfd0, 0x8825, 0).Ascii(Ifd::kExif, 0x9003, "2021:03:14 08:15:30");
  const std::string gps_loop_tiff = gps_loop.Build();

  struct Case {
    // Owned strings, since many rows are built or cut at run time. Rows whose zero bytes matter
    // state their length, because a string made from a bare literal stops at the first zero.
    std::string bytes;
    std::string reason;
  };
  // Used by the cut Exif block. Of the 40 bytes kept, 2 are the start marker, 4 the segment's
  // marker and length and 6 the Exif signature, which leaves 28 bytes of the TIFF; the reason must
  // give both that and the full size.
  const std::string size = std::to_string(tiff.size());
  // Where the numbers come from: a segment at offset 2 with length 0x0100 ends at 2 + 2 + 256 =
  // 260, past the 9 bytes there are. IFD0 starts at 8 with a two-byte count, so its entries start
  // at 10. A Make at 70000 begins past the end; one at 24 begins inside but its 10 bytes run over.
  // 0x20000000 rationals of 8 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic, so the limit
  // must hold without that overflow. An IFD pointer has to be a single LONG: a SHORT, or a count
  // of 2, is refused.
  const Case cases[] = {
      {"", "the photo is empty"},
      {"GIF89a", "it starts as neither a JPEG nor a TIFF"},
      {"II+\0\x08\0\0\0", "it starts as neither a JPEG nor a TIFF"},
      {"\xff\xd8", "the JPEG ends at offset 2, before its image data"},
      {"\xff\xd8\xff\xe0\x00", "the JPEG ends inside the segment at offset 2"},
      {std::string("\xff\xd8\x00\x00", 4), "the JPEG has no marker at offset 2"},
      {"\xff\xd8\xff\xd8", "the JPEG has no marker at offset 2"},
      {std::string("\xff\xd8\xff\xe0\x00\x01", 6),
       "the JPEG segment at offset 2 has a length of 1"},
      {std::string("\xff\xd8\xff\xe0\x01\x00xyz", 9),
       "the JPEG ends at offset 260, before its image data"},
      {std::string("\xff\xd8\xff\xe1\x00\x10"
                   "Exi",
                   9),
       "the JPEG ends inside the segment at offset 2"},
      {many_segments, "the JPEG has more than 4096 segments before its Exif block"},
      // A cut Exif block.
      {jpeg.substr(0, 40),
       "the Exif block at offset 2 is cut short: the JPEG ends after 28 of its " + size + " bytes"},
      {JpegWithExif("II*"), "the Exif block ends inside its TIFF header at offset 0"},
      {JpegWithExif(std::string("IIxx\x08\0\0\0", 8)), "the Exif block starts with no TIFF header"},
      {JpegWithExif(std::string("MM\0*\0\0\0\x08", 8)),
       "the Exif block ends before the IFD0 at offset 8"},
      // Offsets past the end.
      {JpegWithExif(Patched(tiff, 4, b.U32(5000))),
       "the Exif block ends before the IFD0 at offset 5000"},
      {JpegWithExif(tiff.substr(0, 20)),
       "the Exif block ends inside the entries of the IFD0 at offset 10"},
      {block([](TiffBuilder& d) { d.Long(Ifd::kIfd0, 0x8769, 99999); }),
       "the Exif block ends before the Exif IFD at offset 99999"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kIfd0, 0x010f, 2, 10, d.U32(70000)); }),
       "the Exif block ends before the value of Make at offset 70000"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kIfd0, 0x010f, 2, 10, d.U32(24)); }),
       "the Exif block ends inside the value of Make at offset 24"},
      {Patched(tiff, 4, b.U32(5000)), "the TIFF ends before the IFD0 at offset 5000"},
      {tiff.substr(0, gps_at + 8),
       "the TIFF ends inside the entries of the GPS IFD at offset " + std::to_string(gps_at + 2)},
      // Loops.
      {block([](TiffBuilder& d) { d.Long(Ifd::kIfd0, 0x8769, 8); }),
       "the Exif IFD at offset 8 is the IFD0 again"},
      {JpegWithExif(Patched(gps_loop_tiff, 30, gps_loop.U32(gps_loop.OffsetOf(Ifd::kExif)))),
       "the GPS IFD at offset " + std::to_string(gps_loop.OffsetOf(Ifd::kExif)) +
           " is the Exif IFD again"},
      // Absurd counts.
      {JpegWithExif(Patched(tiff, 8, b.U16(0xffff))),
       "the IFD0 at offset 8 counts 65535 entries, more than 4096"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kExif, 0x9003, 2, 100000000, d.U32(8)); }),
       "the tag DateTimeOriginal counts 100000000 values, more than 4096 bytes"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kGps, 0x0002, 5, 0x20000000, d.U32(8)); }),
       "the tag GPSLatitude counts 536870912 values, more than 4096 bytes"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kIfd0, 0x8825, 3, 1, d.U16(8) + d.U16(0)); }),
       "the tag GPSInfo holds no offset of an IFD"},
      {block([](TiffBuilder& d) { d.Raw(Ifd::kIfd0, 0x8769, 4, 2, d.U32(8)); }),
       "the tag ExifIFD holds no offset of an IFD"},
  };
  for (const Case& c : cases) {
    // On a mismatch the description shows what the reader made of the bytes, which the two reasons
    // alone may not tell.
    EXPECT_EQ(Reason(c.bytes), c.reason) << DescribePhotoTags(Read(c.bytes));
    EXPECT_EQ(CheckExif(c.bytes), "") << c.reason;
  }
}

TEST(ExifReader, AFailedReadIsAReason) {
  TiffBuilder b;
  AddTags(b);
  const std::string tiff = b.Build();
  // The last argument makes reads fail partway through the TIFF. The reader must turn that into a
  // reason and not return the tags it had found by then.
  const auto result = ReadPhotoTags(MemoryReadAt(tiff, 0, nullptr, 100));
  ASSERT_TRUE(std::holds_alternative<UnreadablePhoto>(result));
  // rfind with position 0 tests for a prefix. The offset itself is left open, so the reader may
  // change the size and order of its reads without breaking this test.
  EXPECT_EQ(std::get<UnreadablePhoto>(result).reason.rfind("a read at offset ", 0), 0u);
  // No bytes at all is a state of the photo, told apart from a read that fails.
  EXPECT_EQ(Reason(std::string_view()), "the photo is empty");
  // With 0 even the first read fails, so here the offset is certain and the whole reason can be
  // compared.
  EXPECT_EQ(std::get<UnreadablePhoto>(ReadPhotoTags(MemoryReadAt("\xff\xd8", 0, nullptr, 0))),
            UnreadablePhoto{"a read at offset 0 failed"});
}

TEST(ExifReader, ReadsThePhotoOnlyUpToItsTags) {
  TiffBuilder b;
  AddTags(b);
  const std::string tiff = b.Build();
  // A JPEG of 2 MB of image data after its Exif block, and a TIFF whose
  // image data lies before its IFDs.
  const std::string jpeg = JpegWithExif(tiff) + std::string(2 << 20, '\0');
  ReadCount count;
  ExpectTags(std::get<PhotoTags>(ReadPhotoTags(MemoryReadAt(jpeg, 0, &count))), AllTags());
  // The end of the Exif block: 2 bytes of start marker, 4 of segment marker and length, 6 of Exif
  // signature, then the TIFF. Equality means the reads reach the end of the block and go no
  // further into the image data.
  EXPECT_EQ(count.end, 2 + 4 + 6 + tiff.size());

  // A TIFF of 4 MB of image data after its IFDs, which is not read.
  const std::string big_tiff = tiff + std::string(4 << 20, '\x55');
  ReadCount tiff_count;
  ExpectTags(std::get<PhotoTags>(ReadPhotoTags(MemoryReadAt(big_tiff, 0, &tiff_count))), AllTags());
  // Only an upper bound, unlike the JPEG above: a bare TIFF may be read in pieces, and its last
  // byte need not be among them.
  EXPECT_LE(tiff_count.end, tiff.size());
}

#ifndef _WIN32

// Photos tagged by exiftool and read back: each of our tags as exiftool
// reads it (-n: numbers as stored, the composite position signed by its
// references).
class ExiftoolTags : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A folder of its own for each test, named after it. TearDown removes it with whatever the
    // commands left inside.
    dir_ = MakeTempFolder("epochsieve-exif", info->name());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs a shell command in the temporary folder: its status and output.
  std::pair<int, std::string> Run(const std::string& command) {
    // The redirections belong to the braces, which run only after cd has succeeded, so both output
    // files land in the temporary folder and cover the whole command. Reading from /dev/null keeps
    // a tool from waiting for input.
    const std::string line =
        "cd " + Quote(dir_.string()) + " && { " + command + "; } >.stdout 2>.stderr </dev/null";
    const int raw = std::system(line.c_str());
    // std::system returns a wait status, not an exit code. A command ended by a signal has no exit
    // code and gives -1, which fails the checks for 0. Error output is appended after standard
    // output, so it shows up in the failure messages.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            ReadFile(dir_ / ".stdout") + ReadFile(dir_ / ".stderr")};
  }

  std::filesystem::path dir_;
};

// The value of "Key" in exiftool's JSON of one file: a string without its
// quotes, or a number as written; empty when the key is missing.
std::optional<std::string> JsonValue(const std::string& json, const std::string& key) {
  // Relies on exiftool's layout of one key a line, indented by two spaces. The closing quote keeps
  // "GPSLatitude" from matching "GPSLatitudeRef".
  const std::string mark = "\n  \"" + key + "\": ";
  const std::size_t at = json.find(mark);
  if (at == std::string::npos) return std::nullopt;
  std::size_t start = at + mark.size();
  std::size_t end = json.find('\n', start);
  // The last key of the object has no comma after it. For a line ending in "DJI", with its comma,
  // the comma goes first and then the two quotes, leaving DJI. Escapes within a string stay as
  // written.
  if (json[end - 1] == ',') --end;
  if (json[start] == '"') {
    ++start;
    --end;
  }
  return json.substr(start, end - start);
}

TEST_F(ExiftoolTags, ReadBackAsExiftoolReadsThem) {
  REQUIRE_READER("exiftool");
  struct Photo {
    const char* name;
    std::string bytes;
  };
  const std::string dng_version("\x01\x04\x00\x00", 4);
  const Photo photos[] = {
      {"a.jpg", TinyJpeg()},
      {"le.tif", TiffBuilder(false).WithImage().Build()},
      {"be.tif", TiffBuilder(true).WithImage().Build()},
      // A DNG: a TIFF whose IFD0 holds DNGVersion and the Exif IFD.
      {"d.dng", TiffBuilder(false)
                    .WithImage()
                    .Raw(Ifd::kIfd0, 0xc612, 1, 4, dng_version)
                    .Raw(Ifd::kExif, 0x9000, 7, 4, "0230")
                    .Build()},
  };
  // Each reference, sub-seconds with a leading zero and without, zones on
  // both sides, above and below sea level, GPS seconds with decimals.
  const std::vector<std::vector<std::string>> tag_sets = {
      {"-DateTimeOriginal='2021:03:14 08:15:30'", "-SubSecTimeOriginal=05",
       "-OffsetTimeOriginal=-03:30", "-GPSLatitude=34.603722", "-GPSLatitudeRef=S",
       "-GPSLongitude=58.381592", "-GPSLongitudeRef=W", "-GPSAltitude=12.345",
       "'-GPSAltitudeRef#=1'", "-GPSDateStamp=2021:03:14", "-GPSTimeStamp=08:15:29.75",
       "-Make=Canon", "'-Model=EOS 5D'"},
      {"-DateTimeOriginal='2024:02:29 23:59:59'", "-SubSecTimeOriginal=123456",
       "-OffsetTimeOriginal=+05:45", "-GPSLatitude=47.376886", "-GPSLatitudeRef=N",
       "-GPSLongitude=8.541694", "-GPSLongitudeRef=E", "-GPSAltitude=408.1234",
       "'-GPSAltitudeRef#=0'", "-GPSDateStamp=2024:02:29", "-GPSTimeStamp=23:59:58", "-Make=DJI",
       "-Model=FC6310"},
      {"-DateTimeOriginal='2016:12:31 23:59:59'", "-GPSLatitude=0.5", "-GPSLatitudeRef=N",
       "-GPSLongitude=179.999999", "-GPSLongitudeRef=W"},
  };
  // The third set leaves out sub-seconds, zone, altitude, GPS time, make and model, so the
  // comparisons below also check that what exiftool does not report, the reader does not report
  // either.
  for (const std::vector<std::string>& tag_set : tag_sets) {
    std::string tags;
    // Joined without further quoting, so a tag with a blank or a # in it carries its own quotes in
    // the table.
    for (const std::string& tag : tag_set)
      tags += " " + tag;
    for (const Photo& photo : photos) {
      SCOPED_TRACE(photo.name + tags);
      // Written afresh for each tag set; otherwise tags of the set before would remain in the file
      // and the third set would not test missing ones.
      WriteFile(dir_ / photo.name, photo.bytes);
      const auto [status, written] =
          Run("exiftool -q -overwrite_original" + tags + " " + photo.name);
      ASSERT_EQ(status, 0) << written;
      const auto read_out = Run("exiftool -n -j " + std::string(photo.name));
      // Refers into read_out, which lives to the end of the loop body.
      const std::string& json = read_out.second;
      ASSERT_EQ(read_out.first, 0) << json;

      const std::string bytes = ReadFile(dir_ / photo.name);
      const PhotoTags read = Tags(bytes);
      EXPECT_EQ(CheckExif(bytes), "");
      const auto text = [&](const char* key) { return JsonValue(json, key); };
      // Keeps a missing key apart from a number, so presence can be compared before the values
      // are.
      const auto number = [&](const char* key) -> std::optional<double> {
        const auto value = JsonValue(json, key);
        if (!value) return std::nullopt;
        return Number(*value);
      };
      ASSERT_TRUE(text("DateTimeOriginal")) << json;
      ASSERT_TRUE(read.original_time);
      const CivilTime& t = *read.original_time;
      char written_time[32];
      // Puts the parsed time back into the tag's own form, so it can be compared with exiftool's
      // text as it stands.
      std::snprintf(written_time, sizeof written_time, "%04lld:%02d:%02d %02d:%02d:%02d",
                    static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
      EXPECT_EQ(written_time, *text("DateTimeOriginal"));
      // Compared as optional text: the leading zero of "05" counts, and missing on both sides is
      // equal.
      EXPECT_EQ(read.sub_seconds, text("SubSecTimeOriginal"));
      const auto offset = text("OffsetTimeOriginal");
      ASSERT_EQ(read.offset_minutes.has_value(), offset.has_value());
      if (offset) {
        // For "-03:30", substr(1, 2) is "03" and substr(4) is "30", giving 210. The sign is
        // applied to the sum on the next line.
        const int minutes = std::stoi(offset->substr(1, 2)) * 60 + std::stoi(offset->substr(4));
        EXPECT_EQ(*read.offset_minutes, (*offset)[0] == '-' ? -minutes : minutes);
      }
      for (const auto& [key, value] :
           {std::pair{"GPSLatitude", read.latitude}, std::pair{"GPSLongitude", read.longitude},
            std::pair{"GPSAltitude", read.altitude}}) {
        const auto expected = number(key);
        ASSERT_EQ(value.has_value(), expected.has_value()) << key;
        // The tolerance is relative but does not shrink below 1e-9: about 4.1e-7 for an altitude
        // of 408.1234, and 1e-9 for a latitude of 0.5.
        if (value) {
          // exiftool prints ten significant digits.
          EXPECT_NEAR(*value, *expected, 1e-9 * std::max(1.0, std::fabs(*expected))) << key;
        }
      }
      EXPECT_EQ(read.make, text("Make"));
      EXPECT_EQ(read.model, text("Model"));
      // GPSDateTime: "2021:03:14 08:15:29.75Z".
      const auto gps = text("GPSDateTime");
      ASSERT_EQ(read.gps_time.has_value(), gps.has_value());
      if (gps) {
        // Integer division cuts the moment down to midnight, which splits it into a date and a
        // time of day. This works for moments from 1970 on, as the ones tagged here are.
        const std::int64_t day = read.gps_time->seconds / 86400 * 86400;
        const CivilTime date = CivilFromSeconds(day);
        char date_text[16];
        std::snprintf(date_text, sizeof date_text, "%04lld:%02d:%02d",
                      static_cast<long long>(date.year), date.month, date.day);
        EXPECT_EQ(gps->substr(0, 10), date_text);
        // Skips the ten characters of the date and the blank, and drops the final Z: of the 23
        // characters of "2021:03:14 08:15:29.75Z", the 11 from position 11 are "08:15:29.75".
        const std::vector<std::string> clock = Split(gps->substr(11, gps->size() - 12), ':');
        ASSERT_EQ(clock.size(), 3u);
        const double of_day =
            std::stoi(clock[0]) * 3600 + std::stoi(clock[1]) * 60 + Number(clock[2]);
        // 08:15:29.75 is second 29729.75 of the day. One microsecond of tolerance matches the
        // finest step gps_time can hold.
        EXPECT_NEAR(
            static_cast<double>(read.gps_time->seconds - day) + read.gps_time->microseconds / 1e6,
            of_day, 1e-6);
      }
    }
  }
}

#endif

}  // namespace
}  // namespace epochsieve

namespace epochsieve {
namespace {

TEST(PhotoTime, TheOriginalMomentTakesItsFractionAndItsZoneFromTheTags) {
  PhotoTags tags;
  EXPECT_EQ(OriginalMoment(tags), std::nullopt);
  tags.original_time = CivilTime{2023, 1, 5, 23, 59, 59};
  // 23:59:59 is second 86399, the last of its day, so a fraction that rounds up to a whole second
  // also has to move the date.
  const std::int64_t second = DaysFromCivil(2023, 1, 5) * 86400 + 86399;
  // The digits are decimals of a second: "05" is 0.05, or 50000 microseconds, not 5. A seventh
  // digit rounds, so "1234565" gives 123457 and "9999995" carries into the next second. An empty
  // text or one with a letter leaves the moment at the whole second and does not count as having
  // sub-seconds.
  const struct {
    std::optional<std::string> sub_seconds;
    EventMoment moment;
    bool has_sub_seconds;
  } cases[] = {
      {std::nullopt, {second, 0}, false}, {"05", {second, 50000}, true},
      {"123456", {second, 123456}, true}, {"1234565", {second, 123457}, true},
      {"9999995", {second + 1, 0}, true}, {"", {second, 0}, false},
      {"5x", {second, 0}, false},
  };
  for (const auto& c : cases) {
    tags.sub_seconds = c.sub_seconds;
    EXPECT_EQ(OriginalMoment(tags), c.moment) << c.sub_seconds.value_or("none");
    EXPECT_EQ(HasSubSeconds(tags), c.has_sub_seconds) << c.sub_seconds.value_or("none");
  }
  // Without an offset tag there is no scale to give; the reader's caller is not handed UTC by
  // default.
  EXPECT_EQ(OriginalScale(tags), std::nullopt);
  tags.offset_minutes = -210;
  // The tag's offset is in minutes and the scale's in seconds: -210 * 60 = -12600.
  EXPECT_EQ(OriginalScale(tags), (TimeScale{TimeScale::Base::kUtc, -210 * 60}));
}

}  // namespace
}  // namespace epochsieve
