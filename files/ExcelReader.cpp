// read_excel: the boundary of a workbook read, where its failures become the error box.
#include <exception>

#include "files/FileImporter.h"
#include "files/XlsxArchive.h"
#include "files/XlsxSheetReader.h"
#include "files/XlsxWorkbook.h"

namespace {

// Reads the active sheet; throws XlsxError (or std::bad_alloc) on any failure.
FileContents read_workbook(const std::string& path, Progress& progress) {
  const XlsxArchive archive(path);
  const WorkbookLayout layout = read_workbook_layout(archive);
  const SharedStrings strings =
      layout.shared_strings_part ? SharedStrings::read(archive, *layout.shared_strings_part, progress) : SharedStrings{};
  const CellStyles styles = layout.styles_part ? CellStyles::read(archive, *layout.styles_part) : CellStyles{};
  SheetReader reader(strings, styles, layout.date1904);
  archive.parse(layout.sheet_part, reader, progress, "Lendo a planilha");
  return reader.take();
}

}  // namespace

FileContents FileImporter::read_excel(const std::string& path, Messages& messages, Progress& progress) {
  try {
    return read_workbook(path, progress);
  } catch (const OperationCancelled&) {
    return FileContents{std::nullopt, {}};
  } catch (const std::exception& e) {
    messages.show_error("Erro ao ler Excel: " + std::string(e.what()));
    return FileContents{Rows{}, {}};
  }
}
