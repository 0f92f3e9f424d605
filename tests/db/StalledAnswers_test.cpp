// A link lost in the middle of an answer: a relay (CuttingProxy) between the client and the shared test server
// stops passing on the server's bytes at a chosen byte of its answers, in a packet's header, in an OK, in an
// error, in a catalog row, and neither side closes the connection. Every wait is taken in slices: Cancel,
// pressed once the relay holds the answer back, ends the MariaDB pipelined import, MariaDB row by row, its
// catalog read and the PostgreSQL import within 2 s, in clear and over TLS, where the relay stops in the
// middle of a TLS record.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Rows.h"
#include "db/access/open_database.h"
#include "db/row_import.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/PgSchema.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/PressingProgress.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

// The value of the first row: the relay counts the bytes it passes from the moment the client sends it.
constexpr const char* kMark = "marca-de-corte";

// Presses Cancel 300 ms after the relay began to hold the answer back.
class PressingOnceHeld : public PressingProgress {
 public:
  explicit PressingOnceHeld(const CuttingProxy& proxy) : proxy_(proxy) {}
  void wait_slice() override {
    if (!armed && proxy_.answer_kept_back()) armed = Clock::now();
    PressingProgress::wait_slice();
  }

 private:
  const CuttingProxy& proxy_;
};

enum class Path {
  kImport,    // the import of rows, pipelined on both servers
  kRowByRow,  // one prepared INSERT executed row after row, each answer awaited
  kCatalog,   // the structure of the database
};

struct StallCase {
  const char* name;
  DatabaseKind kind;
  Path path;
  size_t pass_bytes;  // of the server's bytes after the trigger, passed on before the relay holds the rest
  // Over TLS (not 0): the client's application-data bytes after which the server's next record is cut in half.
  size_t tls_client_bytes = 0;
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

// The first row is kMark, then "1", "2" and so on; row kDuplicateRow is "1" again, which fails on the primary
// key.
constexpr size_t kDuplicateRow = 60;
std::vector<std::string> marked_values() {
  std::vector<std::string> values{kMark};
  for (size_t i = 1; i < 200; ++i) values.push_back(i == kDuplicateRow ? "1" : std::to_string(i));
  return values;
}

// A column type of about 10 KB, so that the catalog's second row is long.
std::string long_enum() {
  std::string type = "ENUM(";
  for (int i = 0; i < 200; ++i) type += (i ? ",'" : "'") + std::to_string(i) + std::string(45, 'v') + "'";
  return type + ")";
}

class StalledAnswer : public testing::TestWithParam<StallCase> {};

TEST_P(StalledAnswer, CancelEndsTheWaitWithinTwoSeconds) {
  const StallCase& c = GetParam();
  const bool postgres = c.kind == DatabaseKind::kPostgres;
  PgSchema schema;
  MariaDbDatabase database;
  const std::string table = c.path == Path::kCatalog
                                ? "CREATE TABLE t (a VARCHAR(20) PRIMARY KEY, e " + long_enum() + ")"
                                : "CREATE TABLE t (a VARCHAR(20) PRIMARY KEY)";
  if (postgres)
    schema.execute(table);
  else
    database.execute(table);
  ServerAddress server = postgres ? postgres_server() : mariadb_server();
  const bool tls = c.tls_client_bytes > 0;
  const std::unique_ptr<CuttingProxy> proxy =
      tls ? std::make_unique<CuttingProxy>(server.host, server.port, CuttingProxy::TlsCut{c.tls_client_bytes})
          : std::make_unique<CuttingProxy>(server.host, server.port,
                                           c.path == Path::kCatalog ? "information_schema" : kMark,
                                           CuttingProxy::Cut::kHoldAnswer, c.pass_bytes);
  server.port = proxy->port();
  if (!postgres) server.database = database.name();
  // In clear the relay finds its mark in the bytes it passes, and counts the answers' bytes; over TLS it counts
  // the client's records.
  const std::string text = postgres
                               ? "postgresql://" + server.url_tail() + (tls ? "?sslmode=require" : "?sslmode=disable") +
                                     "&options=-c%20search_path%3D" + schema.name()
                               : "mysql://" + server.url_tail() + (tls ? "?ssl-mode=REQUIRED" : "?ssl-mode=DISABLED");

  PressingOnceHeld progress(*proxy);
  std::unique_ptr<Connection> connection = open_database(c.kind, text, progress);
  ASSERT_EQ(connection->security().channel,
            tls ? ConnectionSecurity::Channel::kEncrypted : ConnectionSecurity::Channel::kClear);
  const std::vector<std::string> values = marked_values();
  switch (c.path) {
    case Path::kImport: {
      std::vector<std::vector<std::optional<std::string>>> cells;
      for (const std::string& value : values) cells.push_back({value});
      const Rows rows = Rows::from_cells(cells);
      RecordingMessages messages;
      EXPECT_FALSE(import_rows(*connection, {c.kind, "t", {{"a", 0}}, &rows, true}, messages, progress));
      EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", kCancelledImportText}}));
      break;
    }
    case Path::kRowByRow: {
      connection->begin();
      const std::unique_ptr<PreparedStatement> insert = connection->prepare("INSERT INTO t (a) VALUES (?)", 1);
      EXPECT_THROW(
          for (const std::string& value
               : values) {
            try {
              insert->execute(std::vector<Value>{value});
            } catch (const DatabaseError&) {
              // The duplicate fails alone.
            }
          },
          OperationCancelled);
      break;
    }
    case Path::kCatalog:
      EXPECT_THROW(connection->read_structure(), OperationCancelled);
      break;
  }
  ASSERT_TRUE(progress.armed) << "the relay never held an answer back";
  ASSERT_TRUE(progress.cancelled());
  const auto latency = Clock::now() - progress.pressed;
  EXPECT_LT(latency, std::chrono::seconds(2))
      << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";
}

// MariaDB answers an INSERT with an OK packet of 11 bytes (a 4-byte header and 7), the duplicate with an error
// packet; PostgreSQL each row with BindComplete (5 bytes) and CommandComplete (16). The pipeline's cuts come
// after 50 answers: a wait wakes once the answers of several rows have arrived, and the client's read-ahead
// then holds whole answers and the start of the one cut.
INSTANTIATE_TEST_SUITE_P(
    Relayed, StalledAnswer,
    testing::Values(
        StallCase{"MariaDBImportInAHeader", DatabaseKind::kMysql, Path::kImport, 50 * 11 + 2},
        StallCase{"MariaDBImportInAnOk", DatabaseKind::kMysql, Path::kImport, 50 * 11 + 6},
        StallCase{"MariaDBImportInAnError", DatabaseKind::kMysql, Path::kImport, kDuplicateRow * 11 + 4 + 10},
        StallCase{"MariaDBRowByRowInAHeader", DatabaseKind::kMysql, Path::kRowByRow, 2},
        StallCase{"MariaDBRowByRowInAnOk", DatabaseKind::kMysql, Path::kRowByRow, 11 + 6},
        StallCase{"MariaDBRowByRowInAnError", DatabaseKind::kMysql, Path::kRowByRow, kDuplicateRow * 11 + 4 + 10},
        StallCase{"MariaDBCatalogInARow", DatabaseKind::kMysql, Path::kCatalog, 4000},
        StallCase{"PostgreSQLImportInAHeader", DatabaseKind::kPostgres, Path::kImport, 2},
        StallCase{"PostgreSQLImportInACommandComplete", DatabaseKind::kPostgres, Path::kImport, 5 + 8}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// Over TLS the relay cuts the server's first application-data record begun once the client has sent so many
// bytes of application data. Before the rows the client sends about 550 (MariaDB: its Finished, the login,
// the session's settings, the prepare) or 800 (PostgreSQL); the rows then take about 37 bytes each on MariaDB
// (a record per execute) and 12 KB in all on PostgreSQL, so 2000 falls among the rows with a wide margin
// either way, before the duplicate on MariaDB row by row. The catalog's first query ends the client's bytes
// at about 650, after a login of about 320: 500 cuts that query's answer.
constexpr size_t kAmongTheRows = 2000, kInTheCatalog = 500;
INSTANTIATE_TEST_SUITE_P(
    RelayedTls, StalledAnswer,
    testing::Values(StallCase{"MariaDBImportTls", DatabaseKind::kMysql, Path::kImport, 0, kAmongTheRows},
                    StallCase{"MariaDBRowByRowTls", DatabaseKind::kMysql, Path::kRowByRow, 0, kAmongTheRows},
                    StallCase{"MariaDBCatalogTls", DatabaseKind::kMysql, Path::kCatalog, 0, kInTheCatalog},
                    StallCase{"PostgreSQLImportTls", DatabaseKind::kPostgres, Path::kImport, 0, kAmongTheRows}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
