// The shaping of a server's catalog rows into a table structure: rows of the width our queries ask for make
// the structure; a row of any other width, as a hostile or broken server may send, is refused with a box text.
#include "db/access/catalog_rows.h"

#include <gtest/gtest.h>

namespace {

TEST(CatalogRows, GroupsColumnsByTableAndKeepsATableWithoutColumns) {
  const TableStructure structure = structure_from_catalog_rows(
      {{"a", "x", "INTEGER"}, {"a", "y", std::nullopt}, {"b", std::nullopt, std::nullopt}, {"c", "z", "TEXT"}});
  const std::vector<std::pair<std::string, std::vector<Column>>> expected = {
      {"a", {{"x", "INTEGER"}, {"y", ""}}}, {"b", {}}, {"c", {{"z", "TEXT"}}}};
  EXPECT_EQ((std::vector<std::pair<std::string, std::vector<Column>>>{structure.begin(), structure.end()}), expected);
}

TEST(CatalogRows, ARowOfAnotherWidthIsAMalformedAnswer) {
  const struct {
    std::vector<TextRow> rows;
    const char* message;
  } cases[] = {
      {{{"t"}}, "a resposta do servidor está malformada: uma linha do catálogo veio com 1 coluna em vez de 3"},
      {{{"t", "a", "INTEGER"}, {}},
       "a resposta do servidor está malformada: uma linha do catálogo veio com 0 colunas em vez de 3"},
      {{{"t", "a", "INTEGER", "extra"}},
       "a resposta do servidor está malformada: uma linha do catálogo veio com 4 colunas em vez de 3"},
  };
  for (const auto& c : cases) {
    try {
      structure_from_catalog_rows(c.rows);
      ADD_FAILURE() << "no exception: " << c.message;
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
