// Reads the tags of many photos from the page cache and prints the time and
// the peak memory. Each photo is a JPEG with an Exif block of about 20 KB
// (the tags, and a maker note that the reader skips) and image data after
// it, left as a hole of the file: the reader never reads it, so the photos
// take no disk and no cache for it, and a run with larger image data shows
// that memory and time do not depend on it. Each photo is opened, read by
// offset (pread) through ReadPhotoTags and closed, as a run would.
//
//   epochsieve_exif_bench [--data DIR] [--photos N] [--image-mib N] [--repeat N]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "photos/exif_reader.h"
#include "tiff_builder.h"

namespace {

namespace fs = std::filesystem;
using epochsieve::TiffBuilder;
using Ifd = TiffBuilder::Ifd;

// The tags of a photo of a drone's flight, its maker note making the Exif
// block about 20 KB.
std::string ExifBlock(int index) {
  TiffBuilder b;
  b.Ascii(Ifd::kIfd0, 0x010f, "DJI").Ascii(Ifd::kIfd0, 0x0110, "FC6310");
  char time[32];
  std::snprintf(time, sizeof time, "2021:03:14 08:%02d:%02d", index / 60 % 60, index % 60);
  b.Ascii(Ifd::kExif, 0x9003, time).Ascii(Ifd::kExif, 0x9291, "123");
  b.Ascii(Ifd::kExif, 0x9011, "+01:00");
  b.Raw(Ifd::kExif, 0x927c, 7, 20000, std::string(20000, 'm'));
  b.Ascii(Ifd::kGps, 0x0001, "N").Rationals(Ifd::kGps, 0x0002, {{47, 1}, {22, 1}, {3679, 100}});
  b.Ascii(Ifd::kGps, 0x0003, "E").Rationals(Ifd::kGps, 0x0004, {{8, 1}, {32, 1}, {3010, 100}});
  b.Byte(Ifd::kGps, 0x0005, 0).Rationals(Ifd::kGps, 0x0006, {{4081234, 10000}});
  b.Ascii(Ifd::kGps, 0x001d, "2021:03:14");
  b.Rationals(Ifd::kGps, 0x0007,
              {{7, 1},
               {static_cast<std::uint32_t>(index / 60 % 60), 1},
               {static_cast<std::uint32_t>(index % 60 * 100 + 50), 100}});
  return b.Build();
}

long PeakMib(long kib) {
  return kib / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path data = EPOCHSIEVE_BENCH_DATA;
  int photos = 10000;
  long image_mib = 2;
  int repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--data")
      data = argv[i + 1];
    else if (option == "--photos")
      photos = std::atoi(argv[i + 1]);
    else if (option == "--image-mib")
      image_mib = std::atol(argv[i + 1]);
    else if (option == "--repeat")
      repeat = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 1;
    }
  }
  const fs::path folder = data / ("photos-" + std::to_string(image_mib) + "mib");
  fs::create_directories(folder);
  std::vector<fs::path> paths;
  std::uint64_t exif_bytes = 0;
  for (int i = 0; i < photos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "DJI_%05d.JPG", i);
    paths.push_back(folder / name);
    const std::string jpeg = epochsieve::JpegWithExif(ExifBlock(i));
    exif_bytes += jpeg.size();
    if (fs::exists(paths.back())) continue;
    {
      std::ofstream out(paths.back(), std::ios::binary);
      out << jpeg;
    }
    // The image data: a hole up to the photo's size.
    fs::resize_file(paths.back(), static_cast<std::uintmax_t>(image_mib) << 20);
  }

  // The peak before any photo is read, of the list of paths above all: the
  // reading itself is to add nothing to it.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  double best = 1e30;
  std::size_t with_time = 0;
  std::uint64_t bytes_read = 0;
  for (int run = 0; run < repeat; ++run) {
    with_time = 0;
    bytes_read = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& path : paths) {
      const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) {
        std::perror(path.c_str());
        return 2;
      }
      const auto tags = epochsieve::ReadPhotoTags(
          [descriptor, &bytes_read](std::uint64_t offset, std::span<char> to) -> std::ptrdiff_t {
            const ssize_t got =
                ::pread(descriptor, to.data(), to.size(), static_cast<off_t>(offset));
            if (got > 0) bytes_read += static_cast<std::uint64_t>(got);
            return got;
          });
      ::close(descriptor);
      const auto* read = std::get_if<epochsieve::PhotoTags>(&tags);
      if (read != nullptr && read->original_time && read->gps_time) ++with_time;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%d photos of %ld MiB (a %.1f KB Exif block each): best of %d runs %.3f s (%.1f us a "
      "photo), %zu with both times, %.1f KB read a photo, peak memory %ld MiB (%ld KiB before "
      "the reading, %ld KiB after)\n",
      photos, image_mib, static_cast<double>(exif_bytes) / photos / 1000, repeat, best,
      best / photos * 1e6, with_time, static_cast<double>(bytes_read) / photos / 1000,
      PeakMib(usage.ru_maxrss), before.ru_maxrss, usage.ru_maxrss);
  return with_time == static_cast<std::size_t>(photos) ? 0 : 1;
}
