/*
 * Checks the string-view cleaners: clean_header_text drops byte-order marks only at the start,
 * between trims, and clean_value_text trims.
 */
#include "files/DataCleaner.h"

#include <gtest/gtest.h>

TEST(DataCleanerText, HeaderDropsLeadingByteOrderMarksBetweenTrims) {
  EXPECT_EQ(DataCleaner::clean_header_text(" \uFEFF\uFEFF Nome "), "Nome");
  EXPECT_EQ(DataCleaner::clean_header_text("Nome\uFEFF"), "Nome\uFEFF");
  EXPECT_EQ(DataCleaner::clean_header_text("   "), "");
}

TEST(DataCleanerText, ValueIsTrimmedAndEmptyBecomesNull) {
  EXPECT_EQ(DataCleaner::clean_value_text(" 12,50 "), std::optional<std::string_view>("12,50"));
  EXPECT_EQ(DataCleaner::clean_value_text("\t\u00A0"), std::nullopt);
  // With false, text that trims to nothing stays an empty value instead of none.
  EXPECT_EQ(DataCleaner::clean_value_text("\t\u00A0", false), std::optional<std::string_view>(""));
  EXPECT_EQ(DataCleaner::clean_value_text(" x ", false), std::optional<std::string_view>("x"));
}
