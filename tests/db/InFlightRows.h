#pragma once
// Rows given as plain cells for a pipelined import, which watch the import from both sides: when each row's
// values are asked for (the row is about to be sent) and when its outcome is reported. They check that
// every row is reported once and in order, and tell how many rows were in flight at most and how far the
// import had sent when it reported its first failure. Header-only; owns the cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/access/RowOutcomes.h"
#include "db/access/RowValues.h"

class InFlightRows : public RowValues, public RowOutcomes {
 public:
  using Cells = std::vector<std::optional<std::string>>;

  // A row listed in `unbuildable` throws instead of giving values.
  explicit InFlightRows(std::vector<Cells> cells, std::set<size_t> unbuildable = {})
      : cells_(std::move(cells)), unbuildable_(std::move(unbuildable)) {}

  size_t size() const override { return cells_.size(); }
  void values(size_t i, std::vector<Value>& out) const override {
    asked_ = std::max(asked_, i + 1);
    if (unbuildable_.count(i)) throw std::runtime_error("valores indisponíveis");
    out.clear();
    for (const auto& cell : cells_[i]) out.push_back(cell ? Value(*cell) : Value());
  }

  void row_inserted(size_t i) override { record(i, std::nullopt); }
  void row_failed(size_t i, const std::string& message) override { record(i, message); }

  std::vector<std::optional<std::string>> by_row;  // null: inserted
  size_t most_in_flight = 0;                       // rows asked for and not reported yet, at most
  std::optional<size_t> asked_at_first_failure;    // rows asked for when the first failure was reported

  std::vector<size_t> inserted() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < by_row.size(); ++i)
      if (!by_row[i]) out.push_back(i);
    return out;
  }

 private:
  void record(size_t i, std::optional<std::string> message) {
    ASSERT_EQ(i, by_row.size()) << "rows must be reported once each, in order";
    most_in_flight = std::max(most_in_flight, asked_ - i);
    if (message && !asked_at_first_failure) asked_at_first_failure = asked_;
    by_row.push_back(std::move(message));
  }

  std::vector<Cells> cells_;
  std::set<size_t> unbuildable_;
  mutable size_t asked_ = 0;
};
