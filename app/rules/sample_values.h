#pragma once
// The sample value that the mapping view shows beside a line's choice: the first value of the chosen file
// column that is not empty once trimmed, as the import trims it, cut to kSampleChars characters.
// Stateless. Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/Rows.h"

inline constexpr size_t kSampleChars = 40;

// For each of the first `columns` file columns, its first value that is not empty once trimmed (a null cell,
// a cell of white space only and a cell past the end of a short row are empty), trimmed; empty for a column
// without one. Reads the rows once, and only until every column has its value.
std::vector<std::string> first_values(const Rows& rows, size_t columns);

// A value as its line shows it: cut after kSampleChars characters with "…", and its control characters and
// malformed bytes made U+FFFD (text::printable), so that one line stays one line.
std::string sample_text(std::string_view value);
