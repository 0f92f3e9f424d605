// A workbook part alone, in an otherwise valid workbook: the layout either fails with an XlsxError or names
// a clean sheet part, and the whole read then either succeeds with rows exactly as wide as the headers or
// shows one box.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/XlsxError.h"
#include "files/xlsx_workbook.h"
#include "fuzz/workbook_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const fuzz::ScratchZip zip("workbook.xlsx", fuzz::workbook_parts_with("xl/workbook.xml", xml));
  try {
    const XlsxArchive archive(zip.path());
    const WorkbookLayout layout = read_workbook_layout(archive);
    fuzz::check(fuzz::is_clean_part_name(layout.sheet_part), "the sheet part is a clean part name");
  } catch (const XlsxError&) {
  }
  fuzz::check_workbook_read(zip.path());
  return 0;
}
