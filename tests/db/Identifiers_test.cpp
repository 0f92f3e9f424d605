/*
 * Checks that quote_identifier wraps a name in its kind's quotes and doubles only the closing
 * quote found inside it, so SQL Server's "]]" becomes six brackets while an opening "[" stays
 * single.
 */
#include "db/access/identifiers.h"

#include <gtest/gtest.h>

TEST(Identifiers, QuotedPerKindWithTheClosingQuoteDoubled) {
  struct Case {
    DatabaseKind kind;
    const char* name;
    const char* expected;
  } cases[] = {
      {DatabaseKind::kSqlite, "a\"b", "\"a\"\"b\""},
      {DatabaseKind::kPostgres, "nome do cliente", "\"nome do cliente\""},
      {DatabaseKind::kOracle, "x", "\"x\""},
      {DatabaseKind::kMysql, "a`b\"c", "`a``b\"c`"},
      {DatabaseKind::kSqlServer, "a]b[c", "[a]]b[c]"},
      {DatabaseKind::kSqlServer, "]]", "[]]]]]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote_identifier(c.kind, c.name), c.expected) << display_name(c.kind) << " " << c.name;
}
