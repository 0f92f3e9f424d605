#include "db/access/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>

#include "common/text.h"
#include "db/access/ClientChecks.h"

static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC API is UTF-16 under unixODBC");

namespace {

// SQL Server's own limit for a bound NVARCHAR; longer texts go as NVARCHAR(MAX).
constexpr size_t kMaxVarcharChars = 4000;

using Wide = std::vector<SQLWCHAR>;  // always ends in one 0

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

Wide to_wide(std::string_view utf8) {
  Wide out;
  out.reserve(utf8.size() + 1);
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = text::next_code_point(utf8, i);
    if (c < 0x10000) {
      out.push_back(static_cast<SQLWCHAR>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<SQLWCHAR>(0xD800 + (c >> 10)));
      out.push_back(static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF)));
    }
  }
  out.push_back(0);
  return out;
}

std::string from_wide(const SQLWCHAR* s, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char32_t unit = s[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      text::append_utf8(out, U'\uFFFD');
    } else {
      text::append_utf8(out, unit);
    }
  }
  return out;
}

SQLWCHAR* wide_ptr(Wide& w) { return w.data(); }
SQLSMALLINT wide_length(const Wide& w) { return static_cast<SQLSMALLINT>(std::min<size_t>(w.size() - 1, SHRT_MAX)); }

// A statement handle of one connection; freed on every path.
class Statement {
 public:
  explicit Statement(SQLHDBC dbc) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_)))
      throw_odbc_error(SQL_HANDLE_DBC, dbc, "não foi possível criar um comando ODBC");
  }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  SQLHSTMT get() const { return stmt_; }

  void check(SQLRETURN rc, const char* what) const {
    if (!succeeded(rc) && rc != SQL_NO_DATA) throw_odbc_error(SQL_HANDLE_STMT, stmt_, what);
  }

  void prepare(const std::string& sql) {
    Wide w = to_wide(sql);
    check(SQLPrepareW(stmt_, wide_ptr(w), static_cast<SQLINTEGER>(w.size() - 1)), "SQLPrepare falhou");
  }

  size_t parameter_count() const {
    SQLSMALLINT count = 0;
    check(SQLNumParams(stmt_, &count), "SQLNumParams falhou");
    return static_cast<size_t>(count);
  }

  // Binds every value as wide text; the buffers live in this object until the next bind.
  void bind(std::span<const Value> values) {
    check(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), "SQLFreeStmt falhou");
    buffers_.assign(values.size(), {});
    indicators_.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      buffers_[i] = to_wide(values[i].value_or(""));
      const size_t chars = buffers_[i].size() - 1;
      indicators_[i] = values[i] ? static_cast<SQLLEN>(chars * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
      const SQLSMALLINT sql_type = chars > kMaxVarcharChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, sql_type,
                             std::max<size_t>(chars, 1), 0, buffers_[i].data(),
                             static_cast<SQLLEN>(buffers_[i].size() * sizeof(SQLWCHAR)), &indicators_[i]),
            "SQLBindParameter falhou");
    }
  }

  void execute_prepared() { check(SQLExecute(stmt_), "SQLExecute falhou"); }

  void execute_direct(const std::string& sql) {
    Wide w = to_wide(sql);
    check(SQLExecDirectW(stmt_, wide_ptr(w), static_cast<SQLINTEGER>(w.size() - 1)), "SQLExecDirect falhou");
  }

  // Every row of the current result set, every column read as wide text; none when there is no result set.
  std::vector<TextRow> fetch_all() {
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(stmt_, &columns), "SQLNumResultCols falhou");
    std::vector<TextRow> rows;
    if (columns == 0) return rows;
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt_);
      if (rc == SQL_NO_DATA) break;
      check(rc, "SQLFetch falhou");
      TextRow row;
      row.reserve(static_cast<size_t>(columns));
      for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(column_text(static_cast<SQLUSMALLINT>(c)));
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  // Reads one column in pieces, so a long value needs no size known in advance.
  std::optional<std::string> column_text(SQLUSMALLINT column) {
    SQLWCHAR piece[2048];
    std::vector<SQLWCHAR> value;
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(stmt_, column, SQL_C_WCHAR, piece, sizeof(piece), &indicator);
      if (rc == SQL_NO_DATA) break;
      check(rc, "SQLGetData falhou");
      if (indicator == SQL_NULL_DATA) return std::nullopt;
      const size_t room = sizeof(piece) / sizeof(SQLWCHAR) - 1;
      const bool truncated = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room * sizeof(SQLWCHAR);
      const size_t chars = truncated ? room : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
      value.insert(value.end(), piece, piece + chars);
      if (!truncated) break;
    }
    return from_wide(value.data(), value.size());
  }

  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<Wide> buffers_;
  std::vector<SQLLEN> indicators_;
};

class OdbcPreparedStatement : public PreparedStatement {
 public:
  // REQUIRES: the connection outlives the statement.
  OdbcPreparedStatement(SQLHDBC dbc, const std::string& sql, size_t parameter_count) : statement_(dbc) {
    statement_.prepare(sql);
    parameter_count_ = parameter_count;
    check_parameter_count(statement_.parameter_count(), parameter_count);
  }
  void execute(std::span<const Value> values) override {
    check_value_count(parameter_count_, values.size());
    statement_.bind(values);
    statement_.execute_prepared();
    statement_.check(SQLFreeStmt(statement_.get(), SQL_CLOSE), "SQLFreeStmt falhou");
  }

 private:
  Statement statement_;
  size_t parameter_count_ = 0;
};

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

OdbcConnection::Server server_of(const std::string& dbms_name) {
  const std::string name = lower_ascii(dbms_name);
  auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
  if (has("postgres")) return OdbcConnection::Server::kPostgreSQL;
  if (has("sql server")) return OdbcConnection::Server::kSqlServer;
  if (has("oracle")) return OdbcConnection::Server::kOracle;
  if (has("sqlite")) return OdbcConnection::Server::kSQLite;
  if (has("mysql") || has("mariadb")) return OdbcConnection::Server::kMySQL;
  return OdbcConnection::Server::kOther;
}

std::string info_text(SQLHDBC dbc, SQLUSMALLINT what) {
  SQLWCHAR buffer[512] = {};
  SQLSMALLINT bytes = 0;
  if (!succeeded(SQLGetInfoW(dbc, what, buffer, sizeof(buffer), &bytes))) return {};
  const size_t chars = std::min<size_t>(static_cast<size_t>(bytes) / sizeof(SQLWCHAR), 511);
  return from_wide(buffer, chars);
}

// Escapes the search-pattern characters of a catalog function's pattern argument.
std::string escape_pattern(const std::string& name, const std::string& escape) {
  if (escape.empty()) return name;
  std::string out;
  for (char c : name) {
    if (c == '_' || c == '%' || std::string_view(escape) == std::string_view(&c, 1)) out += escape;
    out += c;
  }
  return out;
}

// The type text of one SQLColumns row: VARCHAR(50), DECIMAL(10,2), INTEGER.
std::string type_text(const TextRow& row) {
  const std::string name = upper_ascii(row.size() > 5 ? row[5].value_or("") : "");
  if (name.find('(') != std::string::npos) return name;
  const int data_type = row.size() > 4 && row[4] ? std::atoi(row[4]->c_str()) : 0;
  const std::optional<std::string> size = row.size() > 6 ? row[6] : std::nullopt;
  const std::optional<std::string> digits = row.size() > 8 ? row[8] : std::nullopt;
  switch (data_type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_BINARY: case SQL_VARBINARY:
      if (size && std::atol(size->c_str()) > 0) return name + "(" + *size + ")";
      return name;
    case SQL_DECIMAL: case SQL_NUMERIC:
      if (size && digits) return name + "(" + *size + "," + *digits + ")";
      if (size) return name + "(" + *size + ")";
      return name;
    default:
      return name;
  }
}

// Null for an empty or absent text: the catalog functions then use the driver's own default.
std::optional<std::string> non_empty(std::optional<std::string> s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

// A catalog function argument: null pointer and length 0 when absent.
struct CatalogArgument {
  explicit CatalogArgument(const std::optional<std::string>& value)
      : present(value.has_value()), wide(to_wide(value.value_or(""))) {}
  SQLWCHAR* ptr() { return present ? wide.data() : nullptr; }
  SQLSMALLINT length() const { return present ? wide_length(wide) : 0; }
  bool present;
  Wide wide;
};

}  // namespace

void throw_odbc_error(short handle_type, void* handle, const std::string& what) {
  std::string message;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<size_t>(length) >= text.size()) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!succeeded(rc)) break;
    const std::string one =
        text::fold_lines(from_wide(text.data(), std::min<size_t>(static_cast<size_t>(length), text.size() - 1)));
    if (one.empty()) continue;
    if (!message.empty()) message += "; ";
    message += one;
  }
  throw DatabaseError(message.empty() ? what : message);
}

OdbcConnection::OdbcConnection(const std::string& connection_string) {
  try {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw DatabaseError("não foi possível iniciar o gerenciador ODBC");
    if (!succeeded(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
      throw_odbc_error(SQL_HANDLE_ENV, env_, "SQLSetEnvAttr falhou");
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
      throw_odbc_error(SQL_HANDLE_ENV, env_, "não foi possível criar a conexão ODBC");
    Wide w = to_wide(connection_string);
    SQLSMALLINT out_length = 0;
    if (!succeeded(SQLDriverConnectW(dbc_, nullptr, wide_ptr(w), static_cast<SQLSMALLINT>(w.size() - 1), nullptr,
                                     0, &out_length, SQL_DRIVER_NOPROMPT)))
      throw_odbc_error(SQL_HANDLE_DBC, dbc_, "a conexão ODBC falhou");
    connected_ = true;
    dbms_name_ = info_text(dbc_, SQL_DBMS_NAME);
    server_ = server_of(dbms_name_);
  } catch (...) {
    close();
    throw;
  }
}

OdbcConnection::~OdbcConnection() { close(); }

void* OdbcConnection::connection() const {
  if (!connected_) throw_closed_connection();
  return dbc_;
}

std::vector<TextRow> OdbcConnection::query(const std::string& sql, std::span<const Value> params) {
  Statement statement(connection());
  if (params.empty()) {
    statement.execute_direct(sql);
  } else {
    statement.prepare(sql);
    statement.bind(params);
    statement.execute_prepared();
  }
  return statement.fetch_all();
}

void OdbcConnection::execute(const std::string& sql) {
  Statement statement(connection());
  statement.execute_direct(sql);
}

std::unique_ptr<PreparedStatement> OdbcConnection::prepare(const std::string& sql, size_t parameter_count) {
  return std::make_unique<OdbcPreparedStatement>(connection(), sql, parameter_count);
}

void OdbcConnection::set_autocommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttrW(connection(), SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                          SQL_IS_UINTEGER);
  if (!succeeded(rc)) throw_odbc_error(SQL_HANDLE_DBC, dbc_, "não foi possível mudar o modo de confirmação");
}

void OdbcConnection::end_transaction(bool commit) {
  in_transaction_ = false;
  if (server_ == Server::kSqlServer) {
    execute(commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
    return;
  }
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection(), commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!succeeded(rc)) {
    const bool keep = commit;  // report the commit's own failure, not the autocommit's
    try {
      set_autocommit(true);
    } catch (const DatabaseError&) {
      if (!keep) throw;
    }
    throw_odbc_error(SQL_HANDLE_DBC, dbc_, commit ? "o COMMIT falhou" : "o ROLLBACK falhou");
  }
  set_autocommit(true);
}

void OdbcConnection::begin() {
  // With autocommit off the SQL Server drivers use implicit transactions, which SAVE TRANSACTION does not
  // start; an explicit transaction in autocommit mode is the form it accepts.
  if (server_ == Server::kSqlServer)
    execute("BEGIN TRANSACTION");
  else
    set_autocommit(false);
  in_transaction_ = true;
}

void OdbcConnection::commit() {
  if (server_ == Server::kPostgreSQL && in_transaction_) {
    // psqlODBC can answer the commit of an aborted transaction with success (Protocol=7.4-0); an aborted
    // transaction refuses every statement, so one probe tells.
    try {
      query("SELECT 1");
    } catch (const DatabaseError& e) {
      try {
        end_transaction(false);
      } catch (const DatabaseError&) {
      }
      throw DatabaseError(std::string("o PostgreSQL desfez a transação em vez de confirmá-la; nada foi gravado (") +
                          e.what() + ")");
    }
  }
  end_transaction(true);
}

void OdbcConnection::rollback() { end_transaction(false); }

void OdbcConnection::close() {
  if (connected_) {
    // A connection with an open transaction refuses to disconnect.
    if (in_transaction_) {
      if (server_ == Server::kSqlServer) {
        Statement statement(dbc_);
        Wide sql = to_wide("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
        SQLExecDirectW(statement.get(), wide_ptr(sql), SQL_NTS);
      } else {
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      }
      in_transaction_ = false;
    }
    SQLDisconnect(dbc_);
    connected_ = false;
  }
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  dbc_ = env_ = nullptr;
}

std::optional<SavepointSql> OdbcConnection::row_savepoint() const {
  switch (server_) {
    case Server::kPostgreSQL:
      return SavepointSql::standard("mmb_row");
    case Server::kSqlServer:
      return SavepointSql::sql_server("mmb_row");
    case Server::kOracle:
      return SavepointSql::oracle("mmb_row");
    default:
      // SQLite and MySQL undo a failed statement alone; for a server we do not know we assume the same
      // rather than send savepoint statements it may not have.
      return std::nullopt;
  }
}

std::optional<std::string> OdbcConnection::current_catalog() {
  SQLWCHAR buffer[512] = {};
  SQLINTEGER bytes = 0;
  if (!succeeded(SQLGetConnectAttrW(connection(), SQL_ATTR_CURRENT_CATALOG, buffer, sizeof(buffer), &bytes)))
    return std::nullopt;
  const size_t chars = std::min<size_t>(static_cast<size_t>(std::max<SQLINTEGER>(bytes, 0)) / sizeof(SQLWCHAR), 511);
  return non_empty(from_wide(buffer, chars));
}

std::optional<std::string> OdbcConnection::default_schema() {
  const char* sql = nullptr;
  switch (server_) {
    case Server::kSqlServer: sql = "SELECT SCHEMA_NAME()"; break;
    case Server::kOracle: sql = "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"; break;
    case Server::kPostgreSQL: sql = "SELECT current_schema()"; break;
    default: return std::nullopt;
  }
  try {
    const std::vector<TextRow> rows = query(sql);
    if (!rows.empty() && !rows[0].empty()) return non_empty(rows[0][0]);
  } catch (const DatabaseError&) {
    // Not understood behind this driver: the catalog functions fall back to the driver's own default.
  }
  return std::nullopt;
}

TableStructure OdbcConnection::read_structure() {
  const std::optional<std::string> catalog = current_catalog();
  const std::optional<std::string> schema = default_schema();
  const std::string escape = info_text(connection(), SQL_SEARCH_PATTERN_ESCAPE);
  const std::optional<std::string> schema_pattern =
      schema ? std::optional<std::string>(escape_pattern(*schema, escape)) : std::nullopt;

  // SQLTables: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS.
  std::vector<std::string> names;
  {
    Statement statement(connection());
    CatalogArgument cat(catalog), sch(schema_pattern), table(std::string("%")), type(std::string("TABLE"));
    statement.check(SQLTablesW(statement.get(), cat.ptr(), cat.length(), sch.ptr(), sch.length(), table.ptr(),
                               table.length(), type.ptr(), type.length()),
                    "SQLTables falhou");
    for (const TextRow& row : statement.fetch_all()) {
      if (row.size() < 3 || !row[2]) continue;
      if (schema && row[1] && *row[1] != *schema) continue;
      names.push_back(*row[2]);
    }
  }

  // One SQLColumns for the whole schema: no table name goes in as a pattern (where '_' matches any
  // character), and no non-ASCII name goes through a driver's own conversion of its arguments (the SQLite
  // driver matches none under the C locale). ..., TABLE_NAME (3), COLUMN_NAME (4), DATA_TYPE (5),
  // TYPE_NAME (6), COLUMN_SIZE (7), BUFFER_LENGTH (8), DECIMAL_DIGITS (9), ..., ORDINAL_POSITION (17).
  std::map<std::string, std::vector<TextRow>> columns_by_table;
  {
    Statement statement(connection());
    CatalogArgument cat(catalog), sch(schema_pattern), table(std::string("%")), column(std::string("%"));
    statement.check(SQLColumnsW(statement.get(), cat.ptr(), cat.length(), sch.ptr(), sch.length(), table.ptr(),
                                table.length(), column.ptr(), column.length()),
                    "SQLColumns falhou");
    for (TextRow& row : statement.fetch_all()) {
      if (row.size() < 4 || !row[2] || !row[3] || (schema && row[1] && *row[1] != *schema)) continue;
      columns_by_table[*row[2]].push_back(std::move(row));
    }
  }

  TableStructure structure;
  for (const std::string& name : names) {
    std::vector<TextRow>& rows = columns_by_table[name];
    std::stable_sort(rows.begin(), rows.end(), [](const TextRow& a, const TextRow& b) {
      auto position = [](const TextRow& r) { return r.size() > 16 && r[16] ? std::atol(r[16]->c_str()) : 0L; };
      return position(a) < position(b);
    });
    std::vector<Column> columns;
    for (const TextRow& row : rows) columns.push_back({*row[3], type_text(row)});
    structure.add_table(name, std::move(columns));
  }
  return structure;
}
