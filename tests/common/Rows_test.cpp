#include "common/Rows.h"

#include <gtest/gtest.h>

TEST(Rows, KeepsTextsNullsAndRowWidths) {
  Rows rows;
  rows.add_text("a");
  rows.add_null();
  rows.add_text("");
  rows.end_row();
  rows.end_row();  // a row with no cells
  rows.add_text("ção");
  rows.end_row();

  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][0], std::optional<std::string_view>("a"));
  EXPECT_EQ(rows[0][1], std::nullopt);
  EXPECT_EQ(rows[0][2], std::optional<std::string_view>(""));
  EXPECT_EQ(rows[1].size(), 0u);
  EXPECT_EQ(rows[2][0], std::optional<std::string_view>("ção"));
  EXPECT_THROW(rows[3], std::out_of_range);
}

TEST(Rows, GrowsPastManyPagesWithoutLosingCells) {
  Rows rows;
  for (int i = 0; i < 200000; ++i) {
    rows.add_text(std::to_string(i));
    if (i % 3 == 0) rows.add_null();
    rows.end_row();
  }
  ASSERT_EQ(rows.size(), 200000u);
  for (int i : {0, 1, 3, 65535, 199999}) {
    EXPECT_EQ(rows[i].text(0), std::to_string(i));
    EXPECT_EQ(rows[i].size(), i % 3 == 0 ? 2u : 1u);
  }
  Rows moved = std::move(rows);
  EXPECT_EQ(moved[199999].text(0), "199999");
}

TEST(Rows, CellsOfEachRowStartAtThatRowsOwnText) {
  Rows rows;
  rows.add_null();
  rows.add_null();
  rows.end_row();  // nothing in the arena yet
  rows.add_text("");
  rows.add_text("xy");
  rows.end_row();
  rows.add_null();
  rows.add_text("z");
  rows.end_row();
  EXPECT_TRUE(rows[0].is_null(0));
  EXPECT_TRUE(rows[0].is_null(1));
  EXPECT_EQ(rows[0].text(1), "");
  EXPECT_EQ(rows[1][0], std::optional<std::string_view>(""));
  EXPECT_EQ(rows[1][1], std::optional<std::string_view>("xy"));
  EXPECT_EQ(rows[2][0], std::nullopt);
  EXPECT_EQ(rows[2][1], std::optional<std::string_view>("z"));
  EXPECT_EQ(rows.memory_bytes(), 3u + 6 * 4 + 3 * 16);
}

namespace {

using Cell = std::optional<std::string>;

// One step of building a row: a text, a null, or a run of nulls.
struct Step {
  enum Kind { kText, kNull, kNulls } kind;
  std::string text;
  size_t count = 1;
};
Step text(std::string s) { return {Step::kText, std::move(s)}; }
Step null() { return {Step::kNull, ""}; }
Step nulls(size_t n) { return {Step::kNulls, "", n}; }

struct RunCase {
  const char* name;
  std::vector<Step> steps;
  size_t stored_bytes;  // what the row adds to memory_bytes, its 16-byte row entry included
};

}  // namespace

// Runs of nulls read as cells of the row but are not stored: a row keeps its width and its other cells.
TEST(Rows, RunsOfNullsReadAsCellsWithoutBeingStored) {
  const std::vector<RunCase> cases = {
      {"one cell padded to 100,000", {text("x"), nulls(99'999)}, 1 + 4 + 8 + 16},
      {"a far cell after a gap", {nulls(99'999), text("y")}, 1 + 4 + 8 + 16},
      {"nulls only", {nulls(50)}, 4 + 16},
      {"a short run stays one word per cell", {text("ab"), nulls(3)}, 2 + 4 * 4 + 16},
      {"cells before and after runs",
       {text("a"), text(""), null(), nulls(20), text("bc"), null(), nulls(3), text("d"), nulls(16)},
       4 + 4 + 4 * 8 + 16},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    rows.add_text("before");
    rows.end_row();
    const size_t before = rows.memory_bytes();
    std::vector<Cell> expected;
    for (const Step& s : c.steps) {
      if (s.kind == Step::kText) rows.add_text(s.text);
      else if (s.kind == Step::kNull) rows.add_null();
      else rows.add_nulls(s.count);
      if (s.kind == Step::kText) expected.push_back(s.text);
      else expected.insert(expected.end(), s.count, std::nullopt);
      EXPECT_EQ(rows.open_row_size(), expected.size());
    }
    rows.end_row();
    EXPECT_EQ(rows.memory_bytes() - before, c.stored_bytes);
    rows.add_null();
    rows.add_text("after");
    rows.end_row();

    const Rows::Row row = rows[1];
    ASSERT_EQ(row.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      const Cell got = row[k] ? Cell(std::string(*row[k])) : std::nullopt;
      ASSERT_EQ(got, expected[k]) << "cell " << k;
      EXPECT_EQ(row.is_null(k), !expected[k].has_value());
      EXPECT_EQ(row.text(k), expected[k].value_or(""));
    }
    EXPECT_EQ(rows[0][0], std::optional<std::string_view>("before"));
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows[2][0], std::nullopt);
    EXPECT_EQ(rows[2][1], std::optional<std::string_view>("after"));
  }
}

TEST(Rows, ARowWiderThanFourBillionCellsIsRefused) {
  Rows rows;
  rows.add_nulls(uint32_t{0xFFFFFFFF});
  rows.end_row();
  EXPECT_EQ(rows[0].size(), 0xFFFFFFFFu);
  rows.add_text("x");
  rows.add_nulls(uint32_t{0xFFFFFFFF});
  EXPECT_THROW(rows.end_row(), std::length_error);
}
