#include "db/access/OdbcCatalog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "db/access/odbc_api.h"
#include "db/access/OdbcStatement.h"

namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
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
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
      if (size && std::atol(size->c_str()) > 0) return name + "(" + *size + ")";
      return name;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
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

std::optional<std::string> OdbcCatalog::current_catalog() {
  SQLWCHAR buffer[512] = {};
  SQLINTEGER bytes = 0;
  if (!succeeded(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, buffer, sizeof(buffer), &bytes)))
    return std::nullopt;
  const size_t chars = std::min<size_t>(static_cast<size_t>(std::max<SQLINTEGER>(bytes, 0)) / sizeof(SQLWCHAR), 511);
  return non_empty(from_wide(buffer, chars));
}

std::optional<std::string> OdbcCatalog::default_schema() {
  const char* sql = nullptr;
  switch (server_) {
    case OdbcServer::kSqlServer:
      sql = "SELECT SCHEMA_NAME()";
      break;
    case OdbcServer::kOracle:
      sql = "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL";
      break;
    case OdbcServer::kPostgres:
      sql = "SELECT current_schema()";
      break;
    default:
      return std::nullopt;
  }
  try {
    OdbcStatement statement(dbc_);
    statement.execute_direct(sql);
    const std::vector<TextRow> rows = statement.fetch_all();
    if (!rows.empty() && !rows[0].empty()) return non_empty(rows[0][0]);
  } catch (const DatabaseError&) {
    // Not understood behind this driver: the catalog functions fall back to the driver's own default.
  }
  return std::nullopt;
}

TableStructure OdbcCatalog::read_structure() {
  const std::optional<std::string> catalog = current_catalog();
  const std::optional<std::string> schema = default_schema();
  const std::string escape = info_text(dbc_, SQL_SEARCH_PATTERN_ESCAPE);
  const std::optional<std::string> schema_pattern =
      schema ? std::optional<std::string>(escape_pattern(*schema, escape)) : std::nullopt;

  // SQLTables: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS.
  std::vector<std::string> names;
  {
    OdbcStatement statement(dbc_);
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
    OdbcStatement statement(dbc_);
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
