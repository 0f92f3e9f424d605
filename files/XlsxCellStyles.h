#pragma once
// Which cell styles of a workbook show numbers as dates, times or durations, read from its styles part.
// XlsxCellStyles owns the number kind of every cell format (the cellXfs list); the classifiers are pure.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/XlsxArchive.h"

enum class NumberKind { kNumber, kDateTime, kTime, kDuration };

// The kind of a number format code. Quoted text, \x escapes, _x and *x spacing and [...] sections
// (colours, conditions, locales) are ignored, except the elapsed-time sections [h], [m], [s], which make a
// duration. y, d or a month m make a date-time; otherwise h, s, a minute m or AM/PM make a time. An m right
// after an h or right before an s is a minute.
NumberKind classify_format_code(std::string_view code);

// The kind of a built-in format id (one the styles part does not define itself).
NumberKind builtin_format_kind(int id);

class XlsxCellStyles {
 public:
  // Reads the styles part, reporting it to `progress`; every cell is a plain number when the workbook has none.
  static XlsxCellStyles read(const XlsxArchive& archive, const std::string& part,
                             Progress& progress = Progress::none());

  // The kind for a cell's s attribute; a style the workbook lacks is a plain number.
  NumberKind kind(size_t style_index) const {
    return style_index < kinds_.size() ? kinds_[style_index] : NumberKind::kNumber;
  }

 private:
  std::vector<NumberKind> kinds_;
};
