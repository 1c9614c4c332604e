// --report through the real executable: the records, messages and files of
// a run stay as they are without it; the page's table read back holds each
// event's record; an HTML checker finds no fault in it, names with markup,
// controls and bytes that are not UTF-8 among them; Chromium draws it; a
// flight of 10,000 photos stays a page of a few MB; the report is checked
// and fails like the other outputs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"
#include "format_readers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// A 1 Hz log with the accuracies and an outage of 4 s.
const std::string kLog =
    "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
    "sde(m)   sdu(m)\n"
    "2021/03/14 08:15:30.000   35.100000000  139.100000000   45.1000   1   9   0.0030   0.0040   "
    "0.0100\n"
    "2021/03/14 08:15:31.000   35.100100000  139.100100000   45.2000   2   7   0.0300   0.0400   "
    "0.0500\n"
    "2021/03/14 08:15:32.000   35.100200000  139.100200000   45.3000   1   8   0.0030   0.0040   "
    "0.0100\n"
    "2021/03/14 08:15:36.000   35.100300000  139.100300000   45.4000   1   8   0.0030   0.0040   "
    "0.0100\n"
    "2021/03/14 08:15:37.000   35.100400000  139.100400000   45.5000   5   5   1.0030   1.0040   "
    "2.0100\n";

// Names with markup, quotes, a control character and a byte that is not
// UTF-8; one event that matches nothing.
const std::string kStamps =
    "2021/03/14 08:15:30.000 <b>1</b>.jpg\n"
    "2021/03/14 08:15:31.000 a&b \"c\" 'd'.jpg\n"
    "2021/03/14 08:15:32.000 bad\xff\x01.jpg\n"
    "2021/03/14 08:15:37.000 e.jpg\n"
    "2021/03/14 09:00:00.000 far.jpg\n";

const std::vector<std::vector<std::string>> kModes = {
    {}, {"--nearest"}, {"--interpolate"}, {"--interpolate", "--tolerance", "3"}};

// Reads the table of the events back from a page: one line per row, its
// cells separated by tabs, by Python's own HTML parser.
constexpr char kTableReader[] = R"(import html.parser, sys
class Table(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.body = [], None, False
    def handle_starttag(self, tag, attrs):
        if tag == 'tbody': self.body = True
        if self.body and tag == 'tr': self.rows.append([])
        if self.body and tag == 'td': self.cell = ''
    def handle_endtag(self, tag):
        if tag == 'tbody': self.body = False
        if self.body and tag == 'td':
            self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
table = Table()
table.feed(open(sys.argv[1], encoding='utf-8', errors='strict').read())
for row in table.rows: print('\t'.join(row))
)";

// The pixels of a PNG of 8-bit RGB or RGBA that are not white, by Python's
// zlib.
constexpr char kPixelCounter[] = R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at, idat = 8, b''
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    chunk = data[at + 8:at + 8 + length]
    if kind == b'IHDR': width, height, depth, colour = struct.unpack('>IIBB', chunk[:10])
    if kind == b'IDAT': idat += chunk
    at += 12 + length
assert depth == 8 and colour in (2, 6)
bpp = 3 if colour == 2 else 4
raw, stride, prior, coloured, at = zlib.decompress(idat), width * bpp, None, 0, 0
for y in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride]); at += 1 + stride
    prior = prior or bytearray(stride)
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prior[i], prior[i - bpp] if i >= bpp else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    coloured += sum(1 for x in range(0, stride, bpp) if line[x:x + 3] != b'\xff\xff\xff')
    prior = line
print(coloured, width * height)
)";

// The chromium of PATH, started headless with a profile of its own and
// nothing fetched; without the sandbox only as root, which it refuses.
std::string Chromium(const fs::path& profile) {
  std::string command =
      "chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      Quote(profile.string());
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

class ReportCli : public Cli {
 protected:
  Result RunShell(const std::string& command) {
    const std::string full = "cd " + Quote(Path("").string()) + " && " + command +
                             " >.shell-out 2>.shell-err; echo $? >.shell-status";
    Result result;
    std::system(full.c_str());
    result.status = std::stoi(ReadFile(Path(".shell-status")));
    result.out = ReadFile(Path(".shell-out"));
    result.err = ReadFile(Path(".shell-err"));
    return result;
  }

  // The rows of the page's table, each as its cells.
  std::vector<std::vector<std::string>> TableOf(const std::string& page) {
    WriteFile(Path("table.py"), kTableReader);
    const Result read = RunShell("python3 table.py " + Quote(page));
    EXPECT_EQ(read.status, 0) << read.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string>& row = rows.emplace_back();
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        row.push_back(line.substr(start, tab - start));
      row.push_back(line.substr(start));
    }
    return rows;
  }
};

// Records, standard output and error are the same bytes with the report as
// without it, in every mode and with a format beside.
TEST_F(ReportCli, TheRunWritesWhatItWouldWithout) {
  WriteInputs(kLog, kStamps);
  for (const std::vector<std::string>& mode : kModes) {
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--summary", "--label"},
          std::vector<std::string>{"--format", "csv", "--unmatched", "u.txt"},
          std::vector<std::string>{"--also", "kml=also.kml", "--max-q", "1"}}) {
      const std::string what = ::testing::PrintToString(mode) + ::testing::PrintToString(more);
      std::vector<std::string> without = mode;
      without.insert(without.end(), more.begin(), more.end());
      without.insert(without.end(), {"a.pos", "t.txt", "out"});
      const Result plain = Run(without);
      const std::string out = ReadFile(Path("out"));
      std::vector<std::string> with = without;
      with.insert(with.begin(), {"--report", "r.html"});
      fs::remove(Path("r.html"));
      const Result reported = Run(with);
      EXPECT_EQ(reported.status, plain.status) << what;
      EXPECT_EQ(reported.out, plain.out) << what;
      EXPECT_EQ(reported.err, plain.err) << what;
      EXPECT_EQ(ReadFile(Path("out")), out) << what;
      EXPECT_NE(ReadFile(Path("r.html")).find("</html>"), std::string::npos) << what;
    }
  }
}

// Each row of the table is its event's, in the list's order: a matched
// one's numbers are its record's, an unmatched one is flagged, and the
// warnings of the run are on the page.
TEST_F(ReportCli, TheTableReadBackHoldsEachEventsRecord) {
  WriteInputs(kLog, kStamps);
  for (const std::vector<std::string>& mode : kModes) {
    const std::string what = ::testing::PrintToString(mode);
    std::vector<std::string> arguments = mode;
    arguments.insert(arguments.end(), {"--values", "1-8", "--label", "--report", "r.html",
                                       "--unmatched", "u.txt", "a.pos", "t.txt", "out"});
    const Result result = Run(arguments);
    ASSERT_EQ(result.status, 0) << what << result.err;
    const auto rows = TableOf("r.html");
    ASSERT_EQ(rows.size(), 5u) << what;
    std::istringstream records(ReadFile(Path("out")));
    std::size_t matched = 0;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 14u) << what;
      if (row[13] == "unmatched") {
        EXPECT_EQ(row[3], "") << what;
        continue;
      }
      // The label with a control character leaves its record out of the
      // records.
      if (row[13].find("left out of the records: ") != std::string::npos) continue;
      // A record: date, time, the eight values, and the label.
      std::string date, time;
      std::vector<std::string> values(8);
      records >> date >> time;
      for (std::string& value : values)
        records >> value;
      std::string label;
      std::getline(records, label);
      ++matched;
      // UTC is 18 s behind GPS time in 2021; no record here is near a minute's
      // start.
      const std::string utc_seconds = std::to_string(std::stoi(time.substr(6, 2)) - 18);
      EXPECT_EQ(row[2], "2021-03-14T" + time.substr(0, 6) + utc_seconds + time.substr(8) + "Z")
          << what;
      for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(row[3 + i], values[i]) << what << " value " << i + 1;
    }
    EXPECT_EQ(rows[4][13], "unmatched") << what;
    EXPECT_EQ(rows[0][1], "<b>1</b>.jpg") << what;
    EXPECT_EQ(rows[1][1], "a&b \"c\" 'd'.jpg") << what;
    EXPECT_EQ(rows[2][1], "bad\xef\xbf\xbd\xef\xbf\xbd.jpg") << what;
    std::string remaining;
    records >> remaining;
    EXPECT_EQ(remaining, "") << what;
    EXPECT_GE(matched, 3u) << what;
  }
  // The warning of the label with a control character is on the page.
  const std::string page = ReadFile(Path("r.html"));
  EXPECT_NE(page.find("left out of the records file: the name"), std::string::npos);
  EXPECT_EQ(page.find("<b>1</b>"), std::string::npos);
}

TEST_F(ReportCli, AnHtmlCheckerFindsNoFault) {
  REQUIRE_READER("tidy");
  WriteInputs(kLog, kStamps);
  const Result result = Run({"--interpolate", "--report", "r.html", "a.pos", "t.txt", "out"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Result tidy = RunShell("tidy -q -e r.html");
  EXPECT_EQ(tidy.status, 0) << tidy.out << tidy.err;
  EXPECT_EQ(tidy.err, "");
}

TEST_F(ReportCli, ChromiumDrawsTheMapAndHoldsARowPerPhoto) {
  REQUIRE_READER("chromium");
  WriteInputs(kLog, kStamps);
  const Result result = Run({"--interpolate", "--report", "r.html", "a.pos", "t.txt", "out"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string url = "file://" + Path("r.html").string();
  const Result dom = RunShell(Chromium(Path("profile")) + " --dump-dom " + Quote(url));
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("<td>35.100100000</td><td>139.100100000</td><td>45.2000</td>"),
            std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = dom.out.find("<tbody>");
       (at = dom.out.find("<tr", at + 1)) != std::string::npos;)
    ++rows;
  EXPECT_EQ(rows, 5u);
  const Result shot =
      RunShell(Chromium(Path("profile")) +
               " --hide-scrollbars --window-size=1000,800 --screenshot=shot.png " + Quote(url));
  ASSERT_EQ(shot.status, 0) << shot.err;
  WriteFile(Path("pixels.py"), kPixelCounter);
  const Result pixels = RunShell("python3 pixels.py shot.png");
  ASSERT_EQ(pixels.status, 0) << pixels.err;
  long coloured = 0, all = 0;
  std::istringstream(pixels.out) >> coloured >> all;
  EXPECT_EQ(all, 1000 * 800);
  // The map's background, its track and dots, and the text.
  EXPECT_GT(coloured, all / 10) << pixels.out;
}

// 10,000 photos at 2 Hz over a 1 Hz log of 5,000 s: a page of a few MB.
TEST_F(ReportCli, TenThousandPhotosMakeAPageOfAFewMegabytes) {
  std::string log =
      "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   "
      "sde(m)   sdu(m)\n";
  std::string stamps;
  char line[256];
  for (int second = 0; second <= 5000; ++second) {
    const int minute = second / 60, hour = 8 + minute / 60;
    std::snprintf(line, sizeof line,
                  "2021/03/14 %02d:%02d:%02d.000   %.9f  %.9f   %.4f   %d   9   0.0030   0.0040   "
                  "0.0100\n",
                  hour, minute % 60, second % 60, 35.1 + 0.0001 * (second % 400),
                  139.1 + 0.00001 * second, 45.0 + second * 0.001, second % 7 == 0 ? 2 : 1);
    log += line;
    if (second == 5000) break;
    for (const int half : {0, 5}) {
      std::snprintf(line, sizeof line, "2021/03/14 %02d:%02d:%02d.%d00 DJI_%05d.JPG\n", hour,
                    minute % 60, second % 60, half, second * 2 + half / 5 + 1);
      stamps += line;
    }
  }
  WriteInputs(log, stamps);
  const Result result = Run({"--interpolate", "--report", "r.html", "a.pos", "t.txt", "out"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto size = fs::file_size(Path("r.html"));
  EXPECT_LT(size, 4u * 1024 * 1024);
  EXPECT_EQ(TableOf("r.html").size(), 10000u);
}

TEST_F(ReportCli, AWriteThatFailsFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WriteInputs(kLog, kStamps);
  const Result result = Run({"--report", "/dev/full", "a.pos", "t.txt", "out"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Epochsieve: cannot write report file '/dev/full': No space left on device\n");
  EXPECT_FALSE(fs::exists(Path("out")));
}

}  // namespace
}  // namespace epochsieve
