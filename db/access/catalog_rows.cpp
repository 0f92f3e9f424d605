/*
 * Folds catalog rows, grouped by table, into a TableStructure in one pass: each row's column joins
 * the current table until the name changes, which adds that table and starts the next.
 */
#include "db/access/catalog_rows.h"

#include <string>
#include <utility>

TableStructure structure_from_catalog_rows(std::vector<TextRow> rows) {
  TableStructure structure;
  std::string current;
  std::vector<Column> columns;
  bool open = false;
  for (TextRow& row : rows) {
    // Our own query asks for three columns; a server that sends another shape is not to be believed.
    if (row.size() != 3)
      throw DatabaseError("a resposta do servidor está malformada: uma linha do catálogo veio com " +
                          std::to_string(row.size()) + (row.size() == 1 ? " coluna" : " colunas") + " em vez de 3");
    std::string table = row.at(0).value_or("");
    if (open && table != current) {
      structure.add_table(std::move(current), std::move(columns));
      columns.clear();
    }
    current = std::move(table);
    open = true;
    // A null column name opens the table without adding a column, so a table with none is still
    // added, empty.
    if (row.at(1)) columns.push_back({std::move(*row[1]), row.at(2).value_or("")});
  }
  if (open) structure.add_table(std::move(current), std::move(columns));
  return structure;
}
