// read_excel on any file taken as a whole archive: a read either yields UTF-8 headers and rows exactly as
// wide as them with no box, or no headers, no rows and exactly one error box. Nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/FileImporter.h"
#include "fuzz/read_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ScratchFile file("input.xlsx", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::KeptMessages messages;
  const FileContents contents = FileImporter::read_file(file.path(), messages);
  fuzz::check(contents.rows.has_value(), "a workbook read always has rows");
  if (!messages.errors.empty()) {
    fuzz::check(messages.errors.size() == 1, "a failed read shows one box");
    fuzz::check(contents.rows->empty() && contents.headers.empty(), "a failed read keeps nothing");
    return 0;
  }
  fuzz::check_contents(contents, true);
  return 0;
}
