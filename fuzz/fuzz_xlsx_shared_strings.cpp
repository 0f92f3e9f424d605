// A shared strings part alone, read by XlsxSharedStrings from an archive that holds only it: the read either
// ends with an XlsxError or yields a table whose every entry is UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/XlsxError.h"
#include "files/XlsxSharedStrings.h"
#include "fuzz/workbook_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const fuzz::ScratchZip zip("strings.xlsx", {{"xl/sharedStrings.xml", std::string(xml)}});
  try {
    const XlsxArchive archive(zip.path());
    const XlsxSharedStrings table = XlsxSharedStrings::read(archive, "xl/sharedStrings.xml");
    for (size_t i = 0; i < table.size(); ++i) fuzz::check(text::is_valid_utf8(table[i]), "shared strings are UTF-8");
  } catch (const XlsxError&) {
  }
  return 0;
}
