// PostgreSQL through the PgBouncers of the test servers, one pooling by transaction and one by session,
// against the same server reached directly: connecting, reading the structure and importing give the same
// tables, the same summary and the same rows, failing rows and the pipelined passes with their savepoints
// included. In transaction mode consecutive transactions of one client run on different server
// connections, so nothing that the import leaves on a session may be needed by the next one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/DatabaseInspector.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

enum class Route { kDirect, kTransactionPool, kSessionPool };

// A database of the test's own on the test PostgreSQL; the poolers pass any database name on to it.
class PgDatabase {
 public:
  PgDatabase() : name_(unique_name("mmb_pb")) { postgres_admin()->execute("CREATE DATABASE " + name_); }
  ~PgDatabase() {
    try {
      // The poolers keep server connections to it open.
      postgres_admin()->execute("DROP DATABASE " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  // user:password@127.0.0.1:PORT/<database> by the route, with the scheme.
  std::string text(Route route) const {
    ServerAddress address = route == Route::kDirect            ? postgres_server()
                            : route == Route::kTransactionPool ? pgbouncer(PoolMode::kTransaction)
                                                               : pgbouncer(PoolMode::kSession);
    address.database = name_;
    return "postgresql://" + address.url_tail();
  }
  std::vector<TextRow> query(const std::string& sql) const { return direct()->query(sql); }
  void execute(const std::string& sql) const { direct()->execute(sql); }

 private:
  std::unique_ptr<Connection> direct() const { return open_database(DatabaseKind::kPostgres, text(Route::kDirect)); }

  std::string name_;
};

std::string backend_pid(Connection& connection) { return *connection.query("SELECT pg_backend_pid()").at(0).at(0); }

// Makes the pooler open `count` server connections to the database, by holding that many clients inside a
// transaction at once, and returns how many different server processes one client then meets in `count`
// statements of its own.
size_t server_connections_met(const std::string& text, size_t count) {
  {
    std::vector<std::unique_ptr<Connection>> held;
    std::set<std::string> opened;
    for (size_t i = 0; i < count; ++i) {
      held.push_back(open_database(DatabaseKind::kPostgres, text));
      held.back()->begin();
      opened.insert(backend_pid(*held.back()));
    }
    if (opened.size() != count) return 0;
    for (auto& connection : held) connection->commit();
  }
  const auto client = open_database(DatabaseKind::kPostgres, text);
  std::set<std::string> met;
  for (size_t i = 0; i < count; ++i) met.insert(backend_pid(*client));
  return met.size();
}

struct RouteCase {
  std::string name;
  Route route;
  size_t server_connections;  // met by one client in three statements, once the pool holds three
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

// What one route made of the same work.
struct Outcome {
  std::vector<TableStructure::Entry> structure;
  std::vector<RecordedBox> boxes;
  std::vector<TextRow> rows;
};

constexpr const char* kTables =
    "CREATE TABLE clientes (linha INTEGER, n INTEGER NOT NULL, v VARCHAR(5));"
    "CREATE TABLE pedidos (id SERIAL PRIMARY KEY, total NUMERIC(12,2), criado TIMESTAMP)";
constexpr size_t kRows = 2500;
// One after the other, each through its own connection: with three server connections handed out in
// turn, the fourth import runs on the session of the first.
constexpr int kImports = 4;

// Row numbers are index + 2. Bad rows far apart, each met with passes in flight behind it: a text that is
// no integer, a null for NOT NULL, a value too long.
Rows rows_with_failures() {
  std::vector<Cells> cells;
  for (size_t i = 0; i < kRows; ++i) {
    Cells row = {std::to_string(i + 2), std::to_string(i), "ok"};
    if (i == 6) row[1] = "sete";
    if (i == 1203) row[1] = std::nullopt;
    if (i == 2479) row[2] = "longo demais";
    cells.push_back(row);
  }
  return Rows::from_cells(cells);
}

Outcome import_by(Route route) {
  PgDatabase database;
  database.execute(kTables);
  const std::string text = database.text(route);
  Outcome outcome;
  RecordingMessages messages;
  DatabaseInspector inspector(text, messages);
  EXPECT_EQ(display_name(inspector.db_type), "PostgreSQL");
  const TableStructure structure = inspector.get_table_structure();
  outcome.structure.assign(structure.begin(), structure.end());
  const Rows rows = rows_with_failures();
  for (int i = 0; i < kImports; ++i) {
    TextToDatabase importer(text, messages);
    EXPECT_TRUE(importer.insert_data("clientes", {{"linha", 0}, {"n", 1}, {"v", 2}}, &rows, true));
  }
  outcome.boxes = messages.boxes;
  outcome.rows = database.query("SELECT linha, n, v, COUNT(*) FROM clientes GROUP BY linha, n, v ORDER BY linha");
  return outcome;
}

class PgBouncerImport : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PgBouncerImport, GivesTheSameStructureSummaryAndRowsAsPostgresqlDirectly) {
  const RouteCase& c = GetParam();
  {
    PgDatabase database;
    ASSERT_EQ(server_connections_met(database.text(c.route), 3), c.server_connections)
        << "the pooler does not pool as this test expects";
  }
  const Outcome direct = import_by(Route::kDirect);
  ASSERT_EQ(direct.boxes.size(), static_cast<size_t>(kImports));
  const std::string& summary = direct.boxes[0].text;
  EXPECT_EQ(summary.rfind("Importação concluída para PostgreSQL!\n\nLinhas importadas com sucesso: 2497\n"
                          "Linhas com erro: 3\nLinha 8: ",
                          0),
            0u)
      << summary;
  EXPECT_NE(summary.find("\nLinha 1205: "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nLinha 2481: "), std::string::npos) << summary;
  EXPECT_EQ(direct.rows.size(), kRows - 3);

  const Outcome pooled = import_by(c.route);
  EXPECT_EQ(pooled.structure, direct.structure);
  EXPECT_EQ(pooled.boxes, direct.boxes);
  EXPECT_EQ(pooled.rows, direct.rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, PgBouncerImport,
                         ::testing::Values(RouteCase{"TransactionPooling", Route::kTransactionPool, 3},
                                           RouteCase{"SessionPooling", Route::kSessionPool, 1}),
                         [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

}  // namespace
