// The documents name the options that the parser knows, and only those: the
// man page's OPTIONS section, the README's table of options and the readme of
// the Windows package, read from the source tree. `--help` takes its option
// lines from the parser's table itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "run/command_line.h"

namespace epochsieve {
namespace {

const std::filesystem::path kSourceDir = EPOCHSIEVE_SOURCE_DIR;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

// The items of a list such as "-h, --help", parted at ", ".
void AddItems(std::string_view list, std::set<std::string>& items) {
  while (!list.empty()) {
    const std::size_t comma = list.find(", ");
    items.insert(std::string(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
}

// The text that a roff font line such as `.BI \-\-offset " seconds"` or
// `.BR \-h ", " \-\-help` shows: its arguments (quoted ones with their
// spaces), joined by spaces for .B and .I and side by side for the alternating
// fonts, with "\-" shown as "-".
std::string RoffText(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(0, space);
  const bool is_alternating = macro.size() == 3;
  std::string text;
  std::size_t at = space == std::string::npos ? line.size() : space;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::string argument;
    if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      argument = line.substr(at + 1, end - at - 1);
      at = end == std::string::npos ? line.size() : end + 1;
    } else {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      argument = line.substr(at, end - at);
      at = end;
    }
    if (!text.empty() && !is_alternating) text += ' ';
    text += argument;
  }
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\-") == 0) ++i;
    shown += text[i];
  }
  return shown;
}

// The options that the man page's OPTIONS section describes: the first line
// of each tagged paragraph (.TP), such as "--offset seconds" or "-h, --help".
std::set<std::string> ManPageOptions(const std::string& page) {
  std::set<std::string> options;
  bool is_in_options = false;
  bool is_tag_next = false;
  for (const std::string& line : Lines(page)) {
    if (line.starts_with(".SH")) is_in_options = line == ".SH OPTIONS";
    if (!is_in_options) continue;
    if (is_tag_next) AddItems(RoffText(line), options);
    is_tag_next = line == ".TP";
  }
  return options;
}

// The options of the README's table in its section "Options": the items in
// backquotes of each row's first cell, such as "--offset SECONDS" or "-h".
std::set<std::string> ReadmeOptions(const std::string& readme) {
  std::set<std::string> options;
  bool is_in_options = false;
  for (const std::string& line : Lines(readme)) {
    if (line.starts_with("## ")) is_in_options = line == "## Options";
    if (!is_in_options || !line.starts_with("| `")) continue;
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (std::size_t open = cell.find('`'); open != std::string::npos;) {
      const std::size_t close = cell.find('`', open + 1);
      options.insert(cell.substr(open + 1, close - open - 1));
      open = close == std::string::npos ? close : cell.find('`', close + 1);
    }
  }
  return options;
}

std::string Lowercase(std::string_view text) {
  std::string lower;
  for (char c : text)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

TEST(Documents, TheManPageDescribesEveryOptionOfTheParser) {
  // The man page writes a value's name in lower case: "--offset seconds".
  std::set<std::string> expected;
  for (const OptionName& option : OptionNames()) {
    expected.insert(option.value_name.empty()
                        ? std::string(option.name)
                        : std::string(option.name) + " " + Lowercase(option.value_name));
  }
  const std::string page = ReadFile(kSourceDir / "docs" / "Epochsieve.1");
  ASSERT_NE(page, "");
  EXPECT_EQ(ManPageOptions(page), expected);
}

TEST(Documents, TheReadmeTableHoldsEveryOptionOfTheParser) {
  std::set<std::string> expected;
  for (const OptionName& option : OptionNames()) {
    expected.insert(option.value_name.empty()
                        ? std::string(option.name)
                        : std::string(option.name) + " " + std::string(option.value_name));
  }
  const std::string readme = ReadFile(kSourceDir / "README.md");
  ASSERT_NE(readme, "");
  EXPECT_EQ(ReadmeOptions(readme), expected);
}

TEST(Documents, TheWindowsReadmeNamesEveryOptionOfTheParser) {
  const std::string readme = ReadFile(kSourceDir / "docs" / "README-windows.txt.in");
  ASSERT_NE(readme, "");
  const auto is_name_part = [](char c) {
    return c == '-' || std::isalnum(static_cast<unsigned char>(c)) != 0;
  };
  for (const OptionName& option : OptionNames()) {
    bool is_named = false;
    for (std::size_t at = readme.find(option.name); at != std::string::npos && !is_named;
         at = readme.find(option.name, at + 1)) {
      const std::size_t end = at + option.name.size();
      is_named = (at == 0 || !is_name_part(readme[at - 1])) &&
                 (end == readme.size() || !is_name_part(readme[end]));
    }
    EXPECT_TRUE(is_named) << option.name;
  }
}

TEST(Documents, TheReadersFindTheOptionsAsTheDocumentsWriteThem) {
  // The readers above, on the forms the documents use, so that a reader that
  // finds nothing cannot pass for documents that agree.
  EXPECT_EQ(RoffText(".BI \\-\\-offset \" seconds\""), "--offset seconds");
  EXPECT_EQ(RoffText(".BR \\-h \", \" \\-\\-help"), "-h, --help");
  EXPECT_EQ(RoffText(".B \\-\\-nearest"), "--nearest");
  EXPECT_EQ(ManPageOptions(".SH OPTIONS\n.TP\n.B \\-\\-label\nEnds each record.\n.TP\n"
                           ".BR \\-h \", \" \\-\\-help\nWrites help.\n.SH FILES\n.TP\n.B x\n"),
            (std::set<std::string>{"--label", "-h", "--help"}));
  EXPECT_EQ(ReadmeOptions("| `--a` | x |\n## Options\n| option | what |\n|---|---|\n"
                          "| `--offset SECONDS` | shifts `--x` |\n| `-h`, `--help` | help |\n"
                          "## Modes\n| `--b` | y |\n"),
            (std::set<std::string>{"--offset SECONDS", "-h", "--help"}));
}

}  // namespace
}  // namespace epochsieve
