// The yardstick for the benchmark: reads a file in large blocks and counts
// its LF characters with memchr, which is as fast as a program that looks at
// every line can read it.

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: epochsieve_line_count FILE\n", stderr);
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<char> block(std::size_t{1} << 20);
  unsigned long long lines = 0;
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
    const char* p = block.data();
    const char* end = p + got;
    while (
        (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
      ++lines;
      ++p;
    }
  }
  std::fclose(file);
  std::printf("%llu\n", lines);
  return 0;
}
