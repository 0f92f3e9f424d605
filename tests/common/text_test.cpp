#include "common/text.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Text, TrimRemovesTheProgramsWhiteSpaceOnly) {
  const TrimCase cases[] = {
      {"ascii", " \t\r\n\v\f a b \t", "a b"},
      {"no_break_and_ideographic", "\u00A0\u3000x\u3000\u00A0", "x"},
      {"information_separators", "\x1c\x1d\x1ex\x1f", "x"},
      {"next_line_and_line_separator", "\u0085\u2028x\u2029", "x"},
      {"byte_order_mark_is_not_space", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
      {"zero_width_space_is_not_space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"only_space", " \u00A0\t", ""},
      {"inner_space_kept", " 12,50 ", "12,50"},
      {"malformed_bytes_kept", " \xC3 ", "\xC3"},
      {"accent_at_the_end", "ação ", "ação"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.input), c.expected) << c.name;
}

TEST(Text, TrimKeepingTabsKeepsLeadingAndTrailingTabs) {
  EXPECT_EQ(text::trim_keeping_tabs(" \t\ta\t \u00A0"), "\t\ta\t");
  EXPECT_EQ(text::trim_keeping_tabs("  "), "");
}

TEST(Text, LowerCaseUsesFullMappingAndFinalSigma) {
  EXPECT_EQ(text::to_lower("NOME"), "nome");
  EXPECT_EQ(text::to_lower("İ"), "i\u0307");  // one character becomes two
  EXPECT_EQ(text::to_lower("ΟΔΟΣ"), "οδος");  // final sigma
  EXPECT_EQ(text::to_lower("ΣΑ"), "σα");
  EXPECT_EQ(text::to_lower("Conceição"), "conceição");
  EXPECT_EQ(text::to_lower(""), "");
}

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(text::is_valid_utf8("São Paulo 😀"));
  EXPECT_FALSE(text::is_valid_utf8("S\xE3o"));        // Latin-1 byte
  EXPECT_FALSE(text::is_valid_utf8("\xC0\xAF"));       // overlong
  EXPECT_FALSE(text::is_valid_utf8("\xED\xA0\x80"));   // surrogate
  EXPECT_FALSE(text::is_valid_utf8("abcdefgh\xE2\x82"));  // truncated after the fast path
}

TEST(Text, FoldLinesJoinsMessageLines) {
  EXPECT_EQ(text::fold_lines("ERROR:  bad value\nCONTEXT:  x\n"), "ERROR:  bad value CONTEXT:  x");
  EXPECT_EQ(text::fold_lines("a\r\n   b\n"), "a b");
}

}  // namespace
