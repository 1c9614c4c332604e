/*
 * Checks the HTML that ReportPage builds from a ReportData filled in memory, and the escaping
 * HtmlText gives to names. Each page test fills only the fields it needs, takes the whole page as
 * one string and searches it for markup. The expected strings therefore pin exact tags, attribute
 * order and wording, and a change to the page's markup has to be made here too.
 */
#include "report/report_page.h"

#include <gtest/gtest.h>

#include <string>

namespace epochsieve {
namespace {

TEST(HtmlText, EscapesMarkupControlsAndBytesThatAreNoText) {
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"DJI_0001.JPG", "DJI_0001.JPG"},
      {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
      {"a\x01\n\x7f", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},
      {"\xff\xc3", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc2\x85", "\xef\xbf\xbd"},                              // a C1 control
      {"\xef\xbf\xbe", "\xef\xbf\xbd"},                          // a noncharacter
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
  };
  // A broken byte gives one U+FFFD each, so the surrogate's three bytes give three, while a
  // well-formed but unwanted character such as U+0085 gives one for its whole sequence.
  for (const auto& c : kCases)
    EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
}

TEST(ReportPage, ALongTrackIsThinnedButKeepsItsOutages) {
  ReportData data;
  for (int i = 0; i < 100000; ++i) {
    // An outage of 30 s at epoch 50001.
    const double seconds = i + (i > 50000 ? 30.0 : 0.0);
    // Epoch 50000 is at 50000 s and epoch 50001 at 50031 s, so the gap is the 30 s added plus the
    // usual 1 s step: the 31.0 s of the title below.
    data.track.push_back(ReportEpoch{seconds, 35.0 + i * 1e-6, 139.0 + i * 1e-6, 1});
  }
  data.outage_seconds = 2.0;
  const std::string page = ReportPage(data);
  // Under two bytes per epoch, which a page that drew all 100,000 points could not reach.
  EXPECT_LT(page.size(), 200000u);
  EXPECT_NE(page.find("<title>outage of 31.0 s</title>"), std::string::npos);
  // The first and the last match are the same one, so the thinned steps between kept points are
  // not drawn as outages.
  EXPECT_EQ(page.find("<line class=\"outage\""), page.rfind("<line class=\"outage\""));
  EXPECT_NE(page.find(" km</text></g>"), std::string::npos) << "a scale bar";
}

TEST(ReportPage, AnUnmatchedEventIsARowAndACrossAtItsOwnPosition) {
  ReportData data;
  ReportRow row;
  row.name = "far<.jpg";
  row.own_latitude = 35.0;
  row.own_longitude = 139.0;
  row.flags = {"unmatched"};
  data.rows.push_back(row);
  const std::string page = ReportPage(data);
  EXPECT_NE(page.find("<path class=\"unmatched\""), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"unmatched\"><td>1</td><td>far&lt;.jpg</td>"), std::string::npos);
  EXPECT_EQ(page.find("far<"), std::string::npos);
}

// A table of thousands of rows is written whole, but folded, so that the
// page opens at once; a shorter one is open.
TEST(ReportPage, ALongTableIsWrittenWholeButFolded) {
  for (const std::size_t rows : {kReportOpenRows, kReportOpenRows + 1}) {
    ReportData data;
    data.rows.resize(rows);
    const std::string page = ReportPage(data);
    const bool is_open = rows <= kReportOpenRows;
    // When open, the summary must belong to the first details element of the page; when folded,
    // this text must not occur at all.
    EXPECT_EQ(page.find("<details open><summary>" + std::to_string(rows) + " events, a row each"),
              is_open ? page.find("<details") : std::string::npos)
        << rows;
    EXPECT_NE(page.find(is_open ? "<details open>" : "<details><summary>"), std::string::npos);
    std::size_t count = 0;
    // Counts the opening tags that carry a class, the form in which the rows of events are
    // written, so a folded table cannot drop rows unseen.
    for (std::size_t at = page.find("<tr class="); at != std::string::npos;
         at = page.find("<tr class=", at + 1))
      ++count;
    EXPECT_EQ(count, rows);
  }
}

}  // namespace
}  // namespace epochsieve
