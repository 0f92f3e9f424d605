// read_txt on any file, through read_file's boundary: the read either yields UTF-8 headers and rows at least
// as wide as them with no box, or null rows and exactly one error box. Nothing else escapes.
#include <cstddef>
#include <cstdint>

#include "fuzz/read_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::check_text_file_read("input.txt", data, size);
}
