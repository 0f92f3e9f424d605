// read_csv on any file, through read_file's boundary: the read either yields UTF-8 headers and rows at least
// as wide as them with no box, or null rows and exactly one error box. Nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/FileImporter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::ScratchFile file("input.csv", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::KeptMessages messages;
  const FileContents contents = FileImporter::read_file(file.path(), messages);
  if (!contents.rows) {
    fuzz::check(messages.errors.size() == 1, "a failed read shows one box");
    return 0;
  }
  fuzz::check(messages.errors.empty(), "a successful read shows no box");
  fuzz::check_contents(contents, false);
  return 0;
}
