/*
 * Checks the functions that put text into CSV, JSON and XML, together with the UTF-8 decoding and
 * the white-space and number tests that go with them. Single code points come first, then whole
 * texts, then the three writers, which append to a string the caller holds. The writers treat
 * malformed UTF-8 differently: CSV keeps the bytes, while JSON and XML put U+FFFD in their place.
 */
#include "output/text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace epochsieve {
namespace {

// Views and not C strings, so that a case can hold a NUL byte; such a case gives its length, as in
// string_view("\0\x01\x1f", 3).
struct TextCase {
  std::string_view in;
  std::string_view out;
};

// U+FFFD in UTF-8.
#define FFFD "\xef\xbf\xbd"

// Only the first sequence is read and its length returned; 0 stands for empty or malformed text.
// Some literals are split because a hex escape swallows the hex digits that follow it: "\xc3A"
// would be one escape, not two bytes.
TEST(Utf8Sequence, ReadsValidSequencesAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    std::size_t length;
    char32_t code;
  };
  // The valid cases sit at the ends of each length: 0x7f and 0x80, 0x7ff and 0x800, 0xffff and
  // 0x10000, and on both sides of the surrogates, 0xd7ff and 0xe000. For example e0 a0 80 carries
  // the bits 0, 0x20 and 0, and 0x20 << 6 is 0x800.
  const Case cases[] = {
      {"A", 1, U'A'},
      {std::string_view("\0", 1), 1, 0},
      {"\x7f", 1, 0x7f},
      {"\xc2\x80", 2, 0x80},
      {"\xc3\xbc"
       "x",
       2, 0xfc},  // ü, then more
      {"\xdf\xbf", 2, 0x7ff},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xe2\x80\xa8", 3, 0x2028},
      {"\xed\x9f\xbf", 3, 0xd7ff},
      {"\xee\x80\x80", 3, 0xe000},
      {"\xef\xbf\xbf", 3, 0xffff},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf0\x9f\x93\xb7", 4, 0x1f4f7},  // a camera
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte first
      {"\xc0\x80", 0, 0},          // overlong NUL
      {"\xc1\xbf", 0, 0},          // overlong
      {"\xe0\x9f\xbf", 0, 0},      // overlong
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},
      {"\xc3", 0, 0},      // cut short
      {"\xe2\x80", 0, 0},  // cut short
      {"\xc3"
       "A",
       0, 0},  // no continuation
      {"\xe2\x80"
       "A",
       0, 0},  // no second continuation
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a decoder that reports a length without setting
    // the code is caught. After a length of 0 the code is not looked at.
    char32_t code = 0xabcd;
    EXPECT_EQ(Utf8Sequence(c.text, code), c.length) << testing::PrintToString(c.text);
    if (c.length != 0) {
      EXPECT_EQ(code, c.code) << testing::PrintToString(c.text);
    }
  }
}

// A valid beginning is not enough: "abc\xc3" fails on its last byte. Empty text is valid.
TEST(IsValidUtf8, TakesTheWholeText) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("DSC00017.JPG"));
  EXPECT_TRUE(IsValidUtf8("Z\xc3\xbcrich \xce\xa9 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\xb7"));
  EXPECT_FALSE(IsValidUtf8("Z\xfcrich"));  // Latin-1
  EXPECT_FALSE(IsValidUtf8("abc\xc3"));
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80\xed\xb0\x80"));  // CESU-8 surrogate pair
}

TEST(AppendUtf8, WritesWhatUtf8SequenceReads) {
  for (const char32_t code : {char32_t{0}, char32_t{0x41}, char32_t{0x7f}, char32_t{0x80},
                              char32_t{0x7ff}, char32_t{0x800}, char32_t{0xfffd}, char32_t{0xffff},
                              char32_t{0x10000}, char32_t{0x10ffff}}) {
    std::string out;
    AppendUtf8(out, code);
    char32_t back = 0;
    // The length must equal the whole output, so surplus bytes after a correct sequence would fail
    // too.
    EXPECT_EQ(Utf8Sequence(out, back), out.size()) << static_cast<unsigned>(code);
    EXPECT_EQ(back, code);
  }
}

// The refused codes include the direct neighbours of the accepted ones, such as 0x1b beside 0x1c
// and 0x84 and 0x86 beside 0x85. Zero-width characters such as U+200B and U+FEFF are not white
// space.
TEST(IsPythonWhiteSpace, TakesTheSpacesOfStrSplit) {
  for (const char32_t code :
       {U'\t', U'\n', U'\v', U'\f', U'\r', U'\x1c', U'\x1f', U' ', U'\x85', U'\xa0', U'\u1680',
        U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(IsPythonWhiteSpace(code)) << static_cast<unsigned>(code);
  }
  for (const char32_t code : {U'\x00', U'\x08', U'\x0e', U'\x1b', U'!', U'\x7f', U'\x84', U'\x86',
                              U'\u200b', U'\u2027', U'\u2060', U'\ufeff', U'\u3001'}) {
    EXPECT_FALSE(IsPythonWhiteSpace(code)) << static_cast<unsigned>(code);
  }
  EXPECT_TRUE(
      HoldsPythonWhiteSpace("DSC\xc2\xa0"
                            "0001.JPG"));              // a no-break space
  EXPECT_TRUE(HoldsPythonWhiteSpace("\xe3\x80\x80"));  // an ideographic space
  // A malformed byte does not end the search; the blank after it is still found.
  EXPECT_TRUE(HoldsPythonWhiteSpace("\xff a"));
  EXPECT_FALSE(HoldsPythonWhiteSpace("\xc2"));  // cut short, not U+00A0
  EXPECT_FALSE(HoldsPythonWhiteSpace("Z\xc3\xbcrich,\"\xce\xa9\"&1.jpg"));
  EXPECT_FALSE(HoldsPythonWhiteSpace(""));
}

// Quotes are added for a comma, a quote, a line break, a leading # and a blank or tab at either
// end. A quote inside is doubled, so a lone one becomes four: the outer pair around the doubled
// one.
TEST(AppendCsvField, QuotesWhatRfc4180AndReadersNeedQuoted) {
  const TextCase cases[] = {
      {"DSC00017.JPG", "DSC00017.JPG"},
      {"", ""},
      {"DSC 0001.JPG", "DSC 0001.JPG"},  // a space inside needs nothing
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"A&B", "A&B"},
      {"Z\xc3\xbcrich \xce\xa9.jpg", "Z\xc3\xbcrich \xce\xa9.jpg"},
      {"#7.jpg", "\"#7.jpg\""},  // a comment line for some readers
      {"7#.jpg", "7#.jpg"},
      {" lead.jpg", "\" lead.jpg\""},  // trimmed by exiftool unless quoted
      {"trail.jpg ", "\"trail.jpg \""},
      {"\ttab", "\"\ttab\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"\xff\xfe", "\xff\xfe"},  // bytes kept
      {"2021/03/14 08:15:12.197", "2021/03/14 08:15:12.197"},
      {"time(GPST)", "time(GPST)"},
  };
  for (const TextCase& c : cases) {
    // The text already there shows that the function appends, and that it writes no separator of
    // its own.
    std::string out = "x,";
    AppendCsvField(out, c.in);
    EXPECT_EQ(out, "x," + std::string(c.out)) << testing::PrintToString(c.in);
  }
}

// Malformed input gives one U+FFFD for each bad byte, not for each broken sequence: e2 80 before
// an A gives two, and the A is kept. U+2028 and U+2029 are legal in JSON but are escaped all the
// same.
TEST(AppendJsonString, EscapesWhatJsonCannotHold) {
  const TextCase cases[] = {
      {"", R"("")"},
      {"DSC00017.JPG", R"("DSC00017.JPG")"},
      {"a \"b\" \\ c/d", R"("a \"b\" \\ c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xc2\x85", "\"\xc2\x85\""},  // a C1 control is fine in JSON
      {"Z\xc3\xbcrich & \xce\xa9", "\"Z\xc3\xbcrich & \xce\xa9\""},
      {"\xf0\x9f\x93\xb7", "\"\xf0\x9f\x93\xb7\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      {"Z\xfcrich", "\"Z" FFFD "rich\""},
      {"\xc3", "\"" FFFD "\""},
      {"\xc0\xaf", "\"" FFFD FFFD "\""},
      {"\xed\xa0\x80", "\"" FFFD FFFD FFFD "\""},
      {"\xe2\x80"
       "A",
       "\"" FFFD FFFD "A\""},
  };
  for (const TextCase& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
  }
}

// Beyond the grammar, the value must fit a double: 1e400 overflows and 1e-400 vanishes to zero, so
// both are refused, while 5e-324 and 1.7976931348623157e308, the ends of the range, are taken.
// Having more digits than a double can hold is no reason to refuse.
TEST(IsJsonNumber, TakesTheGrammarOfRfc8259) {
  for (const std::string_view text :
       {"0", "-0", "7", "10", "0.5", "-0.000000000", "40.086179918", "-105.206044414", "1e5", "1E5",
        "1e+5", "1.5e-3", "-0e0", "1e308", "1.7976931348623157e308", "5e-324",
        "123456789012345678901234567890"}) {
    EXPECT_TRUE(IsJsonNumber(text)) << text;
  }
  for (const std::string_view text :
       {"",      "-",     "1.",       ".5",     "-.5",     "+1",      "01",    "-01",
        "00",    "0x10",  "1e",       "1e+",    "e5",      "1.e5",    "nan",   "NaN",
        "inf",   "-inf",  "Infinity", " 1",     "1 ",      "1,5",     "1.5.3", "--1",
        "1e5.0", "1e400", "-1e400",   "1e-400", "1.8e308", "\xd9\xa1"}) {
    EXPECT_FALSE(IsJsonNumber(text)) << text;
  }
}

// The input is plain text, so an "&amp;" in it is escaped again. A carriage return is written as a
// reference because an XML parser turns a raw one into a line feed. U+FFFE is well-formed UTF-8
// but no XML character, so its three bytes give one U+FFFD, where a malformed surrogate gives
// three.
TEST(AppendXmlText, WritesEntitiesAndWhatXmlCanHold) {
  const TextCase cases[] = {
      {"DSC00017.JPG", "DSC00017.JPG"},
      {"a&b <c> \"d\" 'e'", "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;"},
      {"]]>", "]]&gt;"},
      {"&amp;", "&amp;amp;"},
      {"a\tb\nc", "a\tb\nc"},
      {"a\rb", "a&#13;b"},
      {std::string_view("\0\x01\x1f", 3), FFFD FFFD FFFD},
      {"\x7f", "\x7f"},
      {"Z\xc3\xbcrich \xce\xa9 \xf0\x9f\x93\xb7", "Z\xc3\xbcrich \xce\xa9 \xf0\x9f\x93\xb7"},
      {"\xef\xbf\xbe\xef\xbf\xbf", FFFD FFFD},  // U+FFFE and U+FFFF
      {"\xef\xbf\xbd", FFFD},
      {"Z\xfcrich", "Z" FFFD "rich"},
      {"\xed\xa0\x80", FFFD FFFD FFFD},
  };
  for (const TextCase& c : cases) {
    std::string out;
    AppendXmlText(out, c.in);
    EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace epochsieve
