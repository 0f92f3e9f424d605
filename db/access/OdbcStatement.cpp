/*
 * Wraps one statement handle, passing each of the driver's return codes through check, which
 * throws with the handle's diagnostics. Text is converted to wide form before SQLPrepareW or
 * SQLExecDirectW. Values are bound as wide input parameters whose buffers stay in members.
 * fetch_all reads each row column by column through SQLGetData in fixed-size pieces and turns the
 * pieces back into UTF-8.
 */
#include "db/access/OdbcStatement.h"

#include <algorithm>

namespace {

// SQL Server's own limit for a bound NVARCHAR; longer texts go as NVARCHAR(MAX).
constexpr size_t kMaxVarcharChars = 4000;

}  // namespace

OdbcStatement::OdbcStatement(SQLHDBC dbc) : stmt_(allocate_odbc_handle(SQL_HANDLE_STMT, dbc)) {
  if (!stmt_) throw_odbc_error(SQL_HANDLE_DBC, dbc, "não foi possível criar um comando ODBC");
}

void OdbcStatement::check(SQLRETURN rc, const char* what) const {
  // SQL_NO_DATA passes, as for a statement that touched no rows; the fetch loops test for it
  // themselves before calling this.
  if (!succeeded(rc) && rc != SQL_NO_DATA) throw_odbc_error(SQL_HANDLE_STMT, stmt_.get(), what);
}

void OdbcStatement::prepare(const std::string& sql) {
  Wide w = to_wide(sql);
  // The length leaves out the terminating unit that to_wide's buffer ends with.
  check(SQLPrepareW(stmt_.get(), w.data(), static_cast<SQLINTEGER>(w.size() - 1)), "SQLPrepare falhou");
}

size_t OdbcStatement::parameter_count() const {
  SQLSMALLINT count = 0;
  check(SQLNumParams(stmt_.get(), &count), "SQLNumParams falhou");
  return static_cast<size_t>(count);
}

void OdbcStatement::bind(std::span<const Value> values) {
  check(SQLFreeStmt(stmt_.get(), SQL_RESET_PARAMS), "SQLFreeStmt falhou");
  // Both vectors are sized before any binding, so no later growth moves the buffers and indicators
  // whose addresses the driver keeps until the next reset.
  buffers_.assign(values.size(), {});
  indicators_.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    buffers_[i] = to_wide(values[i].value_or(""));
    const size_t chars = buffers_[i].size() - 1;
    // A null value is bound as an empty buffer flagged SQL_NULL_DATA; any other value's indicator
    // gives its length in bytes, not characters.
    indicators_[i] = values[i] ? static_cast<SQLLEN>(chars * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
    const SQLSMALLINT sql_type = chars > kMaxVarcharChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    check(SQLBindParameter(stmt_.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, sql_type,
                           std::max<size_t>(chars, 1), 0, buffers_[i].data(),
                           static_cast<SQLLEN>(buffers_[i].size() * sizeof(SQLWCHAR)), &indicators_[i]),
          "SQLBindParameter falhou");
  }
}

void OdbcStatement::execute_prepared() { check(SQLExecute(stmt_.get()), "SQLExecute falhou"); }

void OdbcStatement::execute_direct(const std::string& sql) {
  Wide w = to_wide(sql);
  check(SQLExecDirectW(stmt_.get(), w.data(), static_cast<SQLINTEGER>(w.size() - 1)), "SQLExecDirect falhou");
}

StoredRows OdbcStatement::row_count() const {
  SQLLEN count = -1;
  if (!succeeded(SQLRowCount(stmt_.get(), &count)) || count < 0) return std::nullopt;
  return static_cast<uint64_t>(count);
}

std::vector<TextRow> OdbcStatement::fetch_all() {
  SQLSMALLINT columns = 0;
  check(SQLNumResultCols(stmt_.get(), &columns), "SQLNumResultCols falhou");
  std::vector<TextRow> rows;
  if (columns == 0) return rows;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt_.get());
    if (rc == SQL_NO_DATA) break;
    check(rc, "SQLFetch falhou");
    TextRow row;
    row.reserve(static_cast<size_t>(columns));
    for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(column_text(static_cast<SQLUSMALLINT>(c)));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> OdbcStatement::column_text(SQLUSMALLINT column) {
  SQLWCHAR piece[2048];
  std::vector<SQLWCHAR> value;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_.get(), column, SQL_C_WCHAR, piece, sizeof(piece), &indicator);
    if (rc == SQL_NO_DATA) break;
    check(rc, "SQLGetData falhou");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // One unit of the piece is kept for the terminator, so at most 2047 units arrive per call: a
    // 5000-unit value comes as 2047, 2047, then 906.
    const size_t room = sizeof(piece) / sizeof(SQLWCHAR) - 1;
    const bool truncated = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room * sizeof(SQLWCHAR);
    const size_t chars = truncated ? room : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    value.insert(value.end(), piece, piece + chars);
    if (!truncated) break;
  }
  return from_wide(value.data(), value.size());
}
