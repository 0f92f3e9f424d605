#pragma once
// What a file read yields: the cleaned header texts of the first row and the data rows.
// Owns both; rows is null after a failed read of a text file or a file of unsupported kind.
#include <optional>
#include <string>
#include <vector>

#include "common/Rows.h"

struct FileContents {
  std::optional<Rows> rows;
  std::vector<std::string> headers;
};
