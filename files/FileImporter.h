#pragma once
// Turns a chosen data file into FileContents: read_file dispatches on the extension to the CSV, TXT or
// workbook reader. Stateless; each read opens and closes its file, and no partial rows survive a failure
// or a cancel. The readers report their bytes to a borrowed Progress (detection pass, then the read).
#include <functional>
#include <string>
#include <vector>

#include "common/Messages.h"
#include "common/Progress.h"
#include "files/FileContents.h"

// The two passes of a text file read: the encoding detection, then the decoding into rows. Each opens the
// file anew; one that sees other bytes than the detection saw (the file shrank or grew) fails.
enum class TextPass { kDetection, kRead };
// Called once a pass has opened the file, before it reads a byte: the seam through which a test changes
// the file under the reader. Empty in the program.
using TextPassHook = std::function<void(TextPass)>;

class FileImporter {
 public:
  // Shows "Formato de arquivo não suportado: {ext}" or "Erro ao ler arquivo: {e}" and returns null rows
  // on failure; a workbook's own failures are shown by read_excel. A cancel returns null rows, no box.
  static FileContents read_file(const std::string& path, Messages& messages, Progress& progress = Progress::none());
  static std::string detect_encoding(const std::string& path, Progress& progress = Progress::none());
  // Throw on failure, and OperationCancelled on a cancel.
  static FileContents read_csv(const std::string& path, Progress& progress = Progress::none());
  static FileContents read_txt(const std::string& path, Progress& progress = Progress::none());
  // The same reads, calling on_pass_opened as each pass over a text file begins.
  static FileContents read_file(const std::string& path, Messages& messages, const TextPassHook& on_pass_opened,
                                Progress& progress = Progress::none());
  static FileContents read_csv(const std::string& path, const TextPassHook& on_pass_opened,
                               Progress& progress = Progress::none());
  static FileContents read_txt(const std::string& path, const TextPassHook& on_pass_opened,
                               Progress& progress = Progress::none());
  // Shows "Erro ao ler Excel: {e}" and returns (empty, empty) on failure; a cancel returns null rows, no box.
  static FileContents read_excel(const std::string& path, Messages& messages, Progress& progress = Progress::none());

  // True when read_file reads `path` as CSV and `headers` are one text holding ";": most likely a file
  // separated by semicolons, which the CSV reader splits at commas only.
  static bool semicolon_separated_csv(const std::string& path, const std::vector<std::string>& headers);
};
