#pragma once
// The rows "1", "2", ... of one column, as an import reads them: for the cancel tests and the cancel
// benchmark, which need many small rows and nothing else; and the same rows as a file's Rows.
// Header-only; owns the texts its values view.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/Rows.h"
#include "db/access/RowValues.h"

class NumberRows : public RowValues {
 public:
  explicit NumberRows(size_t count) : texts_(count) {
    for (size_t i = 0; i < count; ++i) texts_[i] = std::to_string(i + 1);
  }
  size_t size() const override { return texts_.size(); }
  void values(size_t i, std::vector<Value>& out) const override { out.emplace_back(texts_[i]); }

 private:
  std::vector<std::string> texts_;
};

// The rows "1", "2", ... up to `count`, of one column, as a file's read gives them.
inline Rows numbered_rows(size_t count) {
  std::vector<std::vector<std::optional<std::string>>> cells;
  for (size_t i = 0; i < count; ++i) cells.push_back({std::to_string(i + 1)});
  return Rows::from_cells(cells);
}
