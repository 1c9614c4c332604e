// Times Epochsieve against two line counters on generated data, in one run,
// and prints a table: size, the time of each, Epochsieve's ratio to each,
// its CPU time and peak memory. The one-thread counter reads the file in one
// pass; the parallel one reads it in blocks on as many threads as the tool
// uses by default, the fastest any program that looks at every line could
// read it so. A case that tries an input the index must not be slowed down
// by also gives its time as a multiple of the ordinary case of the same
// size; a case that reads an input through a pipe, as a multiple of the same
// input read from its file. The runs of a case alternate: one-thread count,
// parallel count, Epochsieve, and again, so a machine whose speed drifts
// slows all three alike; each takes its best run.
//
// Each record is written and flushed as it is complete, so a run can take
// no less than one write per record either: the floor of a case is the
// larger of the parallel count and the time a writer takes to write the
// case's records to a file one write each (timed in the same alternation,
// after a first run of the tool that makes them), and "x floor" is the
// tool's time over it.
//
//   epochsieve_bench [--data DIR] [--repeat N] [--only NAME,...] [--tool PATH]
//                    [--count-threads N]
//
// --tool times another build of Epochsieve on the same data;
// --count-threads sets the parallel counter's threads (the default: one per
// core, at most 16, as the tool's own default).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generate_data.h"

namespace {

namespace fs = std::filesystem;
using epochsieve::bench::DataSize;
using epochsieve::bench::DataStyle;

// Which input, if any, the tool reads from standard input, fed through a pipe
// by a writer that copies its file as cat does.
enum class Piped { kNone, kPos, kStamps };

// Writes the pos and timestamp files of a case that GenerateData does not.
using Generator = std::function<bool(const fs::path& pos, const fs::path& stamps)>;

struct Case {
  const char* name;
  const char* pos;     // data set of the pos file
  const char* stamps;  // data set of the timestamp file
  DataSize size;
  std::vector<std::string> options;
  DataStyle style = {};
  const char* normal = nullptr;  // the ordinary case of the same size
  Piped piped = Piped::kNone;
  Generator generate = nullptr;
  // The pos file's lines when it holds only the first lines of the log that
  // the stamps were drawn from; 0 for all of them.
  std::uint64_t pos_lines = 0;
};

struct Timing {
  double seconds = 0;
  // User and system time of the process and all its threads.
  double cpu_seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Copies a file into a pipe in writes of 128 KiB, as cat does, and exits.
[[noreturn]] void FeedPipe(const std::string& path, int pipe_end) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) _exit(2);
  std::vector<char> block(std::size_t{128} << 10);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    for (std::size_t done = 0; done < got;) {
      const ssize_t written = write(pipe_end, block.data() + done, got - done);
      if (written <= 0) _exit(2);
      done += static_cast<std::size_t>(written);
    }
  }
  _exit(0);
}

// Runs a program with its output on /dev/null (or to a file) and its
// warnings on /dev/null, and measures its wall time and peak resident memory.
// With `piped_input`, the program's standard input is a pipe that the file
// of that name is written into while it runs.
Timing RunProgram(const std::vector<std::string>& arguments, const std::string& piped_input = "") {
  std::vector<char*> argv;
  for (const auto& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  int pipe_ends[2] = {-1, -1};
  if (!piped_input.empty() && pipe(pipe_ends) != 0) return Timing{};
  const auto start = std::chrono::steady_clock::now();
  pid_t feeder = -1;
  if (!piped_input.empty()) {
    feeder = fork();
    if (feeder == 0) {
      close(pipe_ends[0]);
      FeedPipe(piped_input, pipe_ends[1]);
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    if (!piped_input.empty()) {
      dup2(pipe_ends[0], STDIN_FILENO);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!piped_input.empty()) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (feeder > 0) {
    int feeder_status = 0;
    waitpid(feeder, &feeder_status, 0);
    if (!WIFEXITED(feeder_status) || WEXITSTATUS(feeder_status) != 0) status = 1 << 8;
  }
  Timing timing;
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.peak_kib = usage.ru_maxrss;
  timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return timing;
}

// Names built at run time live as long as the program.
const char* Keep(const std::string& text) {
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(text));
  return kept.back()->c_str();
}

std::uint64_t LineCount(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<std::uint64_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path data = EPOCHSIEVE_BENCH_DATA;
  int repeat = 3;
  std::string only;
  std::string tool_path = EPOCHSIEVE_EXE;
  unsigned count_threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--count-threads")
      count_threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    else if (flag == "--tool")
      tool_path = argv[i + 1];
    else if (flag == "--data")
      data = argv[i + 1];
    else if (flag == "--repeat")
      repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--only")
      only = "," + std::string(argv[i + 1]) + ",";
  }
  fs::create_directories(data);

  const auto long_line = [](std::uint64_t megabytes) -> Generator {
    return [megabytes](const fs::path& pos, const fs::path& stamps) {
      return epochsieve::bench::GenerateLongLine(pos.string(), stamps.string(),
                                                 megabytes * 1'000'000);
    };
  };
  // The 1m log with its LF written as CR, and the 1m stamps.
  const Generator cr_only = [&data](const fs::path& pos, const fs::path& stamps) {
    const fs::path plain = data / "1m.pos";
    return epochsieve::bench::GenerateData(plain.string(), stamps.string(), {1'000'000, 100'000},
                                           2021, !fs::exists(plain)) &&
           epochsieve::bench::CopyWithCrLineEnds(plain.string(), pos.string());
  };
  // The small stamps after a line of 100 MB, and the small log.
  const Generator long_stamp_line = [&data](const fs::path& pos, const fs::path& stamps) {
    const fs::path plain = data / "small.txt";
    return epochsieve::bench::GenerateData(pos.string(), plain.string(), {100'000, 1'000}, 2021,
                                           !fs::exists(pos)) &&
           epochsieve::bench::GenerateLongStampLine(stamps.string(), 100'000'000, plain.string());
  };

  // The large log, and its stamps as a camera's table: a header row, then
  // each stamp and a photo's name, read as events to the microsecond.
  const Generator events_table = [&data](const fs::path& pos, const fs::path& stamps) {
    const fs::path plain = data / "large.txt";
    if (!epochsieve::bench::GenerateData(pos.string(), plain.string(), {10'000'000, 100'000}, 2021,
                                         !fs::exists(pos))) {
      return false;
    }
    std::ifstream in(plain);
    std::ofstream out(stamps);
    out << "time,photo\n";
    std::string line;
    for (std::uint64_t number = 1; std::getline(in, line); ++number)
      out << line << ",IMG_" << number << ".JPG\n";
    return static_cast<bool>(out);
  };

  std::vector<Case> cases = {
      {"example", "", "", {0, 0}, {}},
      {"small", "small", "small", {100'000, 1'000}, {}},
      {"large", "large", "large", {10'000'000, 100'000}, {}},
      {"large-10k", "large", "large-10k", {10'000'000, 10'000}, {}},
      {"large-1m", "large", "large-1m", {10'000'000, 1'000'000}, {}},
      {"large-nearest", "large", "large", {10'000'000, 100'000}, {"--nearest"}},
      {"large-interpolate", "large", "large", {10'000'000, 100'000}, {"--interpolate"}},
      // The options of the log and the formats, with the workers, next to
      // the same mode without them.
      {"large-geodetic", "large", "large", {10'000'000, 100'000}, {"--geodetic"}, {}, "large"},
      {"large-format", "large", "large", {10'000'000, 100'000}, {"--format", "csv"}, {}, "large"},
      {"large-time-scale",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--time-scale", "utc"},
       {},
       "large"},
      {"large-interpolate-geodetic",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--interpolate", "--geodetic"},
       {},
       "large-interpolate"},
      {"large-interpolate-format",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--interpolate", "--format", "csv"},
       {},
       "large-interpolate"},
      // One pass, without the workers of the pre-pass, in each mode, and the
      // options of a photo job next to the default record.
      {"large-events",
       "large",
       "large-events",
       {10'000'000, 100'000},
       {},
       {},
       "large",
       Piped::kNone,
       events_table},
      {"large-events-interpolate",
       "large",
       "large-events",
       {10'000'000, 100'000},
       {"--interpolate"},
       {},
       "large-interpolate",
       Piped::kNone,
       events_table},
      {"large-1-thread", "large", "large", {10'000'000, 100'000}, {"--threads", "1"}},
      {"large-nearest-1-thread",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--threads", "1", "--nearest"}},
      {"large-interpolate-1-thread",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--threads", "1", "--interpolate"},
       {},
       "large-1-thread"},
      {"large-photo-options-1-thread",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--threads", "1", "--offset", "18", "--label", "--values", "1-3,7-9"},
       {},
       "large-1-thread"},
      // The same with the stamps moved from UTC by the leap seconds of
      // their moments, and with the worse quality of interpolated records
      // from the header's Q and ns, next to the default record.
      {"large-time-scale-1-thread",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--threads", "1", "--time-scale", "utc", "--label", "--values", "1-3,7-9"},
       {},
       "large-1-thread"},
      {"large-interpolate-quality-1-thread",
       "large",
       "large",
       {10'000'000, 100'000},
       {"--threads", "1", "--interpolate", "--values", "1-5"},
       {},
       "large-1-thread"},
      // Inputs that once made the cost per line grow with the stamps: each
      // next to the ordinary case of its size, with one thread and with the
      // default. Listed stamps with a zone suffix, whose fraction reads as
      // -5 s; a window of a day, which holds every listed stamp; pos stamps
      // whose fraction reads as 10^10 s.
      {"1m", "1m", "1m", {1'000'000, 100'000}, {"--threads", "1"}},
      {"1m-zone",
       "1m",
       "1m-zone",
       {1'000'000, 100'000},
       {"--threads", "1"},
       {.is_zone_suffix = true},
       "1m"},
      {"1m-day",
       "1m",
       "1m",
       {1'000'000, 100'000},
       {"--threads", "1", "--tolerance", "86400"},
       {},
       "1m"},
      {"1m-threads", "1m", "1m", {1'000'000, 100'000}, {}},
      {"1m-zone-threads",
       "1m",
       "1m-zone",
       {1'000'000, 100'000},
       {},
       {.is_zone_suffix = true},
       "1m-threads"},
      {"1m-day-threads",
       "1m",
       "1m",
       {1'000'000, 100'000},
       {"--tolerance", "86400"},
       {},
       "1m-threads"},
      {"20k-1m", "20k", "20k-1m", {20'000, 1'000'000}, {"--threads", "1"}},
      {"20k-1m-frac",
       "20k-frac",
       "20k-1m",
       {20'000, 1'000'000},
       {"--threads", "1"},
       {.epoch_fraction = "1e10"},
       "20k-1m"},
      {"20k-1m-threads", "20k", "20k-1m", {20'000, 1'000'000}, {}},
      {"20k-1m-frac-threads",
       "20k-frac",
       "20k-1m",
       {20'000, 1'000'000},
       {},
       {.epoch_fraction = "1e10"},
       "20k-1m-threads"},
  };
  // Nearest and interpolate in windows that hold many listed stamps, next to
  // the same mode in the default window and to the first match in the same
  // window: the first 25k, 50k and 100k lines of the 1m log against its
  // 100k stamps in a window of a day; the whole log in a window of a minute.
  std::vector<Case> wide_cases;
  for (const char* lines : {"25k", "50k", "100k"}) {
    const std::uint64_t count = std::stoull(lines) * 1000;
    for (const char* mode : {"", "nearest", "interpolate"}) {
      const std::string base = std::string(lines) + (*mode != 0 ? "-" : "") + mode;
      const std::string day = std::string(lines) + "-day" + (*mode != 0 ? "-" : "") + mode;
      std::vector<std::string> options;
      if (*mode != 0) options.push_back(std::string("--") + mode);
      wide_cases.push_back({.name = Keep(base),
                            .pos = lines,
                            .stamps = "1m",
                            .size = {1'000'000, 100'000},
                            .options = options,
                            .pos_lines = count});
      options.insert(options.end(), {"--tolerance", "86400"});
      wide_cases.push_back({.name = Keep(day),
                            .pos = lines,
                            .stamps = "1m",
                            .size = {1'000'000, 100'000},
                            .options = options,
                            .normal = Keep(base),
                            .pos_lines = count});
    }
  }
  for (const char* mode : {"nearest", "interpolate"}) {
    const std::string base = std::string("1m-") + mode + "-threads";
    const std::string minute = std::string("1m-minute-") + mode + "-threads";
    const std::string option = std::string("--") + mode;
    wide_cases.push_back({.name = Keep(base),
                          .pos = "1m",
                          .stamps = "1m",
                          .size = {1'000'000, 100'000},
                          .options = {option}});
    wide_cases.push_back({.name = Keep(minute),
                          .pos = "1m",
                          .stamps = "1m",
                          .size = {1'000'000, 100'000},
                          .options = {option, "--tolerance", "60"},
                          .normal = Keep(base)});
  }
  wide_cases.push_back({.name = "large-day-interpolate",
                        .pos = "large",
                        .stamps = "large",
                        .size = {10'000'000, 100'000},
                        .options = {"--interpolate", "--tolerance", "86400"},
                        .normal = "large-interpolate"});
  // Both files' fractions far outside a second, in each mode: 9e30 and 10^10
  // on both sides, where the fractions cancel and the whole seconds decide.
  for (const char* mode : {"", "nearest", "interpolate"}) {
    const std::string suffix = *mode != 0 ? std::string("-") + mode : "";
    std::vector<std::string> options;
    if (*mode != 0) options.push_back(std::string("--") + mode);
    const std::string base = "20k-100k" + suffix;
    wide_cases.push_back({.name = Keep(base),
                          .pos = "20k",
                          .stamps = "20k-100k",
                          .size = {20'000, 100'000},
                          .options = options});
    wide_cases.push_back({.name = Keep("20k-100k-9e30" + suffix),
                          .pos = "20k-9e30",
                          .stamps = "20k-100k-9e30",
                          .size = {20'000, 100'000},
                          .options = options,
                          .style = {.epoch_fraction = "9e30", .event_fraction = "9e30"},
                          .normal = Keep(base)});
    wide_cases.push_back({.name = Keep("20k-100k-1e10" + suffix),
                          .pos = "20k-frac",
                          .stamps = "20k-100k-1e10",
                          .size = {20'000, 100'000},
                          .options = options,
                          .style = {.epoch_fraction = "1e10", .event_fraction = "1e10"},
                          .normal = Keep(base)});
  }
  // The same against the 100k stamps of the 1m log, nearly all at distinct
  // seconds, of which the first 20k lines cover one in fifty.
  for (const char* mode : {"", "nearest", "interpolate"}) {
    const std::string suffix = *mode != 0 ? std::string("-") + mode : "";
    std::vector<std::string> options;
    if (*mode != 0) options.push_back(std::string("--") + mode);
    const std::string base = "20k-mid" + suffix;
    wide_cases.push_back({.name = Keep(base),
                          .pos = "20k",
                          .stamps = "1m",
                          .size = {1'000'000, 100'000},
                          .options = options,
                          .pos_lines = 20'000});
    wide_cases.push_back({.name = Keep("20k-mid-9e30" + suffix),
                          .pos = "20k-9e30",
                          .stamps = "1m-9e30",
                          .size = {1'000'000, 100'000},
                          .options = options,
                          .style = {.epoch_fraction = "9e30", .event_fraction = "9e30"},
                          .normal = Keep(base),
                          .pos_lines = 20'000});
  }
  cases.insert(cases.end(), wide_cases.begin(), wide_cases.end());

  // A line that never ends for many megabytes, a file of CR-only line ends
  // (the 1m log as one line of 141 MB) and a timestamp line of 100 MB, each
  // read from its file and then through a pipe, which hands it over in reads
  // of at most 64 KiB: the cost of a pipe grows with its bytes, as a file's.
  const auto file_and_pipe = [&cases](const char* name, const char* piped_name, const char* pos,
                                      const char* stamps, Piped piped, Generator generate) {
    cases.push_back(
        {name, pos, stamps, {}, {"--threads", "1"}, {}, nullptr, Piped::kNone, generate});
    cases.push_back({piped_name, pos, stamps, {}, {"--threads", "1"}, {}, name, piped, generate});
  };
  file_and_pipe("line-50m", "line-50m-pipe", "line-50m", "line-50m", Piped::kPos, long_line(50));
  file_and_pipe("line-100m", "line-100m-pipe", "line-100m", "line-100m", Piped::kPos,
                long_line(100));
  file_and_pipe("line-200m", "line-200m-pipe", "line-200m", "line-200m", Piped::kPos,
                long_line(200));
  file_and_pipe("1m-cr", "1m-cr-pipe", "1m-cr", "1m", Piped::kPos, cr_only);
  file_and_pipe("stamp-line-100m", "stamp-line-100m-pipe", "small", "stamp-line-100m",
                Piped::kStamps, long_stamp_line);
  // The long line and the CR-only log from their files with the workers of
  // the pre-pass, next to one pass: the block where the line starts holds it,
  // and the workers whose blocks lie inside it only look for its end.
  cases.push_back({"line-200m-threads",
                   "line-200m",
                   "line-200m",
                   {},
                   {},
                   {},
                   "line-200m",
                   Piped::kNone,
                   long_line(200)});
  cases.push_back({"1m-cr-threads", "1m-cr", "1m", {}, {}, {}, "1m-cr", Piped::kNone, cr_only});

  std::printf("cores: %u; parallel count: %u threads\n\n", std::thread::hardware_concurrency(),
              count_threads);
  std::printf(
      "| case | pos lines | stamps | MB | count 1 thread s | count %u threads s | Epochsieve s | "
      "CPU s | x count 1 | x count %u | peak memory | records | x normal | write records s | "
      "x floor |\n",
      count_threads, count_threads);
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  const std::string count_threads_text = std::to_string(count_threads);
  std::vector<std::pair<std::string, double>> seconds_of;  // each case's best time
  for (const Case& c : cases) {
    if (!only.empty() && only.find("," + std::string(c.name) + ",") == std::string::npos) continue;
    fs::path pos, stamps;
    if (std::string(c.name) == "example") {
      pos = fs::path(EPOCHSIEVE_SOURCE_DIR) / "examples/flight.pos";
      stamps = fs::path(EPOCHSIEVE_SOURCE_DIR) / "examples/events.txt";
    } else {
      pos = data / (std::string(c.pos) + ".pos");
      stamps = data / (std::string(c.stamps) + ".txt");
      // The pos file depends only on its line count, style and the seed, so
      // cases that share it only write their own stamps; a case with a
      // generator of its own writes both.
      const std::uint64_t pos_lines = c.pos_lines != 0 ? c.pos_lines : c.size.pos_lines;
      if (c.generate) {
        if (!fs::exists(stamps) || !fs::exists(pos)) {
          std::fprintf(stderr, "generating %s ...\n", c.name);
          if (!c.generate(pos, stamps)) {
            std::fprintf(stderr, "cannot write %s\n", data.c_str());
            return 2;
          }
        }
      } else {
        if (!fs::exists(pos)) {
          std::fprintf(stderr, "generating %s ...\n", pos.c_str());
          if (!epochsieve::bench::GenerateData(pos.string(), "", {pos_lines, 0}, 2021, true,
                                               c.style)) {
            std::fprintf(stderr, "cannot write %s\n", data.c_str());
            return 2;
          }
        }
        if (!fs::exists(stamps)) {
          std::fprintf(stderr, "generating %s ...\n", stamps.c_str());
          if (!epochsieve::bench::GenerateData(pos.string(), stamps.string(), c.size, 2021, false,
                                               c.style)) {
            std::fprintf(stderr, "cannot write %s\n", data.c_str());
            return 2;
          }
        }
      }
    }
    const fs::path output = data / (std::string(c.name) + ".out");
    std::vector<std::string> tool = {tool_path};
    tool.insert(tool.end(), c.options.begin(), c.options.end());
    tool.insert(tool.end(), {c.piped == Piped::kPos ? "-" : pos.string(),
                             c.piped == Piped::kStamps ? "-" : stamps.string(), output.string()});
    const std::string piped_input = c.piped == Piped::kPos      ? pos.string()
                                    : c.piped == Piped::kStamps ? stamps.string()
                                                                : "";

    RunProgram({EPOCHSIEVE_LINE_COUNT, pos.string()});  // warm the page cache
    if (c.piped == Piped::kStamps) RunProgram({EPOCHSIEVE_LINE_COUNT, stamps.string()});
    // A first run makes the records that the floor's writer writes.
    if (RunProgram(tool, piped_input).status != 0) {
      std::fprintf(stderr, "%s: a run failed\n", c.name);
      return 1;
    }
    const fs::path floor_output = data / (std::string(c.name) + ".floor.out");
    Timing best_count, best_parallel, best_tool, best_write;
    best_count.seconds = best_parallel.seconds = best_tool.seconds = best_write.seconds = 1e300;
    for (int r = 0; r < repeat; ++r) {
      const Timing count = RunProgram({EPOCHSIEVE_LINE_COUNT, pos.string()});
      const Timing parallel =
          RunProgram({EPOCHSIEVE_LINE_COUNT, "--threads", count_threads_text, pos.string()});
      const Timing write = RunProgram(
          {EPOCHSIEVE_LINE_COUNT, "--write-lines", output.string(), floor_output.string()});
      const Timing run = RunProgram(tool, piped_input);
      if (count.status != 0 || parallel.status != 0 || write.status != 0 || run.status != 0) {
        std::fprintf(stderr, "%s: a run failed (status %d, %d, %d, %d)\n", c.name, count.status,
                     parallel.status, write.status, run.status);
        return 1;
      }
      if (count.seconds < best_count.seconds) best_count = count;
      if (parallel.seconds < best_parallel.seconds) best_parallel = parallel;
      if (write.seconds < best_write.seconds) best_write = write;
      // The best run's times, and the peak memory of all.
      const long peak_kib = std::max(best_tool.peak_kib, run.peak_kib);
      if (run.seconds < best_tool.seconds) best_tool = run;
      best_tool.peak_kib = peak_kib;
    }
    if (std::string(c.name) == "example") {
      // Too small for a rate: the time of a whole run is what counts.
      std::printf(
          "| example (%.1f ms per run, line counters %.1f ms and %.1f ms) | %llu | %llu | | | | | "
          "| | | %.1f MiB | %llu | | | |\n",
          best_tool.seconds * 1e3, best_count.seconds * 1e3, best_parallel.seconds * 1e3,
          static_cast<unsigned long long>(LineCount(pos)),
          static_cast<unsigned long long>(LineCount(stamps)),
          static_cast<double>(best_tool.peak_kib) / 1024.0,
          static_cast<unsigned long long>(LineCount(output)));
      continue;
    }
    seconds_of.emplace_back(c.name, best_tool.seconds);
    std::string times_normal;
    for (const auto& [name, seconds] : seconds_of) {
      if (c.normal == nullptr || name != c.normal) continue;
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", best_tool.seconds / seconds);
      times_normal = text;
    }
    const double mb = static_cast<double>(fs::file_size(pos)) / 1e6;
    const double floor = std::max(best_parallel.seconds, best_write.seconds);
    std::printf(
        "| %s | %llu | %llu | %.1f | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %.1f MiB | %llu | "
        "%s | %.3f | %.2f |\n",
        c.name, static_cast<unsigned long long>(LineCount(pos)),
        static_cast<unsigned long long>(LineCount(stamps)), mb, best_count.seconds,
        best_parallel.seconds, best_tool.seconds, best_tool.cpu_seconds,
        best_tool.seconds / best_count.seconds, best_tool.seconds / best_parallel.seconds,
        static_cast<double>(best_tool.peak_kib) / 1024.0,
        static_cast<unsigned long long>(LineCount(output)), times_normal.c_str(),
        best_write.seconds, best_tool.seconds / floor);
    std::fflush(stdout);
  }
  return 0;
}
