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
