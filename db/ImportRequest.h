#pragma once
// What one import asks of import_rows: the kind and table the rows go to, which file column feeds each table
// column, the rows, how an empty cell is stored and the mask for the client's texts. A plain value; it
// borrows the rows, which must outlive the import.
#include <string>

#include "common/Rows.h"
#include "db/access/DatabaseKind.h"
#include "db/FieldMapping.h"
#include "db/SecretMask.h"

struct ImportRequest {
  DatabaseKind kind = DatabaseKind::kSqlite;
  std::string table_name;
  FieldMapping field_mapping;
  // Null when the last read of the file failed: the import then fails before any row.
  const Rows* rows = nullptr;
  // An empty cell (or one of white space only, or past the end of its row) is stored as NULL when true,
  // as the empty text otherwise.
  bool empty_as_none = true;
  // The client's texts in the boxes and in the error lines pass through it.
  SecretMask mask{};
};
