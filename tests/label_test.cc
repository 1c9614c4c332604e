/*
 * Checks how LabelOf cuts the text after a stamp out of a line and how IsCommentLine tells comment
 * lines apart. Both are run over tables of lines with their expected results, and a further test
 * compares pointers to show that a label shares the line's storage. A failed EXPECT_EQ does not
 * end its loop, so one run reports every row that fails.
 */
#include "stamps/label.h"

#include <gtest/gtest.h>

#include <string_view>

namespace epochsieve {
namespace {

using namespace std::string_view_literals;

struct LabelCase {
  std::string_view line;
  std::string_view label;
};

TEST(LabelOf, IsTheRestOfTheLineAfterTheStamp) {
  // The row with a NUL needs its sv suffixes: built from a plain literal, a string_view ends at
  // the first NUL, and the row would no longer test one.
  const LabelCase cases[] = {
      {"2015/12/14 17:25:02.000 DSC00017.JPG", "DSC00017.JPG"},
      {"2015/12/14 17:25:02.000,DSC00017.JPG", "DSC00017.JPG"},
      {"2015/12/14 17:25:02.0\tDSC00017.JPG ", "DSC00017.JPG"},
      {"2015/12/14 17:25:02.000;DSC00017.JPG", "DSC00017.JPG"},
      {"2015/12/14 17:25:02.000  my photo 1.jpg  ", "my photo 1.jpg"},
      {"2015/12/14 17:25:02.000 \t DSC00017.JPG\r", "DSC00017.JPG"},
      {"2015/12/14 17:25:02.000 DSC00017.JPG\t\v\f\n", "DSC00017.JPG"},
      // Only the first separator goes; a second one is part of the label.
      {"2015/12/14 17:25:02.000,,DSC00017.JPG", ",DSC00017.JPG"},
      {"2015/12/14 17:25:02.000, DSC00017.JPG,ok", "DSC00017.JPG,ok"},
      // Whole seconds: the separator at 19 starts the label.
      {"2015/12/14 17:25:20 3", "3"},
      // Separators before position 19 belong to the stamp.
      {"2015/12/14 17:25:02", ""},
      {"2015/12/14 17:25:02.000", ""},
      {"2015/12/14 17:25:02.000DSC00017.JPG", ""},
      {"2015/12/14 17:25:02.000 ", ""},
      {"2015/12/14 17:25:02.000 \t \r", ""},
      {"2015/12/14 17:25:02.000,", ""},
      {"", ""},
      {"2015/12/14 17:25:02.000 label\0with NUL"sv, "label\0with NUL"sv},
  };
  for (const LabelCase& c : cases) {
    // The quotes make blanks at either end of the line visible in a failure message.
    EXPECT_EQ(LabelOf(c.line), c.label) << '"' << c.line << '"';
  }
}

TEST(LabelOf, IsAViewIntoTheLine) {
  const std::string_view line = "2015/12/14 17:25:02.000 DSC00017.JPG";
  const std::string_view label = LabelOf(line);
  // The stamp fills positions 0 to 22 and the separator is at 23, so the label starts at 24.
  // Comparing addresses, not text, makes a copied label fail.
  EXPECT_EQ(label.data(), line.data() + 24);
}

struct CommentCase {
  std::string_view line;
  bool is_comment;
};

TEST(IsCommentLine, StartsWithPercentOrHashAfterSpacesAndTabs) {
  // The mark counts only as the first character after spaces and tabs: a later '#' or one behind
  // \v or \r does not make a comment.
  const CommentCase cases[] = {
      {"% GPST latitude(deg) longitude(deg)", true},
      {"# events", true},
      {"%", true},
      {"  \t# indented", true},
      {"#2015/12/14 17:25:02.000", true},
      {"2015/12/14 17:25:02.000 # photo", false},
      {"", false},
      {"   ", false},
      {"\v# not space or tab", false},
      {"\r%", false},
      {"; semicolon", false},
      {"//", false},
  };
  for (const CommentCase& c : cases) {
    EXPECT_EQ(IsCommentLine(c.line), c.is_comment) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace epochsieve
