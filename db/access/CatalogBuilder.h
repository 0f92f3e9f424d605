#pragma once
// Builds a TableStructure from the rows of a server's catalog query as they arrive, and refuses what a
// hostile or broken server may send instead: a row of another width, or a catalog past its limits.
// Owns the structure it builds; shared by the server clients' readers.
#include <cstddef>

#include "db/access/Connection.h"
#include "db/access/TableStructure.h"

// The most a catalog may hold. Far above a real database (PostgreSQL allows 1,600 columns per table and
// MySQL 4,096), and low enough that a server whose answer never ends is stopped long before it fills the
// memory.
struct CatalogLimits {
  size_t tables = 1'000'000;
  size_t columns = 5'000'000;
  size_t bytes = size_t{256} << 20;  // of every value of every row, as received
};

class CatalogBuilder {
 public:
  explicit CatalogBuilder(CatalogLimits limits = {}) : limits_(limits) {}

  // Takes the next row: (table name, column name or null for a table without columns, type text), grouped
  // by table in the order the tables should appear, columns in column order. Throws DatabaseError ("a
  // resposta do servidor ...") for a row of another width than 3 and for one that passes a limit.
  void add(TextRow row);
  // The structure of every row added; the builder is spent.
  TableStructure finish() &&;

 private:
  void close_table();
  [[noreturn]] void throw_past_limit(const std::string& what) const;

  CatalogLimits limits_;
  TableStructure structure_;
  std::string current_;
  std::vector<Column> columns_;
  bool open_ = false;
  size_t table_count_ = 0, column_count_ = 0, bytes_ = 0;
};
