#pragma once
// The failure of one workbook read; its text names the part or the cell at fault, for the user to act on.
// A plain value type: it owns its text.
#include <stdexcept>

class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
