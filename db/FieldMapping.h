#pragma once
// Table column name -> zero-based index into a data row, in the table's column order.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using FieldMapping = std::vector<std::pair<std::string, size_t>>;
