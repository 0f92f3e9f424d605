#pragma once
// One ODBC statement handle: the text prepared or run directly, values bound as wide text, and the rows
// of its result fetched as UTF-8. Owns the handle (freed on every path); borrows the connection handle.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/access/Connection.h"
#include "db/access/odbc_api.h"
#include "db/access/odbc_handles.h"

class OdbcStatement {
 public:
  // Throws DatabaseError when the driver gives no statement handle.
  explicit OdbcStatement(SQLHDBC dbc);
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  SQLHSTMT get() const { return stmt_.get(); }

  // Throws DatabaseError with the driver's diagnostics unless `rc` is a success or SQL_NO_DATA.
  void check(SQLRETURN rc, const char* what) const;

  void prepare(const std::string& sql);
  size_t parameter_count() const;
  // Binds every value as wide text; the buffers live in this object until the next bind.
  void bind(std::span<const Value> values);
  void execute_prepared();
  void execute_direct(const std::string& sql);
  // SQLRowCount after an execute: the rows the statement changed, or nothing when the driver cannot tell
  // (a failed call, or -1).
  StoredRows row_count() const;

  // Every row of the current result set, every column read as wide text; none when there is no result set.
  std::vector<TextRow> fetch_all();

 private:
  // Reads one column in pieces, so a long value needs no size known in advance.
  std::optional<std::string> column_text(SQLUSMALLINT column);

  OdbcHandle stmt_;
  std::vector<Wide> buffers_;
  std::vector<SQLLEN> indicators_;
};
