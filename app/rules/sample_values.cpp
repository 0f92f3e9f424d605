/*
 * Picks each column's first non-blank value in one pass over the rows, and shapes a value into a
 * one-line sample.
 */
#include "app/rules/sample_values.h"

#include "common/text.h"

std::vector<std::string> first_values(const Rows& rows, size_t columns) {
  std::vector<std::string> out(columns);
  // The columns still without a value; a found one is swapped out of the way.
  std::vector<size_t> missing(columns);
  for (size_t k = 0; k < columns; ++k) missing[k] = k;
  for (size_t i = 0; i < rows.size() && !missing.empty(); ++i) {
    const Rows::Row row = rows[i];
    for (size_t m = 0; m < missing.size();) {
      const size_t k = missing[m];
      const std::string_view value = k < row.size() ? text::trim(row.text(k)) : std::string_view();
      if (value.empty()) {
        ++m;
        continue;
      }
      out[k] = std::string(value);
      // Swap-remove: the last missing column takes this slot and is checked next with the same m.
      // So m only advances past columns still empty.
      missing[m] = missing.back();
      missing.pop_back();
    }
  }
  return out;
}

std::string sample_text(std::string_view value) { return text::printable(text::cut_after(value, kSampleChars)); }
