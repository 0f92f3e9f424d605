#pragma once
// What a file read yields: the cleaned header texts of the first row and the data rows.
// Owns both; rows is null after a failed read of a text file or a file of unsupported kind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Rows.h"

struct FileContents {
  std::optional<Rows> rows;
  std::vector<std::string> headers;
  // For a CSV file that ends inside a quoted field: the line (from 1) of the quote that opened it. The rest
  // of the file is that field's text, as the dialect has it; the window warns of it.
  std::optional<uint64_t> unclosed_quote_line = std::nullopt;
};
