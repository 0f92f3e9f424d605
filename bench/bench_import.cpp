// Reads a file and imports it with TextToDatabase, every header mapped to the table column of the same
// position. Prints, on one line:
//   <read seconds> <insert seconds> <imported> <failed> <peak RSS KiB> <bytes of the summary's details>
//   bench_import CONNECTION_TEXT TABLE FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/PrintingMessages.h"
#include "db/TextToDatabase.h"
#include "files/FileImporter.h"

namespace {

long count_after(const std::string& summary, const std::string& label) {
  const auto at = summary.find(label);
  return at == std::string::npos ? 0 : std::stol(summary.substr(at + label.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: %s CONEXAO TABELA ARQUIVO\n", argv[0]);
    return 2;
  }
  using clock = std::chrono::steady_clock;
  PrintingMessages messages;
  const auto t0 = clock::now();
  FileContents contents = FileImporter::read_file(argv[3], messages);
  const auto t1 = clock::now();
  if (!contents.rows) return 1;

  FieldMapping mapping;
  for (size_t i = 0; i < contents.headers.size(); ++i) mapping.emplace_back(contents.headers[i], i);
  TextToDatabase importer(argv[1], messages);
  const auto t2 = clock::now();
  const bool shown = importer.insert_data(argv[2], mapping, &*contents.rows, true);
  const auto t3 = clock::now();
  if (!shown) return 1;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %.3f %ld %ld %ld %zu\n", std::chrono::duration<double>(t1 - t0).count(),
              std::chrono::duration<double>(t3 - t2).count(),
              count_after(messages.last_info, "Linhas importadas com sucesso: "),
              count_after(messages.last_info, "Linhas com erro: "), usage.ru_maxrss, messages.last_details_bytes);
  return 0;
}
