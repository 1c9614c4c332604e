// The documents name the options that the parser knows, and only those: the
// man page's OPTIONS section, the README's list of options and the readme of
// the Windows package, read from the source tree. The man page, the README
// and `--help` give what the parser's table holds of each option's value: the
// names it accepts, its default and its largest value. `--help` takes its
// option lines from the table itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.h"
#include "run/command_line.h"
#include "text/choice.h"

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

// A line of roff as the text it shows: a font line as RoffText shows it,
// nothing for another request (.RS, .nf, .IP), and a text line with "\-"
// shown as "-".
std::string RoffLineText(const std::string& line) {
  if (line.starts_with('.')) {
    const std::string macro = line.substr(0, line.find(' '));
    const bool is_font = macro.size() >= 2 && macro.size() <= 3 &&
                         macro.find_first_not_of(".BIR") == std::string::npos;
    return is_font ? RoffText(line) : "";
  }
  std::string shown;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\\-") == 0) ++i;
    shown += line[i];
  }
  return shown;
}

// The entries of the man page's OPTIONS section, by each option that the
// first line of a tagged paragraph (.TP) names, such as "--offset seconds" or
// "-h, --help": the text of the paragraph after it, up to the next .TP, .PP
// or section, its lines joined by spaces.
std::map<std::string, std::string> ManPageEntries(const std::string& page) {
  std::map<std::string, std::string> entries;
  std::set<std::string> tags;
  std::string text;
  const auto end_entry = [&] {
    for (const std::string& tag : tags)
      entries[tag] = text;
    tags.clear();
    text.clear();
  };
  bool is_in_options = false;
  bool is_tag_next = false;
  for (const std::string& line : Lines(page)) {
    if (line.starts_with(".SH") || line == ".TP" || line == ".PP") end_entry();
    if (line.starts_with(".SH")) is_in_options = line == ".SH OPTIONS";
    if (!is_in_options) continue;
    if (is_tag_next) {
      AddItems(RoffText(line), tags);
    } else if (!tags.empty()) {
      const std::string shown = RoffLineText(line);
      if (!shown.empty()) text += (text.empty() ? "" : " ") + shown;
    }
    is_tag_next = line == ".TP";
  }
  end_entry();
  return entries;
}

// The options that the man page's OPTIONS section describes.
std::set<std::string> ManPageOptions(const std::string& page) {
  std::set<std::string> options;
  for (const auto& [option, text] : ManPageEntries(page))
    options.insert(option);
  return options;
}

// The items of the README's list in its section "Options", by each option in
// backquotes at the start of an item, such as "--offset SECONDS" or, of
// "- `-h`, `--help`: ...", "-h" and "--help": the text after them, and the
// item's further lines, which are indented, joined to it by spaces.
std::map<std::string, std::string> ReadmeEntries(const std::string& readme) {
  std::map<std::string, std::string> entries;
  std::set<std::string> names;
  std::string text;
  const auto end_entry = [&] {
    for (const std::string& name : names)
      entries[name] = text;
    names.clear();
    text.clear();
  };
  bool is_in_options = false;
  for (const std::string& line : Lines(readme)) {
    if (line.starts_with("## ")) {
      end_entry();
      is_in_options = line == "## Options";
    }
    if (!is_in_options) continue;
    if (line.starts_with("- `")) {
      end_entry();
      std::size_t at = 2;
      while (at < line.size() && line[at] == '`') {
        const std::size_t close = line.find('`', at + 1);
        if (close == std::string::npos) break;
        names.insert(line.substr(at + 1, close - at - 1));
        at = close + 1;
        if (line.compare(at, 2, ", ") == 0) at += 2;
      }
      text = line.substr(at);
    } else if (line.starts_with("  ") && !names.empty()) {
      text.append(" ").append(line, line.find_first_not_of(' '));
    } else {
      end_entry();
    }
  }
  end_entry();
  return entries;
}

// The options of the README's list.
std::set<std::string> ReadmeOptions(const std::string& readme) {
  std::set<std::string> options;
  for (const auto& [option, text] : ReadmeEntries(readme))
    options.insert(option);
  return options;
}

// The lines of `--help` of each option, by its name: the option's line and
// those after it up to the next option's.
std::map<std::string, std::string> HelpEntries(std::string_view help) {
  std::map<std::string, std::string> entries;
  std::string name;
  for (const std::string& line : Lines(std::string(help))) {
    if (line.starts_with("  -")) name = line.substr(2, line.find(' ', 2) - 2);
    if (line.empty()) name.clear();
    if (!name.empty()) entries[name] += line + "\n";
  }
  return entries;
}

// True for a character that a word of the documents (a name, a number, a
// list such as 1-3) may hold.
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '+' ||
         c == ':';
}

// Where `word` stands in `text` at or after `from` as a word of its own, not
// a part of one; npos for nowhere.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from = 0) {
  for (std::size_t at = text.find(word, from); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool is_after_digit_point = end + 1 < text.size() && text[end] == '.' &&
                                      std::isdigit(static_cast<unsigned char>(text[end + 1])) != 0;
    if ((at == 0 || !IsWordPart(text[at - 1])) && (end == text.size() || !IsWordPart(text[end])) &&
        !is_after_digit_point)
      return at;
  }
  return std::string_view::npos;
}

// True when the value at `at` in `text` is named the default: followed by
// " by default" or " (the default)", or after "default" in its own clause,
// back to a semicolon, a colon, a parenthesis or the end of a sentence ("the
// default is 1-3", "the default is one per core, at most 16").
bool IsNamedDefault(std::string_view text, std::size_t at, std::size_t size) {
  const std::string_view after = text.substr(at + size);
  if (after.starts_with(" by default") || after.starts_with(" (the default)")) return true;
  std::size_t start = at;
  while (start > 0 && text[start - 1] != ';' && text[start - 1] != ':' && text[start - 1] != '(' &&
         text[start - 1] != ')' && text.substr(start - 1, 2) != ". ")
    --start;
  return text.substr(start, at - start).find("default") != std::string_view::npos;
}

// The facts of an option's value that `text`, a document's entry of it, does
// not give as the parser's table holds them: each accepted name as a word, in
// the table's order; the default as a word named the default (IsNamedDefault);
// the largest value after "at most" or "to". `names_as_list` asks for the
// names as one list, "a, b or c", each written as `quote` and the name and
// `quote`, with no other name in it.
std::vector<std::string> MissingFacts(const OptionName& option, std::string_view text,
                                      bool names_as_list, std::string_view quote) {
  std::vector<std::string> missing;
  if (names_as_list && !option.names.empty()) {
    std::vector<std::string> quoted;
    for (std::string_view name : option.names)
      quoted.push_back(std::string(quote) + std::string(name) + std::string(quote));
    const std::string list = ChoiceOf(std::vector<std::string_view>(quoted.begin(), quoted.end()));
    const std::size_t at = text.find(list);
    // No other name before it or after it.
    const bool is_whole = at != std::string_view::npos &&
                          !text.substr(0, at).ends_with(std::string(quote) + ", ") &&
                          !text.substr(at + list.size()).starts_with(" or " + std::string(quote));
    if (!is_whole) missing.push_back("the names as " + list);
  }
  std::size_t from = 0;
  for (std::string_view name : option.names) {
    from = FindWord(text, name, from);
    if (from == std::string_view::npos) {
      missing.push_back("the name " + std::string(name) + " in its place");
      break;
    }
  }
  if (!option.default_value.empty()) {
    bool is_given = false;
    for (std::size_t at = FindWord(text, option.default_value);
         at != std::string_view::npos && !is_given;
         at = FindWord(text, option.default_value, at + 1))
      is_given = IsNamedDefault(text, at, option.default_value.size());
    if (!is_given) missing.push_back("the default " + option.default_value);
  }
  if (!option.most.empty()) {
    bool is_given = false;
    for (std::size_t at = FindWord(text, option.most); at != std::string_view::npos && !is_given;
         at = FindWord(text, option.most, at + 1)) {
      const std::string_view before = text.substr(0, at);
      is_given = before.ends_with("at most ") || before.ends_with(" to ");
    }
    if (!is_given) missing.push_back("the largest value " + option.most);
  }
  return missing;
}

std::string Lowercase(std::string_view text) {
  std::string lower;
  for (char c : text)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// An option as a document names it: "--offset SECONDS", "--nearest"; the
// man page writes the value's name in lower case, "--offset seconds".
std::string Named(const OptionName& option, bool is_lower_case) {
  if (option.value_name.empty()) return std::string(option.name);
  return std::string(option.name) + " " +
         (is_lower_case ? Lowercase(option.value_name) : std::string(option.value_name));
}

TEST(Documents, TheManPageDescribesEveryOptionOfTheParser) {
  std::set<std::string> expected;
  for (const OptionName& option : OptionNames())
    expected.insert(Named(option, true));
  const std::string page = ReadFile(kSourceDir / "docs" / "Epochsieve.1");
  ASSERT_NE(page, "");
  EXPECT_EQ(ManPageOptions(page), expected);
}

TEST(Documents, TheManPageGivesEachOptionsValueAsTheParserTakesIt) {
  const std::string page = ReadFile(kSourceDir / "docs" / "Epochsieve.1");
  ASSERT_NE(page, "");
  const std::map<std::string, std::string> entries = ManPageEntries(page);
  for (const OptionName& option : OptionNames()) {
    const auto entry = entries.find(Named(option, true));
    ASSERT_NE(entry, entries.end()) << option.name;
    EXPECT_EQ(MissingFacts(option, entry->second, false, ""), std::vector<std::string>{})
        << option.name << ": " << entry->second;
  }
}

TEST(Documents, TheReadmeListHoldsEveryOptionOfTheParser) {
  std::set<std::string> expected;
  for (const OptionName& option : OptionNames())
    expected.insert(Named(option, false));
  const std::string readme = ReadFile(kSourceDir / "README.md");
  ASSERT_NE(readme, "");
  EXPECT_EQ(ReadmeOptions(readme), expected);
}

TEST(Documents, TheReadmeGivesEachOptionsValueAsTheParserTakesIt) {
  const std::string readme = ReadFile(kSourceDir / "README.md");
  ASSERT_NE(readme, "");
  const std::map<std::string, std::string> entries = ReadmeEntries(readme);
  for (const OptionName& option : OptionNames()) {
    const auto entry = entries.find(Named(option, false));
    ASSERT_NE(entry, entries.end()) << option.name;
    EXPECT_EQ(MissingFacts(option, entry->second, true, "`"), std::vector<std::string>{})
        << option.name << ": " << entry->second;
  }
}

TEST(Documents, TheHelpGivesEachOptionsNamesAsTheParserReadsThem) {
  const std::map<std::string, std::string> entries = HelpEntries(HelpText());
  for (const OptionName& option : OptionNames()) {
    // The requests share one line.
    if (option.name == "-h" || option.name == "--help" || option.name == "--version") continue;
    const auto entry = entries.find(std::string(option.name));
    ASSERT_NE(entry, entries.end()) << option.name;
    const std::string start = "  " + Named(option, false);
    EXPECT_TRUE(entry->second.starts_with(start + " ") || entry->second.starts_with(start + "\n"))
        << entry->second;
    OptionName names_only{option.name, option.value_name, option.names};
    EXPECT_EQ(MissingFacts(names_only, entry->second, false, ""), std::vector<std::string>{})
        << entry->second;
  }
  // Every fact the help's text stands for is filled in.
  EXPECT_EQ(HelpText().find('{'), std::string_view::npos);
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
  const std::string page =
      ".SH OPTIONS\n.TP\n.B \\-\\-label\nEnds each\n.B record\n.RS\nat most 9.\n.TP\n"
      ".BR \\-h \", \" \\-\\-help\nWrites help.\n.PP\nAll options.\n.SH FILES\n.TP\n.B x\n";
  EXPECT_EQ(ManPageOptions(page), (std::set<std::string>{"--label", "-h", "--help"}));
  EXPECT_EQ(ManPageEntries(page), (std::map<std::string, std::string>{
                                      {"--label", "Ends each record at most 9."},
                                      {"-h", "Writes help."},
                                      {"--help", "Writes help."},
                                  }));
  const std::string readme =
      "- `--a`: x\n## Options\n\nThe options:\n\n- `--offset SECONDS`: shifts `--x`,\n"
      "  at most 9\n- `-h`, `--help`: help\n\nAll options combine.\n## Modes\n- `--b`: y\n";
  EXPECT_EQ(ReadmeOptions(readme), (std::set<std::string>{"--offset SECONDS", "-h", "--help"}));
  EXPECT_EQ(ReadmeEntries(readme), (std::map<std::string, std::string>{
                                       {"--offset SECONDS", ": shifts `--x`, at most 9"},
                                       {"-h", ": help"},
                                       {"--help", ": help"},
                                   }));
  EXPECT_EQ(HelpEntries("Options:\n  --a N   x\n          y\n  --b     z\n  -h, --help\n\nEnd\n"),
            (std::map<std::string, std::string>{
                {"--a", "  --a N   x\n          y\n"},
                {"--b", "  --b     z\n"},
                {"-h,", "  -h, --help\n"},
            }));
}

TEST(Documents, AnEntryLacksTheFactsItDoesNotGiveAsTheTableHoldsThem) {
  const OptionName option{"--kind", "NAME", {"a", "bb", "c"}, "bb", "90"};
  const auto missing = [&](std::string_view text, bool names_as_list = true) {
    return MissingFacts(option, text, names_as_list, "`");
  };
  using Facts = std::vector<std::string>;
  EXPECT_EQ(missing("`a`, `bb` or `c` (bb by default), at most 90"), Facts{});
  EXPECT_EQ(missing("`a`, `bb` or `c`, bb by default, 1 to 90."), Facts{});
  EXPECT_EQ(missing("`a`, `bb` or `c`, at most 90; the default is bb"), Facts{});
  EXPECT_EQ(missing("`a`, `bb` or `c`, at most 90 (by default one or, at most, bb)"), Facts{});
  EXPECT_EQ(missing("`a`, `bb` or `c`, at most 90, such as `bb,a` (c by default)"),
            Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, at most 90 (by default c); bb"), Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, the default c: at most 90, as bb"), Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, at most 90. The default, c. And bb"),
            Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb`, `c` or `d`, bb by default, at most 90"),
            Facts{"the names as `a`, `bb` or `c`"});
  EXPECT_EQ(missing("`z`, `a`, `bb` or `c`, bb by default, at most 90"),
            Facts{"the names as `a`, `bb` or `c`"});
  EXPECT_EQ(missing("`a`, `bb` or `c` or `d`, bb by default, at most 90"),
            Facts{"the names as `a`, `bb` or `c`"});
  EXPECT_EQ(missing("x, `a`, `bb` or `c`, bb by default, at most 90"), Facts{});
  EXPECT_EQ(missing("`a`, `c` or `bb`, bb by default, at most 90"),
            (Facts{"the names as `a`, `bb` or `c`", "the name c in its place"}));
  EXPECT_EQ(missing("a, c and bb by default, at most 90", false), Facts{"the name c in its place"});
  EXPECT_EQ(missing("`a`, `bb` or `c`: one of these three names, at most 90; bbb by default"),
            Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb` or `c`: bb, at most 90, and in any other case, the default"),
            Facts{"the default bb"});
  EXPECT_EQ(
      missing("`a`, `bb` or `c`: one of these three names, at most 90; the default is a or c"),
      Facts{"the default bb"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, bb by default, at most 900"), Facts{"the largest value 90"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, bb by default, at most 90.5"),
            Facts{"the largest value 90"});
  EXPECT_EQ(missing("`a`, `bb` or `c`, bb by default, 90 at most"), Facts{"the largest value 90"});
}

TEST(Documents, AChoiceIsWrittenAsASentenceOffersIt) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(ChoiceOf(Names{}), "");
  EXPECT_EQ(ChoiceOf(Names{"a"}), "a");
  EXPECT_EQ(ChoiceOf(Names{"a", "b"}), "a or b");
  EXPECT_EQ(ChoiceOf(Names{"stamps", "mrk", "rinex", "table"}), "stamps, mrk, rinex or table");
}

}  // namespace
}  // namespace epochsieve
