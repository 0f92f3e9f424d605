#pragma once
// Turns a chosen data file into FileContents: read_file dispatches on the extension to the CSV, TXT or
// workbook reader. Stateless; each read opens and closes its file, and no partial rows survive a failure.
#include <string>

#include "common/Messages.h"
#include "files/FileContents.h"

class FileImporter {
 public:
  // Shows "Formato de arquivo não suportado: {ext}" or "Erro ao ler arquivo: {e}" and returns null rows
  // on failure; a workbook's own failures are shown by read_excel.
  static FileContents read_file(const std::string& path, Messages& messages);
  static std::string detect_encoding(const std::string& path);
  // Throw on failure.
  static FileContents read_csv(const std::string& path);
  static FileContents read_txt(const std::string& path);
  // Shows "Erro ao ler Excel: {e}" and returns (empty, empty) on failure.
  static FileContents read_excel(const std::string& path, Messages& messages);
};
