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
