// The addresses of real servers: a list of PostgreSQL hosts as libpq takes it (the test PostgreSQL and its
// streaming standby), a MySQL/MariaDB port that means TCP even to "localhost" while no port keeps the Unix
// socket, and the port of an ODBC address in the keyword the driver reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseInspector.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/RefusingPort.h"

namespace {

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

// {primary}, {standby} and {refused} stand for the ports of the test PostgreSQL, its standby and a port
// that refuses every connection.
struct PostgresHostsCase {
  const char* name;
  const char* hosts;    // what goes between '@' and '/'
  const char* options;  // after '?'
  enum class Reaches { kPrimary, kStandby, kNothing } reaches;
  std::vector<std::string> box_parts;  // when nothing is reached: pieces of the box's text, in order
};

void PrintTo(const PostgresHostsCase& c, std::ostream* out) { *out << c.name; }

class PostgresHosts : public testing::TestWithParam<PostgresHostsCase> {
 protected:
  std::string with_ports(const std::string& text) const {
    return replaced(replaced(replaced(text, "{primary}", postgres_server().port), "{standby}", postgres_standby().port),
                    "{refused}", refusing_.port());
  }
  RefusingPort refusing_;
};

TEST_P(PostgresHosts, ReachTheServerLibpqChooses) {
  const PostgresHostsCase& c = GetParam();
  const ServerAddress s = postgres_server();
  const std::string text = "postgresql://" + percent_encode(s.user) + ":" + percent_encode(s.password) + "@" +
                           with_ports(c.hosts) + "/" + s.database + "?" + c.options;
  if (c.reaches == PostgresHostsCase::Reaches::kNothing) {
    RecordingMessages messages;
    DatabaseInspector inspector(text, messages);
    EXPECT_TRUE(inspector.get_table_structure().empty());
    ASSERT_EQ(messages.boxes.size(), 1u);
    const std::string& box = messages.boxes[0].text;
    size_t at = 0;
    for (const std::string& part : c.box_parts) {
      at = box.find(with_ports(part), at);
      ASSERT_NE(at, std::string::npos) << "no \"" << with_ports(part) << "\" in order in: " << box;
    }
    EXPECT_TRUE(box.ends_with(with_ports(c.box_parts.back()))) << box;
    EXPECT_EQ(box.find(s.password), std::string::npos) << box;
    return;
  }
  const bool standby = c.reaches == PostgresHostsCase::Reaches::kStandby;
  const auto rows =
      open_database(DatabaseKind::kPostgres, text)->query("SELECT pg_is_in_recovery(), inet_server_port()");
  EXPECT_EQ(rows, (std::vector<TextRow>{{standby ? "t" : "f", standby ? postgres_standby().port : s.port}}));
}

using Reaches = PostgresHostsCase::Reaches;

INSTANTIATE_TEST_SUITE_P(
    Cases, PostgresHosts,
    testing::Values(
        PostgresHostsCase{"StandbyFirstLeadsToThePrimaryForReadWrite",
                          "127.0.0.1:{standby},127.0.0.1:{primary}",
                          "target_session_attrs=read-write",
                          Reaches::kPrimary,
                          {}},
        // Without target_session_attrs the first host that answers is taken, standby or not.
        PostgresHostsCase{"FirstHostWithoutSessionAttributes",
                          "127.0.0.1:{standby},127.0.0.1:{primary}",
                          "application_name=mmb",
                          Reaches::kStandby,
                          {}},
        PostgresHostsCase{"StandbyAsked",
                          "127.0.0.1:{primary},127.0.0.1:{standby}",
                          "target_session_attrs=standby",
                          Reaches::kStandby,
                          {}},
        // Each port stays with its host: a host that refuses is passed over, and the next one has its own port.
        PostgresHostsCase{"RefusedHostPassedOver",
                          "127.0.0.1:{refused},127.0.0.1:{primary}",
                          "target_session_attrs=read-write",
                          Reaches::kPrimary,
                          {}},
        // Nothing listens on ::1 (the test servers listen on 127.0.0.1 only).
        PostgresHostsCase{
            "Ipv6AmongThem", "[::1]:{primary},127.0.0.1:{primary}", "target_session_attrs=any", Reaches::kPrimary, {}},
        PostgresHostsCase{"OnlyTheStandbyForReadWrite",
                          "127.0.0.1:{standby}",
                          "target_session_attrs=read-write",
                          Reaches::kNothing,
                          {"Erro ao acessar o banco de dados: connection to server at \"127.0.0.1\", port {standby} "
                           "failed: session is read-only"}},
        // libpq's message names every host it tried, its lines folded into one.
        PostgresHostsCase{"EveryHostFailing",
                          "127.0.0.1:{refused},127.0.0.1:{standby}",
                          "target_session_attrs=read-write",
                          Reaches::kNothing,
                          {"Erro ao acessar o banco de dados: connection to server at \"127.0.0.1\", port {refused} "
                           "failed: Connection refused",
                           "connection to server at \"127.0.0.1\", port {standby} failed: session is read-only"}}),
    [](const testing::TestParamInfo<PostgresHostsCase>& info) { return std::string(info.param.name); });

// Without a scheme the text is probed: the PostgreSQL probe takes the list as libpq does, standby first.
TEST(ServerAddresses, ListOfHostsWithoutASchemeIsDetectedAsPostgres) {
  const ServerAddress s = postgres_server();
  RecordingMessages messages;
  DatabaseInspector inspector(percent_encode(s.user) + ":" + percent_encode(s.password) +
                                  "@127.0.0.1:" + postgres_standby().port + ",127.0.0.1:" + s.port + "/" + s.database +
                                  "?target_session_attrs=read-write",
                              messages);
  EXPECT_EQ(inspector.db_type, DatabaseKind::kPostgres);
  inspector.get_table_structure();
  EXPECT_TRUE(messages.boxes.empty()) << messages.boxes[0].text;
}

// The other clients reach one server; a list of hosts is refused before any connect.
TEST(ServerAddresses, OnlyPostgresTakesAListOfHosts) {
  const struct {
    DatabaseKind kind;
    const char* text;
    const char* told;
  } cases[] = {
      {DatabaseKind::kMysql, "mysql://u:p@127.0.0.1:1,127.0.0.1:2/db", "o MySQL recebe um host só"},
      {DatabaseKind::kSqlServer, "mssql+odbc://u:p@h1:1433,h2:1433/db?driver=FreeTDS",
       "o SQL Server recebe um host só"},
      {DatabaseKind::kOracle, "oracle://u:p@h1:1521,h2:1521/orcl", "o Oracle recebe um host só"},
  };
  for (const auto& c : cases) {
    try {
      open_database(c.kind, c.text);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("uma lista de hosts (host1:porta1,host2:porta2) só vale no "
                                                   "PostgreSQL; ") +
                                           c.told)
          << c.text;
    }
  }
}

// How the MariaDB server sees the session: "127.0.0.1:PORT" over TCP, "localhost" over its Unix socket.
std::string session_host(const std::string& text) {
  const auto rows = open_database(DatabaseKind::kMysql, text)
                        ->query("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
  return rows.at(0).at(0).value_or("NULL");
}

// The test user mmb is known from 127.0.0.1 only, and root logs in without a password over the socket only.
TEST(ServerAddresses, MysqlPortMeansTcpAndNoPortKeepsTheSocket) {
  const ServerAddress s = mariadb_server();
  const std::string mmb = percent_encode(s.user) + ":" + percent_encode(s.password);
  const std::string socket = "unix_socket=" + percent_encode(mariadb_socket());
  const struct {
    std::string text;
    bool tcp;
  } cases[] = {
      {"mysql://" + mmb + "@localhost:" + s.port + "/" + s.database, true},
      {"mysql://" + mmb + "@:" + s.port + "/" + s.database, true},
      {mmb + "@localhost:" + s.port + "/" + s.database, true},
      {"mysql://root@localhost/" + s.database + "?" + socket, false},
      // The socket named in the text wins over the port.
      {"mysql://root@localhost:" + s.port + "/" + s.database + "?" + socket, false},
  };
  for (const auto& c : cases) {
    const std::string host = session_host(c.text);
    if (c.tcp)
      EXPECT_TRUE(host.starts_with("127.0.0.1:")) << c.text << " -> " << host;
    else
      EXPECT_EQ(host, "localhost") << c.text;
  }
}

// "localhost" with a port that refuses: the box is Connector/C's failure at that port, not at a socket.
TEST(ServerAddresses, MysqlLocalhostWithARefusingPortFailsOverTcp) {
  const RefusingPort refusing;
  RecordingMessages messages;
  DatabaseInspector inspector("mysql://u:segredo@localhost:" + refusing.port() + "/db", messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro",
                                                       "Erro ao acessar o banco de dados: Can't connect to "
                                                       "server on 'localhost' (111)"}}));
}

// The address's port reaches each driver in the keyword it reads (psqlODBC took "host,port" for two hosts).
TEST(ServerAddresses, OdbcPortReachesTheDriver) {
  const ServerAddress pg = postgres_server(), my = mariadb_server();
  const struct {
    std::string text, query, port;
  } cases[] = {
      {"mssql+odbc://" + percent_encode(pg.user) + ":" + percent_encode(pg.password) + "@" + pg.host + ":" + pg.port +
           "/" + pg.database + "?driver=PostgreSQL+Unicode",
       "SELECT inet_server_port()", pg.port},
      {"mssql+odbc://" + percent_encode(my.user) + ":" + percent_encode(my.password) + "@" + my.host + ":" + my.port +
           "/" + my.database + "?driver=MariaDB+Unicode",
       "SELECT @@port", my.port},
  };
  for (const auto& c : cases)
    EXPECT_EQ(open_database(DatabaseKind::kSqlServer, c.text)->query(c.query), (std::vector<TextRow>{{c.port}}))
        << c.text;
}

}  // namespace
