// Reads one file with FileImporter::read_file and prints, on one line:
//   <seconds> <peak resident KiB> <rows> <headers>
// Run it in a child process per measurement so the peak belongs to this read alone.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/PrintingMessages.h"
#include "files/FileImporter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s ARQUIVO\n", argv[0]);
    return 2;
  }
  PrintingMessages messages;
  const auto start = std::chrono::steady_clock::now();
  FileContents contents = FileImporter::read_file(argv[1], messages);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (!contents.rows) return 1;
  std::printf("%.3f %ld %zu %zu\n", seconds, usage.ru_maxrss, contents.rows->size(), contents.headers.size());
  return messages.errors == 0 ? 0 : 1;
}
