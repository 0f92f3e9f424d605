// A styles part alone, read by XlsxCellStyles from an archive that holds only it, and the number format
// classifier on the same bytes taken as a format code: neither fails other than with an XlsxError, and every
// cell style has one of the four kinds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/XlsxCellStyles.h"
#include "files/XlsxError.h"
#include "fuzz/workbook_parts.h"

namespace {

bool is_kind(NumberKind kind) {
  return kind == NumberKind::kNumber || kind == NumberKind::kDateTime || kind == NumberKind::kTime ||
         kind == NumberKind::kDuration;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  fuzz::check(is_kind(classify_format_code(xml)), "a format code has one of the four kinds");
  const fuzz::ScratchZip zip("styles.xlsx", {{"xl/styles.xml", std::string(xml)}});
  try {
    const XlsxArchive archive(zip.path());
    const XlsxCellStyles styles = XlsxCellStyles::read(archive, "xl/styles.xml");
    for (size_t i = 0; i <= size; ++i) fuzz::check(is_kind(styles.kind(i)), "a cell style has one of the four kinds");
    fuzz::check(styles.kind(size_t(-1)) == NumberKind::kNumber, "a style the workbook lacks is a plain number");
  } catch (const XlsxError&) {
  }
  return 0;
}
