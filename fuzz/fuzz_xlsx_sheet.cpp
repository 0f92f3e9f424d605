// A worksheet part alone, streamed through XlsxXmlStream into XlsxSheetReader with the shared strings and cell
// styles of a small workbook: the read either ends with an XlsxError or yields UTF-8 headers and rows exactly
// as wide as them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/XlsxError.h"
#include "files/XlsxSheetReader.h"
#include "files/XlsxXmlStream.h"
#include "fuzz/workbook_parts.h"

namespace {

struct Tables {
  XlsxSharedStrings strings;
  XlsxCellStyles styles;
};

// Read once from a scratch workbook: the sheet is what varies.
const Tables& tables() {
  static const Tables kTables = [] {
    const fuzz::ScratchZip zip("tables.xlsx", fuzz::workbook_parts());
    const XlsxArchive archive(zip.path());
    return Tables{XlsxSharedStrings::read(archive, "xl/sharedStrings.xml"),
                  XlsxCellStyles::read(archive, "xl/styles.xml")};
  }();
  return kTables;
}

}  // namespace

// Input: one byte (bit 0: the 1904 date system; bits 1-7: the piece length, 0 for the whole part at once),
// then the part's XML.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool date1904 = data[0] & 1;
  const size_t piece = data[0] >> 1;
  std::string_view xml(reinterpret_cast<const char*>(data + 1), size - 1);

  XlsxSheetReader reader(tables().strings, tables().styles, date1904);
  try {
    XlsxXmlStream stream(reader, "xl/worksheets/sheet1.xml");
    while (!xml.empty()) {
      const size_t n = piece == 0 || piece > xml.size() ? xml.size() : piece;
      stream.feed(xml.data(), n);
      xml.remove_prefix(n);
    }
    stream.finish();
  } catch (const XlsxError&) {
    return 0;
  }
  fuzz::check_contents(reader.take(), true);
  return 0;
}
