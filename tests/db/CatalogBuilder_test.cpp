// The shaping of a server's catalog rows into a table structure: rows of the width our queries ask for make
// the structure; a row of any other width, or a catalog past its limits, as a hostile or broken server may
// send, is refused with a box text.
#include "db/access/CatalogBuilder.h"

#include <gtest/gtest.h>

namespace {

TableStructure built(std::vector<TextRow> rows, CatalogLimits limits = {}) {
  CatalogBuilder catalog(limits);
  for (TextRow& row : rows) catalog.add(std::move(row));
  return std::move(catalog).finish();
}

using Entries = std::vector<std::pair<std::string, std::vector<Column>>>;

TEST(CatalogBuilder, GroupsColumnsByTableAndKeepsATableWithoutColumns) {
  const TableStructure structure =
      built({{"a", "x", "INTEGER"}, {"a", "y", std::nullopt}, {"b", std::nullopt, std::nullopt}, {"c", "z", "TEXT"}});
  const Entries expected = {{"a", {{"x", "INTEGER"}, {"y", ""}}}, {"b", {}}, {"c", {{"z", "TEXT"}}}};
  EXPECT_EQ((Entries{structure.begin(), structure.end()}), expected);
  EXPECT_TRUE(std::move(CatalogBuilder()).finish().empty());
}

TEST(CatalogBuilder, ARowOfAnotherWidthIsAMalformedAnswer) {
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
      built(c.rows);
      ADD_FAILURE() << "no exception: " << c.message;
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Each limit holds exactly at its value and stops the row that passes it, whatever the other two allow. The
// bytes are those of every value received, so rows that repeat one table without columns still end.
TEST(CatalogBuilder, StopsTheRowThatPassesALimit) {
  const TextRow same_table(TextRow{"t", std::nullopt, std::nullopt});
  const struct {
    const char* name;
    CatalogLimits limits;
    std::vector<TextRow> rows;
    size_t rows_taken;  // rows added before the throw; all of them when no message
    const char* message;
  } cases[] = {
      {"tables at the limit", {2, 10, 1000}, {{"a", "x", "int"}, {"a", "y", "int"}, {"b", "x", "int"}}, 3, nullptr},
      {"one table too many",
       {2, 10, 1000},
       {{"a", "x", "int"}, {"b", "x", "int"}, {"c", std::nullopt, std::nullopt}},
       2,
       "(mais de 2 tabelas)"},
      {"columns at the limit",
       {10, 2, 1000},
       {{"a", "x", "int"}, {"b", "y", "int"}, {"c", std::nullopt, "int"}},
       3,
       nullptr},
      {"one column too many",
       {10, 2, 1000},
       {{"a", "x", "int"}, {"a", "y", "int"}, {"a", "z", "int"}},
       2,
       "(mais de 2 colunas)"},
      {"bytes at the limit", {10, 10, 10}, {{"abc", "de", "fghij"}}, 1, nullptr},
      {"one byte too many",
       {10, 10, 10},
       {{"abc", "de", "fghij"}, {"abc", std::nullopt, "x"}},
       1,
       "(mais de 10 bytes de nomes e tipos)"},
      {"one table repeated without end",
       {10, 10, 2},
       {same_table, same_table, same_table},
       2,
       "(mais de 2 bytes de nomes e tipos)"},
      {"a limit of whole MiB is told in MiB",
       {10, 10, size_t{1} << 20},
       {{"a", "x", std::string((1 << 20) - 3, 'i')}, {"a", "y", "i"}},
       1,
       "(mais de 1 MiB de nomes e tipos)"},
  };
  for (const auto& c : cases) {
    CatalogBuilder catalog(c.limits);
    size_t taken = 0;
    try {
      for (const TextRow& row : c.rows) {
        catalog.add(row);
        ++taken;
      }
      EXPECT_EQ(c.message, nullptr) << c.name << ": no exception";
    } catch (const DatabaseError& e) {
      ASSERT_NE(c.message, nullptr) << c.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), std::string("a resposta do servidor passou do limite do catálogo ") + c.message +
                                           "; a leitura foi interrompida")
          << c.name;
    }
    EXPECT_EQ(taken, c.rows_taken) << c.name;
  }
}

}  // namespace
