// read_excel: the boundary of a workbook read, where its failures become the error box.
#include <exception>

#include "files/FileImporter.h"
#include "files/XlsxSheetReader.h"

FileContents FileImporter::read_excel(const std::string& path, Messages& messages) {
  try {
    return read_workbook(path);
  } catch (const std::exception& e) {
    messages.show_error("Erro ao ler Excel: " + std::string(e.what()));
    return FileContents{Rows{}, {}};
  }
}
