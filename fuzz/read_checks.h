#pragma once
// The properties the fuzz targets check on a read: what every successful read promises, the read of a
// text file and of a workbook through the readers' boundary, and a splitter for inputs made of pieces.
// Stateless. Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Rows.h"
#include "common/text.h"
#include "files/FileContents.h"
#include "files/FileImporter.h"
#include "fuzz/KeptMessages.h"
#include "fuzz/ScratchFile.h"
#include "fuzz/check.h"

namespace fuzz {

// The promises every successful read keeps: the texts are UTF-8 and every row is as wide as the headers
// (wider only where a text file's row has more fields).
inline void check_contents(const FileContents& contents, bool rows_exactly_as_wide) {
  check(contents.rows.has_value(), "a successful read has rows");
  for (const std::string& header : contents.headers) check(text::is_valid_utf8(header), "headers are UTF-8");
  const Rows& rows = *contents.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Rows::Row row = rows[i];
    if (rows_exactly_as_wide)
      check(row.size() == contents.headers.size(), "every row is exactly as wide as the headers");
    else
      check(row.size() >= contents.headers.size(), "every row is at least as wide as the headers");
    for (size_t k = 0; k < row.size(); ++k) check(text::is_valid_utf8(row.text(k)), "cells are UTF-8");
  }
}

// The input as a text file named `name`, read through read_file's boundary: either UTF-8 headers and rows at
// least as wide as them with no box, or null rows and exactly one error box.
inline int check_text_file_read(std::string_view name, const uint8_t* data, size_t size) {
  const ScratchFile file(name, std::string_view(reinterpret_cast<const char*>(data), size));
  KeptMessages messages;
  const FileContents contents = FileImporter::read_file(file.path(), messages);
  if (!contents.rows) {
    check(messages.errors.size() == 1, "a failed read shows one box");
    return 0;
  }
  check(messages.errors.empty(), "a successful read shows no box");
  check_contents(contents, false);
  return 0;
}

// Reads the workbook at `path` through read_excel, as the window would: at most one box, and where none
// was shown the contents hold.
inline void check_workbook_read(const std::string& path) {
  KeptMessages messages;
  const FileContents contents = FileImporter::read_excel(path, messages);
  check(messages.errors.size() <= 1, "a read shows at most one box");
  if (messages.errors.empty()) check_contents(contents, true);
}

// Splits data at every occurrence of separator; n separators give n + 1 pieces.
inline std::vector<std::string_view> split(std::string_view data, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = data.find(separator);
    pieces.push_back(data.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    data.remove_prefix(at + separator.size());
  }
}

}  // namespace fuzz
