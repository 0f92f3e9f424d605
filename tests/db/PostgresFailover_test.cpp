// A PostgreSQL primary and its streaming standby of the test's own, reached by one text that lists both, the
// standby first, with target_session_attrs=read-write: the primary stopped in the middle of an import gives
// the import's box and leaves nothing in either node, and once the standby is promoted the same text imports
// into it. The pair is the test's own: stopping or promoting the shared servers would disturb the other tests.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/row_import.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/WatchedConnection.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/ThrowawayServer.h"
#include "tests/support/NumberRows.h"

namespace {

constexpr DatabaseKind kPostgres = DatabaseKind::kPostgres;


std::string ask(const ThrowawayServer& server, const std::string& sql) {
  return open_database(kPostgres, server.connection_text())->query(sql).at(0).at(0).value_or("NULL");
}

// The standby has replayed the primary's CREATE TABLE, at most 30 s.
void wait_for_table(const ThrowawayServer& standby, const std::string& table) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ask(standby, "SELECT to_regclass('" + table + "') IS NOT NULL") != "t") {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the standby did not replay " << table;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(PostgresFailover, PrimaryLostMidImportThenTheSameTextImportsIntoThePromotedStandby) {
  ThrowawayServer primary(ThrowawayServer::Kind::kPostgres);
  ThrowawayServer standby(ThrowawayServer::StandbyOf{primary});
  const std::string text = "postgresql://postgres@127.0.0.1:" + standby.port() + ",127.0.0.1:" + primary.port() +
                           "/postgres?target_session_attrs=read-write&connect_timeout=10&tcp_user_timeout=30000";
  open_database(kPostgres, primary.connection_text())->execute("CREATE TABLE t (a INTEGER)");
  ASSERT_NO_FATAL_FAILURE(wait_for_table(standby, "t"));
  ASSERT_EQ(ask(standby, "SELECT pg_is_in_recovery()"), "t");
  const Rows rows = numbered_rows(3000);

  // Row 2,500 of 3,000 comes after many whole pipelined passes.
  RecordingMessages messages;
  WatchedConnection connection(open_database(kPostgres, text), 2500, [&] { primary.stop(); });
  ASSERT_EQ(connection.query("SELECT inet_server_port()::text", {}), (std::vector<TextRow>{{primary.port()}}));
  EXPECT_FALSE(import_rows(connection, {kPostgres, "t", {{"a", 0}}, &rows, true}, messages));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].title, "Erro");
  EXPECT_TRUE(messages.boxes[0].text.starts_with("Erro ao importar dados: ")) << messages.boxes[0].text;
  EXPECT_EQ(ask(standby, "SELECT count(*) FROM t"), "0");

  standby.promote();
  RecordingMessages second;
  TextToDatabase importer(text, second);
  EXPECT_TRUE(importer.insert_data("t", {{"a", 0}}, &rows, true));
  EXPECT_EQ(second.boxes, (std::vector<RecordedBox>{{"Resultado da Importação",
                                                     "Importação concluída para PostgreSQL!\n\nLinhas importadas com "
                                                     "sucesso: 3000"}}));
  EXPECT_EQ(ask(standby, "SELECT count(*) FROM t"), "3000");
  EXPECT_EQ(ask(standby, "SELECT pg_is_in_recovery()"), "f");

  // The old primary, started again alone, kept nothing of the failed import.
  primary.start();
  EXPECT_EQ(ask(primary, "SELECT count(*) FROM t"), "0");
}

}  // namespace
