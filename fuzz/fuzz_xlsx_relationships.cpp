// The relationships parts alone, in an otherwise valid workbook: the package's _rels/.rels and the
// workbook's xl/_rels/workbook.xml.rels, whose targets lead the reader to its parts. Every name resolved from
// them is a clean part name, and the whole read either succeeds or shows one box.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/XlsxError.h"
#include "files/xlsx_workbook.h"
#include "fuzz/workbook_parts.h"

// Input: pieces separated by NUL (which XML cannot hold): the package relationships, the workbook
// relationships (the workbook's own when absent), then any number of source and target pairs for
// resolve_target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces =
      fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), std::string_view("\0", 1));
  fuzz::Parts parts = fuzz::workbook_parts_with("_rels/.rels", pieces[0]);
  if (pieces.size() > 1)
    for (auto& [name, text] : parts)
      if (name == "xl/_rels/workbook.xml.rels") text = std::string(pieces[1]);
  for (size_t k = 2; k + 1 < pieces.size(); k += 2)
    fuzz::check(fuzz::is_clean_part_name(resolve_target(std::string(pieces[k]), std::string(pieces[k + 1]))) ||
                    resolve_target(std::string(pieces[k]), std::string(pieces[k + 1])).empty(),
                "a resolved target is a clean part name or nothing");

  const fuzz::ScratchZip zip("relationships.xlsx", parts);
  try {
    const XlsxArchive archive(zip.path());
    const WorkbookLayout layout = read_workbook_layout(archive);
    fuzz::check(fuzz::is_clean_part_name(layout.sheet_part), "the sheet part is a clean part name");
    if (layout.shared_strings_part)
      fuzz::check(fuzz::is_clean_part_name(*layout.shared_strings_part) || layout.shared_strings_part->empty(),
                  "the shared strings part is a clean part name or nothing");
    if (layout.styles_part)
      fuzz::check(fuzz::is_clean_part_name(*layout.styles_part) || layout.styles_part->empty(),
                  "the styles part is a clean part name or nothing");
  } catch (const XlsxError&) {
  }
  fuzz::check_workbook_read(zip.path());
  return 0;
}
