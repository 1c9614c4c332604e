/*
 * Builds RINEX observation files line by line in memory, feeds them to RinexEventReader and checks
 * the events that come out. The small builders at the top and before the RINEX 2 tests place each
 * field in its fixed columns, and ReadFile passes the lines to Add in order, numbered from 1, then
 * calls Finish. The tests then compare moments, labels, time scales and line numbers. Line numbers
 * matter most: the reader must step over the lines belonging to each record by count, and an event
 * found at its expected line shows that the counting held. Broken headers, unreadable records and
 * records cut short are covered as well.
 */
#include "events/rinex_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calendar_text.h"
#include "stamps/time_scale.h"

namespace epochsieve {
namespace {

using calendar::SecondsAt;

// A header line: its content in columns 1 to 60, its label in 61 to 80.
std::string Header(std::string content, std::string_view label) {
  // Pads short content with blanks and cuts longer content, so the label starts in column 61
  // whatever is passed in.
  content.resize(60, ' ');
  return content + std::string(label);
}

// Puts the version at the start of the line, the file type in column 21 and the satellite system
// in column 41. The version must come with its own leading blanks, as in "     3.04", since it is
// copied to column 1 as it is.
std::string VersionLine(std::string_view version, char type, char system) {
  std::string content(60, ' ');
  content.replace(0, version.size(), version);
  content[20] = type;
  content[40] = system;
  return Header(content, "RINEX VERSION / TYPE");
}

std::string FirstObs(std::string_view system) {
  // The date and time fill 43 columns and five blanks follow, so the time system lands in columns
  // 49 to 51. Three blanks passed as the system leave that field empty.
  std::string content = "  2020    10    14     9    48   20.0000000     ";
  content += system;
  return Header(content, "TIME OF FIRST OBS");
}

// What a whole file gives.
struct Read {
  std::vector<EventEntry> events;
  std::vector<UnreadableEvent> unreadable;
  std::optional<std::string> error;
  // The line at which error() was first set; 0 for none.
  std::uint64_t error_line = 0;
};

// Sorts what Add returns for each line into events and unreadable events; a NoEvent result is
// dropped. Lines are still passed on after an error, which lets a test check that a failed reader
// yields nothing more. An error that only Finish reports leaves error_line at 0.
Read ReadFile(const std::vector<std::string>& lines) {
  RinexEventReader reader;
  Read read;
  std::uint64_t number = 0;
  for (const std::string& line : lines) {
    const EventLine got = reader.Add(line, ++number);
    if (const auto* entry = std::get_if<EventEntry>(&got)) read.events.push_back(*entry);
    if (const auto* bad = std::get_if<UnreadableEvent>(&got)) read.unreadable.push_back(*bad);
    if (reader.error() && read.error_line == 0) read.error_line = number;
  }
  read.error = reader.Finish();
  return read;
}

std::vector<std::string> Rinex3Header(std::string_view version, char system,
                                      std::string_view time_system) {
  return {
      VersionLine(version, 'O', system),
      Header("Epochsieve          tests               20201014 094800 UTC", "PGM / RUN BY / DATE"),
      Header("G    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
      Header("E    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
      FirstObs(time_system),
      Header("", "END OF HEADER")};
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// The seconds of 2020-10-14 09:48:ss.
std::int64_t At(int second) {
  return SecondsAt("2020-10-14 09:48:00") + second;
}

// Epoch records of every flag in RINEX 3 and 4, with the lines that follow
// them; the events are at 21.4412288 (rounded up to ...229), 22.5 and 30.
std::vector<std::string> Rinex3Body() {
  // Of the flags 0 to 6, only 5 marks an event. The number after the flag tells how many lines
  // follow: satellites for flags 0, 1 and 6, header lines for 3 and 4, and comment lines for 5.
  // The records with flags 2 and 3 have a blank time, which must not count as unreadable.
  return {
      "> 2020 10 14 09 48 21.0000000  0  3",
      "G01  20000000.000 7 105000000.000 7      -100.000 7        45.000",
      "G02  21000000.000 7 110000000.000 7      -200.000 7        44.000",
      "E11  22000000.000 7 115000000.000 7      -300.000 7        43.000",
      "> 2020 10 14 09 48 21.4412288  5  0",
      "> 2020 10 14 09 48 22.0000000  1  2",
      "G01  20000000.000 7 105000000.000 7      -100.000 7        45.000",
      // A satellite line that looks like nothing is still one of the two.
      "",
      "> 2020 10 14 09 48 22.5000000  5  1",
      Header("shutter 2", "COMMENT"),
      "> 2020 10 14 09 48 23.0000000  4  2",
      Header("changed at the site", "COMMENT"),
      Header("ROVER", "MARKER NAME"),
      "> 2020 10 14 09 48 24.0000000  6  1",
      "G01  20000000.000 7 105000000.000 7",
      ">                              2  0",
      ">                              3  1",
      Header("SITE2", "MARKER NAME"),
      "> 2020 10 14 09 48 30.0000000  5  0",
      "> 2020 10 14 09 48 31.0000000  0  1  0.000000000012",
      "G01  20000000.000 7 105000000.000 7      -100.000 7        45.000",
  };
}

// Checks the three events of Rinex3Body behind the six lines of Rinex3Header. The scale is passed
// in because it comes from the header, not from the epoch records.
void ExpectRinex3Events(const Read& read, const TimeScale& scale) {
  EXPECT_FALSE(read.error.has_value()) << read.error.value_or("");
  EXPECT_TRUE(read.unreadable.empty());
  ASSERT_EQ(read.events.size(), 3u);
  // The fraction is in microseconds: 0.4412288 s is 441228.8, rounded to 441229.
  const EventMoment moments[] = {{At(21), 441229}, {At(22), 500000}, {At(30), 0}};
  const std::uint64_t lines[] = {11, 15, 25};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.events[i].moment, moments[i]) << i;
    // Labels count the events alone, from 1; the records between them take no number.
    EXPECT_EQ(read.events[i].label, std::to_string(i + 1)) << i;
    EXPECT_EQ(read.events[i].scale, scale) << i;
    EXPECT_EQ(read.events[i].line, lines[i]) << i;
    EXPECT_FALSE(read.events[i].offset.has_value());
  }
}

TEST(RinexEventReader, Rinex3TakesTheEventsAndPassesOverTheOtherRecords) {
  std::vector<std::string> file = Rinex3Header("     3.04", 'M', "GPS");
  Append(file, Rinex3Body());
  ExpectRinex3Events(ReadFile(file), kGpsTime);
}

TEST(RinexEventReader, Rinex4ReadsAsRinex3) {
  std::vector<std::string> file = Rinex3Header("     4.00", 'M', "GPS");
  Append(file, Rinex3Body());
  ExpectRinex3Events(ReadFile(file), kGpsTime);
}

// One header's version, satellite system and time system, and the scale its events must be on.
struct SystemCase {
  const char* version;
  char system;
  const char* time_system;
  TimeScale scale;
};

TEST(RinexEventReader, TimesAreOnTheHeadersSystem) {
  // BeiDou time runs 14 s behind GPS time, so it is written as GPST with an offset of -14 s.
  const TimeScale beidou{TimeScale::Base::kGpst, -14};
  // A time system that is named decides, even against the satellite system: 'C' with GPS gives GPS
  // time. If the field is blank, the satellite system decides: 'C' gives BeiDou time, 'R' gives
  // UTC, and 'G', 'E', 'M' or a blank give GPS time.
  const SystemCase cases[] = {
      {"     3.04", 'M', "GPS", kGpsTime}, {"     3.04", 'M', "GAL", kGpsTime},
      {"     3.04", 'M', "QZS", kGpsTime}, {"     3.04", 'M', "IRN", kGpsTime},
      {"     3.04", 'M', "BDT", beidou},   {"     4.00", 'M', "GLO", kUtcTime},
      {"     3.04", 'M', "   ", kGpsTime}, {"     3.04", 'G', "   ", kGpsTime},
      {"     3.04", 'E', "   ", kGpsTime}, {"     3.04", 'C', "   ", beidou},
      {"     3.04", 'R', "   ", kUtcTime}, {"     3.05", 'C', "GPS", kGpsTime},
      {"     3.02", 'R', "GLO", kUtcTime}, {"     4.01", 'M', "BDT", beidou},
      {"     2.11", 'G', "GPS", kGpsTime}, {"     2.11", 'R', "   ", kUtcTime},
      {"     2.11", ' ', "   ", kGpsTime}, {"     2.10", 'M', "GLO", kUtcTime},
  };
  for (const SystemCase& c : cases) {
    std::vector<std::string> file;
    // The version is right-aligned in nine columns, so index 5 holds its major digit.
    if (c.version[5] == '2') {
      file = {VersionLine(c.version, 'O', c.system),
              Header("     2    C1    L1", "# / TYPES OF OBSERV"), FirstObs(c.time_system),
              Header("", "END OF HEADER"), " 20 10 14  9 48 21.4412288  5  0"};
    } else {
      file = Rinex3Header(c.version, c.system, c.time_system);
      file.push_back("> 2020 10 14 09 48 21.4412288  5  0");
    }
    const Read read = ReadFile(file);
    ASSERT_FALSE(read.error.has_value()) << c.version << c.system << c.time_system;
    ASSERT_EQ(read.events.size(), 1u) << c.version << c.system << c.time_system;
    EXPECT_EQ(read.events[0].scale, c.scale) << c.version << c.system << c.time_system;
    // The same reading on every scale: the reader hands over the time as written and names its
    // scale beside it, without converting.
    EXPECT_EQ(read.events[0].moment, (EventMoment{At(21), 441229}));
  }
}

// A RINEX 2 epoch record's first line: the time, the flag, the count and up
// to 12 satellites.
std::string Rinex2Epoch(std::string_view time, int flag, int count, std::string_view list = {}) {
  std::ostringstream line;
  line << time << "  " << flag;
  // The width holds for the next output only, so it pads the count to columns 30 to 32 and leaves
  // the list alone. With a time of 26 characters the flag is in column 29 and the list starts in
  // column 33.
  line.width(3);
  line << count << list;
  return line.str();
}

// Names GPS satellites in a row, three characters each: Satellites(9, 2) gives "G09G10". One line
// of an epoch record's list takes at most 12.
std::string Satellites(int first, int count) {
  std::string list;
  for (int s = first; s < first + count; ++s) {
    list += s < 10 ? "G0" : "G";
    list += std::to_string(s);
  }
  return list;
}

// RINEX 2 observation lines carry no satellite name and no mark, so the reader has to work out how
// many lines a record takes: the further lines of its satellite list, then the observation lines,
// five types to a line. The records here vary the satellites, the types and the flags, and the
// events between and after them show whether the count stayed right.
TEST(RinexEventReader, Rinex2CountsTheLinesOfEachSatellite) {
  std::vector<std::string> file = {
      VersionLine("     2.11", 'O', 'G'),
      Header("Epochsieve          tests               20201014 094800 UTC", "PGM / RUN BY / DATE"),
      // Seven types: two lines per satellite.
      Header("     7    C1    L1    L2    P2    D1    D2    S1", "# / TYPES OF OBSERV"),
      Header("  2020    10    14     9    48   20.0000000     GPS", "TIME OF FIRST OBS"),
      Header("", "END OF HEADER"),
  };
  // The first line has room for five observations; the fifth, D1, is left blank and its columns
  // are cut off. The second line holds D2 and S1.
  const std::string data1 = "  23629347.915 7  23629349.012 7  23629350.100 7  23629351.200 7";
  const std::string data2 = "      -123.456 7        45.000";
  // 14 satellites: the list goes on on a second line.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 21.0000000", 0, 14, Satellites(1, 12)));
  // Further satellites line up under the first line's list, behind 32 blanks.
  file.push_back(std::string(32, ' ') + Satellites(13, 2));
  for (int s = 0; s < 14; ++s) {
    file.push_back(data1);
    // A satellite without the observations of its second line.
    file.push_back(s == 5 ? std::string() : data2);
  }
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 21.4412288", 5, 0));
  // 25 satellites: three lines of the list.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 22.0000000", 1, 25, Satellites(1, 12)));
  file.push_back(std::string(32, ' ') + Satellites(13, 12));
  file.push_back(std::string(32, ' ') + Satellites(25, 1));
  for (int s = 0; s < 25; ++s) {
    file.push_back(data1);
    file.push_back(data2);
  }
  // 12 satellites fill the first line; 24 the second too.
  for (const int count : {12, 24}) {
    file.push_back(Rinex2Epoch(" 20 10 14  9 48 22.5000000", 0, count, Satellites(1, 12)));
    // The list goes on only when satellites are left over: 12 need no second line and 24 no third.
    if (count == 24) file.push_back(std::string(32, ' ') + Satellites(13, 12));
    for (int s = 0; s < count; ++s) {
      file.push_back(data1);
      file.push_back(data2);
    }
  }
  // Header records: from here on three types, one line per satellite.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 23.0000000", 4, 2));
  // For flag 4 the count means header lines. This one replaces the seven types by three, so the
  // reader must take in its content rather than only skip it.
  file.push_back(Header("     3    C1    L1    S1", "# / TYPES OF OBSERV"));
  file.push_back(Header("types changed", "COMMENT"));
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 24.0000000", 0, 2, Satellites(1, 2)));
  file.push_back("  23629347.915 7  23629349.012 7        45.000");
  file.push_back("  23629347.915 7  23629349.012 7        46.000");
  // The event's one comment line belongs to it and must be passed over before the next record is
  // looked for.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 24.5000000", 5, 1));
  file.push_back(Header("shutter 2", "COMMENT"));
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 25.0000000", 6, 1, Satellites(3, 1)));
  file.push_back("  23629347.915 7  23629349.012 7        45.000");
  // The time is 26 blanks, which keeps the flag and the count in their columns.
  file.push_back(Rinex2Epoch("                          ", 3, 1));
  file.push_back(Header("SITE2", "MARKER NAME"));
  file.push_back(Rinex2Epoch("                          ", 2, 0));
  // 0.0000001 s is a tenth of a microsecond and rounds to 0, so the moment is exactly 30 s.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 30.0000001", 5, 0));

  const Read read = ReadFile(file);
  EXPECT_FALSE(read.error.has_value()) << read.error.value_or("");
  EXPECT_TRUE(read.unreadable.empty()) << read.unreadable[0].line << read.unreadable[0].reason;
  ASSERT_EQ(read.events.size(), 3u);
  EXPECT_EQ(read.events[0].moment, (EventMoment{At(21), 441229}));
  EXPECT_EQ(read.events[0].line, 5u + 2 + 28 + 1);
  EXPECT_EQ(read.events[1].moment, (EventMoment{At(24), 500000}));
  EXPECT_EQ(read.events[2].moment, (EventMoment{At(30), 0}));
  // The last event is the last line of the file, so every record before it was stepped over at its
  // right length.
  EXPECT_EQ(read.events[2].line, file.size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.events[i].label, std::to_string(i + 1));
    EXPECT_EQ(read.events[i].scale, kGpsTime);
  }
}

// A two-digit year as it stands in the epoch record, and the moment it must give.
struct YearCase {
  const char* year;
  const char* moment;
};

TEST(RinexEventReader, Rinex2YearsOfTwoDigits) {
  // The years 80 to 99 belong to the 1900s and 00 to 79 to the 2000s, so 80 and 79 test both sides
  // of the cut. A year below 10 may be padded with a blank.
  const YearCase cases[] = {{"80", "1980-03-01 00:00:00"}, {"99", "1999-03-01 00:00:00"},
                            {"00", "2000-03-01 00:00:00"}, {"20", "2020-03-01 00:00:00"},
                            {"79", "2079-03-01 00:00:00"}, {" 5", "2005-03-01 00:00:00"}};
  for (const YearCase& c : cases) {
    // This header has no TIME OF FIRST OBS, which is no error; the types of observation are the
    // part that RINEX 2 needs here.
    const Read read = ReadFile(
        {VersionLine("     2.11", 'O', 'G'), Header("     1    C1", "# / TYPES OF OBSERV"),
         Header("", "END OF HEADER"),
         Rinex2Epoch(std::string(" ").append(c.year).append("  3  1  0  0  0.0000000"), 5, 0)});
    ASSERT_EQ(read.events.size(), 1u) << c.year;
    EXPECT_EQ(read.events[0].moment, (EventMoment{SecondsAt(c.moment), 0})) << c.year;
  }
}

// An event whose time cannot be read still uses up its number. Otherwise the third event would be
// labelled 2, and everything after it would be matched to the wrong number.
TEST(RinexEventReader, AnUnreadableEventKeepsItsNumber) {
  std::vector<std::string> file = Rinex3Header("     3.04", 'G', "GPS");
  Append(file, {
                   "> 2020 10 14 09 48 21.0000000  5  0",
                   // Month 13: the event cannot be read, but it is event 2.
                   "> 2020 13 14 09 48 21.5000000  5  0",
                   "> 2020 10 14 09 48 22.0000000  5  0",
               });
  const Read read = ReadFile(file);
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[0].label, "1");
  EXPECT_EQ(read.events[1].label, "3");
  ASSERT_EQ(read.unreadable.size(), 1u);
  EXPECT_EQ(read.unreadable[0], (UnreadableEvent{8, "cannot read the time of event 2", "2"}));
}

// A line that cannot be read as an epoch record, and the reason to be reported for it.
struct BrokenCase {
  const char* line;
  const char* reason;
};

// After a record that cannot be read, the next one that reads is found.
TEST(RinexEventReader, FindsTheNextRecordAfterOneThatCannotBeRead) {
  // The faults in order: no '>' at all, a flag beyond 6, a count that is no number, and a date
  // that starts one column too early. The count is quoted with the blank of its three columns, as
  // ' x1'.
  const BrokenCase rinex3[] = {
      {"G01  20000000.000 7 105000000.000 7", "an epoch record should start here with '>'"},
      {"> 2020 10 14 09 48 21.0000000  9  0",
       "cannot read the epoch record: the epoch flag '9' is none of 0 to 6"},
      {"> 2020 10 14 09 48 21.0000000  0 x1",
       "cannot read the epoch record: the count ' x1' is no number"},
      {">2020 10 14 09 48 21.0000000  5  0",
       "cannot read the epoch record: its date and time are not laid out"},
  };
  for (const BrokenCase& c : rinex3) {
    std::vector<std::string> file = Rinex3Header("     3.04", 'G', "GPS");
    Append(file, {c.line, "G01  20000000.000 7 105000000.000 7", "G02  21000000.000 7",
                  "> 2020 10 14 09 48 22.0000000  5  0"});
    const Read read = ReadFile(file);
    // One report stands for the whole broken stretch: the two satellite lines after the bad line
    // are passed over in silence until the next '>'.
    ASSERT_EQ(read.unreadable.size(), 1u) << c.line;
    EXPECT_EQ(read.unreadable[0], (UnreadableEvent{7, c.reason, ""})) << c.line;
    ASSERT_EQ(read.events.size(), 1u) << c.line;
    EXPECT_EQ(read.events[0].moment, (EventMoment{At(22), 0})) << c.line;
    // The broken record took no number, even where its flag reads 5, so the event after it is the
    // first.
    EXPECT_EQ(read.events[0].label, "1") << c.line;
  }

  // RINEX 2: the observation lines of a record whose count is cut do not
  // read as records, and the next one does.
  const std::vector<std::string> rinex2 = {
      VersionLine("     2.11", 'O', 'G'),
      Header("     2    C1    L1", "# / TYPES OF OBSERV"),
      Header("", "END OF HEADER"),
      Rinex2Epoch(" 20 10 14  9 48 21.0000000", 0, 0),
      Rinex2Epoch(" 20 10 14  9 48 21.0000000", 8, 2, Satellites(1, 2)),
      "  23629347.915 7  23629349.012 7",
      "      -123.456 7        45.000 7",
      "  23629347.915 7  23629349.012 7",
      Header("a comment", "COMMENT"),
      Rinex2Epoch(" 20 10 14  9 48 22.0000000", 5, 0),
  };
  const Read read = ReadFile(rinex2);
  ASSERT_EQ(read.unreadable.size(), 1u);
  EXPECT_EQ(read.unreadable[0].line, 5u);
  EXPECT_EQ(read.unreadable[0].reason,
            "cannot read the epoch record: the epoch flag '8' is none of 0 to 6");
  ASSERT_EQ(read.events.size(), 1u);
  EXPECT_EQ(read.events[0].moment, (EventMoment{At(22), 0}));
  EXPECT_EQ(read.events[0].line, 10u);
}

// In RINEX 3 and 4 a record announcing more satellites than it holds ends
// at the next '>'.
TEST(RinexEventReader, Rinex2RecordEndsAtALineThatOnlyAnEpochRecordCanBe) {
  // Seven types again, so each satellite takes two lines and a record can be cut short in the
  // middle of what it announced.
  std::vector<std::string> file = {
      VersionLine("     2.11", 'O', 'G'),
      Header("     7    C1    L1    L2    P2    D1    D2    S1", "# / TYPES OF OBSERV"),
      Header("", "END OF HEADER"),
  };
  const std::string data1 = "  23629347.915 7  23629349.012 7  23629350.100 7  23629351.200 7";
  const std::string data2 = "      -123.456 7        45.000";
  // 14 satellites announced, two lines each, of which five came: the list's
  // second line and the observations are no epoch records.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 21.0000000", 0, 14, Satellites(1, 12)));
  file.push_back(std::string(32, ' ') + Satellites(13, 2));
  for (int s = 0; s < 5; ++s) {
    file.push_back(data1);
    file.push_back(data2);
  }
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 21.4412288", 5, 0));
  // Cut short before its first line. A line whose time is out of range
  // reads as no epoch record: it stays one of the record's lines.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 22.0000000", 0, 2, Satellites(1, 2)));
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 30.0000000", 5, 0));
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 23.0000000", 0, 1, Satellites(1, 1)));
  // Second 99 does not exist, so this line is taken as the first of the two lines that satellite
  // G01 is owed. With data2 as the second, the record is complete and does not appear among the
  // short ones.
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 99.0000000", 5, 0));
  file.push_back(data2);
  file.push_back(Rinex2Epoch(" 20 10 14  9 48 31.0000000", 5, 0));
  // The reader is driven directly, since ReadFile keeps neither short_records() nor the result of
  // each line. The result for line n is got[n - 1].
  RinexEventReader reader;
  std::vector<EventLine> got;
  std::uint64_t number = 0;
  for (const std::string& line : file)
    got.push_back(reader.Add(line, ++number));
  EXPECT_FALSE(reader.Finish().has_value());
  // Each entry holds the record's line, the line that ended it, the lines that came and the lines
  // announced. The first record is owed one more list line and 14 times two observation lines, 29
  // in all; one list line and five times two came, 11. The second is owed 2 times two and got
  // none.
  const std::vector<ShortRinexRecord> expected = {{4, 16, 11, 29}, {17, 18, 0, 4}};
  EXPECT_EQ(reader.short_records(), expected);
  const auto* first = std::get_if<EventEntry>(&got[15]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->moment, (EventMoment{At(21), 441229}));
  EXPECT_EQ(first->label, "1");
  for (const std::size_t at : {std::size_t{17}, std::size_t{21}}) {
    const auto* event = std::get_if<EventEntry>(&got[at]);
    ASSERT_NE(event, nullptr) << at;
    EXPECT_EQ(event->moment, (EventMoment{At(at == 17 ? 30 : 31), 0}));
    EXPECT_EQ(event->label, at == 17 ? "2" : "3");
  }
  // All other lines, the one with second 99 among them, give neither an event nor a report.
  for (std::size_t at = 0; at < got.size(); ++at) {
    if (at != 15 && at != 17 && at != 21) {
      EXPECT_TRUE(std::holds_alternative<NoEvent>(got[at])) << at;
    }
  }
}

// Both records announce more lines than they have: five satellites with one given, and an event
// with three lines of which one came. The '>' ends each of them without a report, and the event
// keeps its own time.
TEST(RinexEventReader, Rinex3RecordEndsAtTheNextEpochMark) {
  std::vector<std::string> file = Rinex3Header("     3.04", 'G', "GPS");
  Append(file, {"> 2020 10 14 09 48 21.0000000  0  5", "G01  20000000.000 7",
                "> 2020 10 14 09 48 21.5000000  5  3", Header("one", "COMMENT"),
                "> 2020 10 14 09 48 22.0000000  5  0"});
  const Read read = ReadFile(file);
  EXPECT_TRUE(read.unreadable.empty());
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[0].moment, (EventMoment{At(21), 500000}));
  EXPECT_EQ(read.events[1].moment, (EventMoment{At(22), 0}));
}

// A file that cannot be read as a whole, the message it must give and the line at which the
// message shows.
struct ErrorCase {
  std::vector<std::string> lines;
  const char* error;
  std::uint64_t line;  // where it shows, 0 for the end
};

TEST(RinexEventReader, FilesItCannotRead) {
  const ErrorCase cases[] = {
      {{VersionLine("     3.04", 'N', 'G'), Header("", "END OF HEADER")},
       "the file is RINEX of type 'N', not observation data",
       1},
      {{VersionLine("     1.00", 'O', 'G')}, "the RINEX version '1.00' is none of 2, 3 and 4", 1},
      {{VersionLine("     5.00", 'O', 'G')}, "the RINEX version '5.00' is none of 2, 3 and 4", 1},
      {{VersionLine("     3.x", 'O', 'G')}, "the RINEX version '3.x' is none of 2, 3 and 4", 1},
      {{"", Header("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE")},
       "the first line is no RINEX VERSION / TYPE",
       2},
      {{VersionLine("     2.11", 'O', 'G'), Header("", "END OF HEADER")},
       "the header has no # / TYPES OF OBSERV",
       2},
      {{VersionLine("     3.04", 'O', 'G'), FirstObs("UTC"), Header("", "END OF HEADER")},
       "the time system 'UTC' of TIME OF FIRST OBS is none of GPS, GLO, GAL, QZS, BDT and IRN",
       2},
      {{VersionLine("     3.04", 'O', 'G'), FirstObs("GPS")}, "the header has no END OF HEADER", 0},
      {{}, "the file holds no RINEX VERSION / TYPE", 0},
      {{"", "  "}, "the file holds no RINEX VERSION / TYPE", 0},
  };
  for (const ErrorCase& c : cases) {
    const Read read = ReadFile(c.lines);
    EXPECT_EQ(read.error, std::optional<std::string>(c.error)) << c.error;
    EXPECT_EQ(read.error_line, c.line) << c.error;
  }
  // Once failed, nothing more is read.
  const Read read = ReadFile({VersionLine("     3.04", 'N', 'G'), Header("", "END OF HEADER"),
                              "> 2020 10 14 09 48 22.0000000  5  0"});
  EXPECT_TRUE(read.events.empty());
}

// The label must start exactly in column 61, and blanks may follow it. One blank inserted in front
// moves it to column 62, and content not padded to 60 columns brings it too far left; both are
// refused, as is an empty line.
TEST(IsRinexHeaderLine, WantsTheLabelInColumns61To80) {
  EXPECT_TRUE(IsRinexHeaderLine(VersionLine("     3.04", 'O', 'M')));
  EXPECT_TRUE(IsRinexHeaderLine(VersionLine("     3.04", 'O', 'M') + "   "));
  std::string shifted = VersionLine("     3.04", 'O', 'M');
  shifted.insert(shifted.begin(), ' ');
  EXPECT_FALSE(IsRinexHeaderLine(shifted));
  EXPECT_FALSE(IsRinexHeaderLine("     3.04           OBSERVATION DATA    RINEX VERSION / TYPE"));
  EXPECT_FALSE(IsRinexHeaderLine(""));
}

}  // namespace
}  // namespace epochsieve
