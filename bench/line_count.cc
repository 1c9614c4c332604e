// The yardsticks for the benchmark: read a file in blocks of 1 MiB and count
// its LF characters with memchr, which is as fast as a program that looks at
// every line can read it.
//
//   epochsieve_line_count [--threads N] FILE
//
// With one thread (the default) the file is read in one pass, in file order;
// with N threads each takes the next block not yet taken and reads it by
// offset (pread), as many at once as there are threads, the fastest a
// program that reads a file in parts on N threads can look at it.
//
//   epochsieve_line_count --write-lines RECORDS OUT
//
// writes the lines of RECORDS (a run's output) to OUT with one write each,
// as the tool writes and flushes each record: the least time a run that
// writes those records can take, whatever it reads.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::uint64_t CountLines(const char* p, const char* end) {
  std::uint64_t lines = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++lines;
    ++p;
  }
  return lines;
}

int CountInOnePass(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  std::vector<char> block(kBlock);
  std::uint64_t lines = 0;
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
    lines += CountLines(block.data(), block.data() + got);
  std::fclose(file);
  std::printf("%llu\n", static_cast<unsigned long long>(lines));
  return 0;
}

int CountOnThreads(const char* path, unsigned threads) {
  const int fd = open(path, O_RDONLY);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(path);
    return 2;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::uint64_t blocks = (size + kBlock - 1) / kBlock;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> lines{0};
  std::atomic<bool> is_failed{false};
  const auto work = [&] {
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock);
    std::uint64_t counted = 0;
    for (std::uint64_t index; (index = next.fetch_add(1)) < blocks;) {
      std::size_t done = 0;
      const std::uint64_t offset = index * kBlock;
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - offset));
      while (done < wanted) {
        const ssize_t got =
            pread(fd, block.get() + done, wanted - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
          is_failed = true;
          return;
        }
        done += static_cast<std::size_t>(got);
      }
      counted += CountLines(block.get(), block.get() + done);
    }
    lines += counted;
  };
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i)
    workers.emplace_back(work);
  for (std::thread& worker : workers)
    worker.join();
  close(fd);
  if (is_failed) {
    std::fprintf(stderr, "%s: a read failed\n", path);
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(lines.load()));
  return 0;
}

int WriteLines(const char* records, const char* path) {
  std::FILE* file = std::fopen(records, "rb");
  if (file == nullptr) {
    std::perror(records);
    return 2;
  }
  std::string text;
  std::vector<char> block(kBlock);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
    text.append(block.data(), got);
  std::fclose(file);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path);
    return 2;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (write(fd, text.data() + at, end - at) != static_cast<ssize_t>(end - at)) {
      std::perror(path);
      return 2;
    }
    at = end;
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-lines") return WriteLines(argv[2], argv[3]);
  unsigned threads = 1;
  int first = 1;
  if (argc == 4 && std::string(argv[1]) == "--threads") {
    threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    first = 3;
  }
  if (argc != first + 1) {
    std::fputs("usage: epochsieve_line_count [--threads N] FILE\n", stderr);
    return 1;
  }
  return threads == 1 ? CountInOnePass(argv[first]) : CountOnThreads(argv[first], threads);
}
