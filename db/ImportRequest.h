#pragma once
// What one import asks of import_rows: the kind and table the rows go to, which file column feeds each table
// column, the rows, how an empty cell is stored, the mask for the client's texts and whether the rows are
// committed or only tried. A plain value; it borrows the rows, which must outlive the import.
#include <string>

#include "common/Rows.h"
#include "db/access/DatabaseKind.h"
#include "db/FieldMapping.h"
#include "db/SecretMask.h"

// How an import ends: kImport commits the rows that went in; kTest runs the same import, checks what the
// COMMIT would check where the kind lets it, and rolls back, so that nothing is written.
enum class ImportMode { kImport, kTest };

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
  ImportMode mode = ImportMode::kImport;
};
