#include "run/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace epochsieve {
namespace {

using namespace std::string_view_literals;

struct QuoteCase {
  std::string_view text;
  std::string_view quoted;
};

TEST(QuoteForMessage, EscapesControlsAndBrokenUtf8) {
  const QuoteCase cases[] = {
      {"2015/12/14 17:25:02.000", "2015/12/14 17:25:02.000"},
      {"", ""},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"nul\0here"sv, "nul\\x00here"},
      {"\x01\x07\x08\x0b\x0c\x1f", "\\x01\\x07\\x08\\x0b\\x0c\\x1f"},
      {"del\x7f", "del\\x7f"},
      {" !~", " !~"},
      // A backslash is printable and stays as it is.
      {"C:\\data\\x1b.txt", "C:\\data\\x1b.txt"},
      // Valid UTF-8 of every length stays.
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},
      {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
      {"\xe2\x82\xac \xe6\x97\xa5", "\xe2\x82\xac \xe6\x97\xa5"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80", "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80"},
      // C1 controls: U+0080, CSI U+009B, U+009F.
      {"\xc2\x80", "\\xc2\\x80"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      {"\xc2\x9f", "\\xc2\\x9f"},
      // The line and paragraph separators and the bidirectional controls
      // (embeddings, overrides, isolates), which reorder what a terminal shows.
      {"\xe2\x80\xa8", "\\xe2\\x80\\xa8"},
      {"\xe2\x80\xa9", "\\xe2\\x80\\xa9"},
      {"\xe2\x80\xaa", "\\xe2\\x80\\xaa"},
      {"\xe2\x80\xab", "\\xe2\\x80\\xab"},
      {"\xe2\x80\xac", "\\xe2\\x80\\xac"},
      {"\xe2\x80\xad", "\\xe2\\x80\\xad"},
      {"evil\xe2\x80\xaetxt.exe", "evil\\xe2\\x80\\xaetxt.exe"},
      {"\xe2\x81\xa6", "\\xe2\\x81\\xa6"},
      {"\xe2\x81\xa7", "\\xe2\\x81\\xa7"},
      {"\xe2\x81\xa8", "\\xe2\\x81\\xa8"},
      {"a\xe2\x81\xa9"
       "b",
       "a\\xe2\\x81\\xa9b"},
      // Their neighbours stay as they are: U+2027, U+202F, U+2065 and U+206A.
      {"\xe2\x80\xa7\xe2\x80\xaf", "\xe2\x80\xa7\xe2\x80\xaf"},
      {"\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x81\xa5\xe2\x81\xaa"},
      // Stray continuation bytes and bytes that never start a sequence.
      {"\x80", "\\x80"},
      {"\xbf\xbf", "\\xbf\\xbf"},
      {"\xfe\xff", "\\xfe\\xff"},
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      // Overlong forms.
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xc1\xbf", "\\xc1\\xbf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
      // Surrogates U+D800 and U+DFFF.
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},
      // Above U+10FFFF.
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // Cut short, at the end and before other text.
      {"ab\xc3", "ab\\xc3"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xf0\x9f\x93", "\\xf0\\x9f\\x93"},
      {"\xe2\x82x", "\\xe2\\x82x"},
      // A broken sequence followed by a good one: only the broken bytes go.
      {"\xe2\xc3\xbc", "\\xe2\xc3\xbc"},
      {"\xf0\x9f\xc2\x9b", "\\xf0\\x9f\\xc2\\x9b"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteForMessage(c.text), c.quoted) << QuoteForMessage(c.text);
  }
}

TEST(QuoteForMessage, LeavesNoControlByteInAnyTwoByteText) {
  // Every pair of bytes: the result holds no control byte and no C1 pair.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char text[2] = {static_cast<char>(first), static_cast<char>(second)};
      const std::string quoted = QuoteForMessage(std::string_view(text, 2));
      for (std::size_t i = 0; i < quoted.size(); ++i) {
        const auto c = static_cast<unsigned char>(quoted[i]);
        ASSERT_FALSE(c < 0x20 || c == 0x7f) << first << " " << second;
        ASSERT_FALSE(c == 0xc2 && i + 1 < quoted.size() &&
                     static_cast<unsigned char>(quoted[i + 1]) < 0xa0)
            << first << " " << second;
      }
    }
  }
}

}  // namespace
}  // namespace epochsieve
