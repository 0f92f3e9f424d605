#pragma once
// The rows "1", "2", ... of one column, as an import reads them: for the cancel tests and the cancel
// benchmark, which need many small rows and nothing else. Header-only; owns the texts its values view.
#include <cstddef>
#include <string>
#include <vector>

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
