// The command-line rows: each row of the data files in tests/cli/ is one run
// of the real executable in a temporary folder of its own (started as
// cli_helpers.h describes, so that a Windows build runs them under Wine), and
// one test named after it. A row gives its inputs, arguments and environment,
// and what the run must give: the exit status, the bytes of standard output
// and standard error, and the bytes of every file it writes. The folder must
// hold nothing else afterwards, and every input that is no output must be as
// it was.
//
// A data file is lines. '#' starts a comment line, blank lines are nothing,
// leading blanks are nothing. A line `text NAME` starts a text that rows use
// by that name, a word; a line `row A NAME THAT READS AS A SENTENCE` starts a
// row, whose test is that sentence in camel case after the file's name, such
// as Rows/CliRow.Runs/Stamps_TheMatchingRecordsAreWrittenSilently. Each
// sentence is a test of its own in its file. A row's lines:
//
//   only posix | only windows    the row runs in that text mode only
//   folder PATH                  a folder made before the run
//   link PATH TARGET             a symbolic link made before the run
//   file PATH                    an input, the text lines after it its bytes
//   file PATH from REPO-PATH     an input with the bytes of a file of the repo
//   env NAME=VALUE               put in the run's environment
//   stdin PATH                   standard input from that file of the folder
//   piped                        standard input and output through pipes
//   redirect SHELL-TEXT          more redirections, after the others
//   args WORD...                 the arguments (more such lines add more)
//   status N                     the exit status
//   stdout | stderr              the text lines after it are its bytes
//   output PATH [from REPO-PATH] a file the run writes, its bytes to be
//   absent PATH                  a file the run must not create
//
// Standard output and standard error are empty unless given. The text of a
// `file`, `output`, `stdout`, `stderr` or `text` is the lines after it that
// start with '|' or '@'. '| ' is followed by a line, which the text holds
// with a line end LF; a '|' alone is an empty line. No control character
// stands in a line as it is (not even a tab or a CR): in a line, \\ is a
// backslash, \t a tab, \r a CR, \n an LF, \xHH any byte, and a backslash at
// its end leaves out the line end. A line may not end in a blank: \x20
// writes one. '@NAME' puts in a text given before, '@NAME crlf' the same
// with CR LF line ends. Arguments are words between blanks, with the same
// escapes and \" for a quote; a word in double quotes may hold blanks, and ""
// is empty. Each text is used. A path of the folder holds no '..'; the
// folders an input stands in are made for it. A fault of the data file fails a
// test named after its line.
//
// Inputs are written as they stand. What the tool writes (standard output,
// standard error, outputs) is expected in lines whose LF stands for the
// platform's line end, CR LF in Windows text mode (cli_helpers.h's Text()).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli_helpers.h"

namespace epochsieve {
namespace {

namespace fs = std::filesystem;

// The files that the helpers' runs leave in the folder, which no row may use.
const std::set<std::string> kRunFiles = {".stdout", ".stderr", ".status"};

struct Input {
  enum class Kind { kFolder, kFile, kLink } kind = Kind::kFile;
  std::string path;
  std::string bytes;  // a file's bytes, a link's target
};

struct Row {
  std::string source;  // where it stands: the data file and its line
  std::string name;    // the sentence
  std::string test_name;
  std::string error;  // why the data file cannot be read, for a row that fails with it
  std::string only;   // "posix", "windows" or empty
  std::vector<Input> inputs;
  std::vector<std::string> arguments;
  Invocation how;
  bool has_status = false;
  int status = 0;
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::string>> outputs;
  std::vector<std::string> absent;
};

// What GoogleTest shows of a row whose test fails.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.source << ": " << row.name;
}

// The sentence as one word for GoogleTest: each word's first letter made
// upper case, everything but ASCII letters and digits left out.
std::string CamelCase(const std::string& sentence) {
  std::string name;
  bool is_start = true;
  for (const char c : sentence) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) {
      name += is_start ? static_cast<char>(std::toupper(u)) : c;
      is_start = false;
    } else if (c == ' ' || c == '-' || c == '/' || c == '_') {
      is_start = true;
    }
  }
  return name;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one data file into rows. A fault of the file becomes a row that
// fails with it, so that the suite cannot pass over it.
class DataFile {
 public:
  DataFile(std::string path, std::string label, std::string repo)
      : path_(std::move(path)), label_(std::move(label)), repo_(std::move(repo)) {}

  std::vector<Row> Read() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
      Fail(0, "cannot open the data file");
      return rows_;
    }
    for (std::string line; std::getline(in, line);) {
      lines_.push_back(line);
    }
    // A CR, a tab or another control character inside a line does not show;
    // an escape writes it.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string line = Trimmed(lines_[i]);
      if (std::any_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        Fail(i + 1, "a control character in the line: an escape writes it");
        return rows_;
      }
    }
    try {
      Parse();
    } catch (const std::runtime_error& fault) {
      Fail(number_, fault.what());
    }
    return rows_;
  }

 private:
  [[noreturn]] void Fault(const std::string& what) { throw std::runtime_error(what); }

  void Fail(std::size_t line, const std::string& what) {
    Row row;
    row.source = path_ + ":" + std::to_string(line);
    row.name = "the data file cannot be read";
    row.test_name = label_ + "_Line" + std::to_string(line) + "CannotBeRead";
    row.error = row.source + ": " + what;
    rows_.push_back(row);
  }

  static std::string Trimmed(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? "" : line.substr(start);
  }

  // The bytes of a text line after '| ', its escapes read.
  std::string Unescape(const std::string& text, bool is_line) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        bytes += text[i];
        continue;
      }
      if (++i == text.size()) {
        if (!is_line) Fault("a backslash ends the word");
        return bytes;  // no line end
      }
      switch (text[i]) {
      case '\\':
        bytes += '\\';
        break;
      case '"':
        bytes += '"';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) Fault("\\x needs two hexadecimal digits");
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        Fault(std::string("unknown escape \\") + text[i]);
      }
    }
    return is_line ? bytes + '\n' : bytes;
  }

  // The words of an `args` line.
  std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
      if (i == text.size()) return words;
      std::string raw;
      if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          if (text[i] == '\\' && i + 1 < text.size()) raw += text[i++];
          raw += text[i++];
        }
        if (i == text.size()) Fault("a quote that does not close");
        ++i;
        if (i < text.size() && text[i] != ' ' && text[i] != '\t') Fault("text after a quote");
      } else {
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
          raw += text[i++];
      }
      words.push_back(Unescape(raw, false));
    }
  }

  // The text lines that follow the current line.
  std::string Text() {
    std::string bytes;
    while (number_ < lines_.size()) {
      const std::string line = Trimmed(lines_[number_]);
      if (line.empty() || (line[0] != '|' && line[0] != '@')) break;
      ++number_;
      if (line.back() == ' ' || line.back() == '\t') Fault("a line that ends in a blank");
      if (line[0] == '@') {
        std::istringstream parts(line.substr(1));
        std::string name, how, more;
        parts >> name >> how >> more;
        const auto found = texts_.find(name);
        if (found == texts_.end()) Fault("no text named '" + name + "'");
        if (!more.empty() || (!how.empty() && how != "crlf")) Fault("'@NAME' or '@NAME crlf'");
        bytes += how == "crlf" ? CrLf(found->second) : found->second;
        used_.insert(name);
      } else if (line == "|") {
        bytes += '\n';
      } else if (line.starts_with("| ")) {
        bytes += Unescape(line.substr(2), true);
      } else {
        Fault("a text line is '|' alone or starts with '| '");
      }
    }
    return bytes;
  }

  std::string Repo(const std::string& path) {
    std::ifstream in(repo_ + "/" + path, std::ios::binary);
    if (!in) Fault("no file '" + path + "' in the repository");
    return ReadFile(repo_ + "/" + path);
  }

  // A path inside the folder, in the form the folder's listing gives.
  std::string Checked(const std::string& path) {
    if (path.empty() || path.starts_with("/") || path.find("..") != std::string::npos)
      Fault("a path inside the folder: '" + path + "'");
    if (kRunFiles.count(path) != 0) Fault("'" + path + "' is the runner's own");
    return path;
  }

  void Parse() {
    Row* row = nullptr;
    std::set<std::string> names;
    while (number_ < lines_.size()) {
      const std::string line = Trimmed(lines_[number_++]);
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find(' ');
      const std::string key = line.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : Trimmed(line.substr(space));
      if (key == "text") {
        if (rest.empty() || rest.find_first_of(" \t") != std::string::npos ||
            texts_.count(rest) != 0)
          Fault("a text needs a name of its own, a word");
        texts_[rest] = Text();
        continue;
      }
      if (key == "row") {
        Finish(row);
        const std::string test_name = label_ + "_" + CamelCase(rest);
        if (CamelCase(rest).empty()) Fault("a row needs a name");
        if (!names.insert(test_name).second) Fault("a second row named " + test_name);
        rows_.emplace_back();
        row = &rows_.back();
        row->source = path_ + ":" + std::to_string(number_);
        row->name = rest;
        row->test_name = test_name;
        continue;
      }
      if (row == nullptr) Fault("'" + key + "' before the first row");
      const std::vector<std::string> words = Words(rest);
      const auto path_and_bytes = [&]() {
        if (words.size() == 1) return std::make_pair(Checked(words[0]), Text());
        if (words.size() != 3 || words[1] != "from") Fault(key + " PATH [from REPO-PATH]");
        return std::make_pair(Checked(words[0]), Repo(words[2]));
      };
      if (key == "only") {
        if (rest != "posix" && rest != "windows") Fault("only posix or only windows");
        row->only = rest;
      } else if ((key == "folder" || key == "link" || key == "file") && !words.empty() &&
                 std::any_of(row->inputs.begin(), row->inputs.end(),
                             [&](const Input& input) { return input.path == words[0]; })) {
        Fault("a second input named '" + words[0] + "'");
      } else if (key == "output" && !words.empty() &&
                 std::any_of(row->outputs.begin(), row->outputs.end(),
                             [&](const auto& output) { return output.first == words[0]; })) {
        Fault("a second output named '" + words[0] + "'");
      } else if (key == "folder") {
        if (words.size() != 1) Fault("folder PATH");
        row->inputs.push_back({Input::Kind::kFolder, Checked(words[0]), ""});
      } else if (key == "link") {
        if (words.size() != 2) Fault("link PATH TARGET");
        row->inputs.push_back({Input::Kind::kLink, Checked(words[0]), words[1]});
      } else if (key == "file") {
        auto [path, bytes] = path_and_bytes();
        row->inputs.push_back({Input::Kind::kFile, path, bytes});
      } else if (key == "output") {
        row->outputs.push_back(path_and_bytes());
      } else if (key == "absent") {
        if (words.size() != 1) Fault("absent PATH");
        row->absent.push_back(Checked(words[0]));
      } else if (key == "env") {
        if (words.size() != 1 || words[0].find('=') == std::string::npos) Fault("env NAME=VALUE");
        const std::size_t equals = words[0].find('=');
        row->how.environment += (row->how.environment.empty() ? "" : " ") +
                                words[0].substr(0, equals + 1) + Quote(words[0].substr(equals + 1));
      } else if (key == "stdin") {
        if (words.size() != 1) Fault("stdin PATH");
        row->how.input = Checked(words[0]);
      } else if (key == "piped" && rest.empty()) {
        row->how.is_piped = true;
      } else if (key == "redirect" && !rest.empty()) {
        row->how.redirections = rest;
      } else if (key == "args") {
        row->arguments.insert(row->arguments.end(), words.begin(), words.end());
      } else if (key == "status") {
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos)
          Fault("status N");
        row->has_status = true;
        row->status = std::stoi(rest);
      } else if (key == "stdout" && rest.empty()) {
        row->out = Text();
      } else if (key == "stderr" && rest.empty()) {
        row->err = Text();
      } else {
        Fault("a line that is no part of a row: '" + line + "'");
      }
    }
    Finish(row);
    for (const auto& [name, bytes] : texts_) {
      if (used_.count(name) == 0) Fault("no row uses the text '" + name + "'");
    }
  }

  void Finish(Row* row) {
    if (row != nullptr && !row->has_status) Fault(row->source + ": the row gives no status");
  }

  std::string path_;
  std::string label_;
  std::string repo_;
  std::vector<std::string> lines_;
  std::size_t number_ = 0;
  std::map<std::string, std::string> texts_;
  std::set<std::string> used_;
  std::vector<Row> rows_;
};

// Every row of every data file that the build names.
std::vector<Row> AllRows() {
  std::vector<Row> rows;
  std::istringstream names(EPOCHSIEVE_CLI_ROWS);
  for (std::string name; names >> name;) {
    // bad_inputs.txt gives BadInputs_…, so that -R BadInput finds its rows.
    std::string label;
    bool is_start = true;
    for (const char c : fs::path(name).stem().string()) {
      if (c == '_') {
        is_start = true;
        continue;
      }
      label += is_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      is_start = false;
    }
    DataFile file(EPOCHSIEVE_SOURCE_DIR "/tests/cli/" + name, label, EPOCHSIEVE_SOURCE_DIR);
    for (Row& row : file.Read())
      rows.push_back(std::move(row));
  }
  return rows;
}

// What the folder holds after a run: each path, and a file's bytes.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (auto entry = fs::recursive_directory_iterator(folder);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string path = entry->path().lexically_relative(folder).generic_string();
    if (kRunFiles.count(path) != 0) continue;
    if (entry->is_symlink()) {
      found[path] = "(a link to " + fs::read_symlink(entry->path()).string() + ")";
      entry.disable_recursion_pending();
    } else if (entry->is_directory()) {
      found[path] = "(a folder)";
    } else {
      found[path] = ReadFile(entry->path());
    }
  }
  return found;
}

class CliRow : public Cli, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("epochsieve-row-" + GetParam().test_name + "-" +
                                        std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
};

TEST_P(CliRow, Runs) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.source + ": " + row.name);
  ASSERT_EQ(row.error, "");
  const bool is_windows = IsWindowsTextMode();
  if (row.only == "posix" && is_windows) GTEST_SKIP() << "a row for POSIX text mode";
  if (row.only == "windows" && !is_windows) GTEST_SKIP() << "a row for Windows text mode";

  // What the folder must hold afterwards: the inputs as they were, with the
  // folders they stand in, and the outputs as expected.
  std::map<std::string, std::string> expected;
  // The folders an input stands in are made for it; those of an output must
  // be there afterwards, made by the row or by the run.
  const auto add_parents = [&](const std::string& path, bool is_made) {
    for (fs::path parent = fs::path(path).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      if (is_made) fs::create_directories(Path(parent.string()));
      expected[parent.generic_string()] = "(a folder)";
    }
  };
  for (const Input& input : row.inputs) {
    add_parents(input.path, true);
    switch (input.kind) {
    case Input::Kind::kFolder:
      fs::create_directories(Path(input.path));
      expected[input.path] = "(a folder)";
      break;
    case Input::Kind::kLink:
      fs::create_symlink(input.bytes, Path(input.path));
      expected[input.path] = "(a link to " + input.bytes + ")";
      break;
    case Input::Kind::kFile:
      WriteFile(Path(input.path), input.bytes);
      expected[input.path] = input.bytes;
      break;
    }
  }
  for (const auto& [path, bytes] : row.outputs) {
    add_parents(path, false);
    expected[path] = Text(bytes);
  }

  const Result result = Run(row.arguments, row.how);
  EXPECT_EQ(result.status, row.status);
  EXPECT_EQ(result.out, Text(row.out));
  EXPECT_EQ(result.err, Text(row.err));
  const std::map<std::string, std::string> found = Listing(dir_);
  for (const auto& [path, bytes] : expected) {
    const auto at = found.find(path);
    if (at == found.end()) {
      ADD_FAILURE() << "no " << path << " after the run";
    } else {
      EXPECT_EQ(at->second, bytes) << path;
    }
  }
  for (const auto& [path, bytes] : found) {
    EXPECT_EQ(expected.count(path), 1u) << "the run left " << path << ", which the row does not "
                                        << "give, holding '" << bytes << "'";
  }
  for (const std::string& path : row.absent) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path(path)))) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliRow, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                           return row.param.test_name;
                         });

}  // namespace
}  // namespace epochsieve
