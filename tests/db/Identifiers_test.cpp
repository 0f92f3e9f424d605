#include "db/Identifiers.h"

#include <gtest/gtest.h>

TEST(Identifiers, QuotedPerKindWithTheClosingQuoteDoubled) {
  struct Case {
    const char* kind;
    const char* name;
    const char* expected;
  } cases[] = {
      {"SQLite", "a\"b", "\"a\"\"b\""},          {"PostgreSQL", "nome do cliente", "\"nome do cliente\""},
      {"Oracle", "x", "\"x\""},                  {"MySQL", "a`b\"c", "`a``b\"c`"},
      {"SQL Server", "a]b[c", "[a]]b[c]"},       {"SQL Server", "]]", "[]]]]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_identifier(c.kind, c.name), c.expected) << c.kind << " " << c.name;
}
