// A connect to a server that takes the connection and never answers gives up after the caller's limit, on
// every client and in every probe of the detection, with a failure that names the server and the limit.
// (The URL's own connect_timeout, which wins over the limit: CancelWaits_test.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "db/DatabaseDetector.h"
#include "db/DatabaseInspector.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/ScopedWorkingDir.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"
#include "tests/support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr seconds kShortLimit{1};
// How long after the limit the failure may come: the client's last wait slice, the driver's own rounding.
constexpr seconds kLateness{2};

// `text` with every "{port}" replaced by `port`.
std::string with_port(std::string text, const std::string& port) {
  for (size_t at = text.find("{port}"); at != std::string::npos; at = text.find("{port}", at))
    text.replace(at, 6, port);
  return text;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct SilentCase {
  const char* name;
  DatabaseKind kind;
  const char* text;     // {port} stands for the listener's port, {refused} for a port that refuses
  const char* failure;  // the same
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

// FreeTDS (the test ODBC configuration registers it as "FreeTDS") stands for the SQL Server driver. The Oracle
// path hands the same limit to the same OdbcConnection; no Oracle driver exists here to reach a listener.
const SilentCase kSilentCases[] = {
    {"PostgreSQL", DatabaseKind::kPostgres, "postgresql://u@127.0.0.1:{port}/x",
     "o servidor PostgreSQL em 127.0.0.1:{port} não respondeu em 1 s"},
    // Of a list of hosts, the failure names the one libpq was trying: the first refused, the second silent.
    {"PostgreSQLListOfHosts", DatabaseKind::kPostgres, "postgresql://u@127.0.0.1:{refused},127.0.0.1:{port}/x",
     "o servidor PostgreSQL em 127.0.0.1:{port} não respondeu em 1 s"},
    {"MySQL", DatabaseKind::kMysql, "mysql://u@127.0.0.1:{port}/x",
     "o servidor MySQL em 127.0.0.1:{port} não respondeu em 1 s"},
    {"SqlServerThroughFreeTds", DatabaseKind::kSqlServer, "u:p@127.0.0.1:{port}/x?driver=FreeTDS",
     "o servidor SQL Server em 127.0.0.1:{port} não respondeu em 1 s"},
};

class SilentServer : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentServer, TheConnectGivesUpAfterTheLimitNamingTheServer) {
  const SilentCase& c = GetParam();
  required_env("ODBCSYSINI");
  SilentListener listener;
  const RefusingPort refusing;
  std::string text = c.text;
  if (const size_t at = text.find("{refused}"); at != std::string::npos) text.replace(at, 9, refusing.port());
  const auto start = Clock::now();
  try {
    open_database(c.kind, with_port(text, listener.port()), Progress::none(), kShortLimit);
    FAIL() << "the connect to a silent server succeeded";
  } catch (const ServerSilent& e) {
    EXPECT_EQ(e.what(), with_port(c.failure, listener.port()));
  }
  const double took = seconds_since(start);
  EXPECT_GE(took, 1.0 * kShortLimit.count() - 0.05);
  EXPECT_LT(took, 1.0 * (kShortLimit + kLateness).count());
}

INSTANTIATE_TEST_SUITE_P(Clients, SilentServer, testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each host of a PostgreSQL list gets the limit: a silent host is passed over for the next one, and the failure
// names every silent host. {silent} and {silent2} stand for silent listeners, {refused} for a port that
// refuses, {primary} for the test PostgreSQL.
TEST(SilentServer, EachHostOfAPostgresListGetsTheLimit) {
  const ServerAddress pg = postgres_server();
  const struct {
    const char* hosts;
    const char* failure;  // empty: the connect reaches the test PostgreSQL
    int limits;           // how many limits the connect takes
  } cases[] = {
      {"127.0.0.1:{silent},127.0.0.1:{primary}", "", 1},
      {"127.0.0.1:{silent},127.0.0.1:{refused},127.0.0.1:{primary}", "", 1},
      {"127.0.0.1:{refused},127.0.0.1:{silent},127.0.0.1:{primary}", "", 1},
      {"127.0.0.1:{silent},127.0.0.1:{silent2}",
       "o servidor PostgreSQL em 127.0.0.1:{silent}, 127.0.0.1:{silent2} não respondeu em 1 s", 2},
      {"127.0.0.1:{silent},127.0.0.1:{refused}",
       "o servidor PostgreSQL em 127.0.0.1:{silent} não respondeu em 1 s; connection to server at \"127.0.0.1\", "
       "port {refused} failed: Connection refused",
       1},
  };
  for (const auto& c : cases) {
    SilentListener silent, silent2;
    const RefusingPort refusing;
    const auto ports = [&](std::string text) {
      for (const auto& [mark, port] : {std::pair<std::string, std::string>{"{silent}", silent.port()},
                                       {"{silent2}", silent2.port()},
                                       {"{refused}", refusing.port()},
                                       {"{primary}", pg.port}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
          text.replace(at, mark.size(), port);
      return text;
    };
    const std::string text = "postgresql://" + percent_encode(pg.user) + ":" + percent_encode(pg.password) + "@" +
                             ports(c.hosts) + "/" + pg.database;
    const auto start = Clock::now();
    try {
      const auto connection = open_database(DatabaseKind::kPostgres, text, Progress::none(), kShortLimit);
      EXPECT_STREQ(c.failure, "") << c.hosts;
      EXPECT_EQ(connection->query("SELECT inet_server_port()"), (std::vector<TextRow>{{pg.port}})) << c.hosts;
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(ports(c.failure)) && *c.failure) << c.hosts << ": " << e.what();
    }
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.0 * c.limits * kShortLimit.count() - 0.05) << c.hosts;
    EXPECT_LT(took, 1.0 * (c.limits * kShortLimit + kLateness).count()) << c.hosts;
  }
}

// A text without a scheme or a keyword is probed; a server that leaves the PostgreSQL probe unanswered is
// not probed again as MySQL, so the detection ends within one limit, naming the address without a kind.
TEST(SilentProbe, EndsTheDetectionAfterOneLimit) {
  SilentListener listener;
  const auto start = Clock::now();
  const Detection found =
      DatabaseDetector::detect("u@127.0.0.1:" + listener.port() + "/x", Progress::none(), kShortLimit);
  EXPECT_LT(seconds_since(start), 1.0 * (kShortLimit + kLateness).count());
  EXPECT_EQ(found.kind, DatabaseKind::kSqlite);
  EXPECT_EQ(found.unanswered, "o servidor em 127.0.0.1:" + listener.port() + " não respondeu em 1 s");
}

// With no limit given, the detection's probe and the reading give up after 15 s, the limit the README
// states; the failure is the inspector's box, and the text is not opened as an SQLite file.
TEST(SilentProbe, TheDefaultLimitIsFifteenSecondsAndNoFileIsMade) {
  SilentListener listener;
  TempDir dir;
  const ScopedWorkingDir cwd(dir.path());
  RecordingMessages messages;
  const std::string text = "u@127.0.0.1:" + listener.port();
  const auto start = Clock::now();
  DatabaseInspector inspector(text, messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  const double took = seconds_since(start);
  EXPECT_GE(took, 15.0 - 0.05);
  EXPECT_LT(took, 15.0 + kLateness.count());
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro", "Erro ao acessar o banco de dados: o servidor em 127.0.0.1:" +
                                                   listener.port() + " não respondeu em 15 s"}}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The import's connect keeps the limit too: a server that went silent after the connect ends the import
// with the box of a failed connect.
TEST(SilentImport, GivesUpAfterTheLimitWithTheConnectBox) {
  SilentListener listener;
  RecordingMessages messages;
  const Rows rows = Rows::from_cells({{"1"}});
  const auto start = Clock::now();
  TextToDatabase importer("mysql://u@127.0.0.1:" + listener.port() + "/x", messages, Progress::none(), kShortLimit);
  EXPECT_FALSE(importer.insert_data("t", {{"v", 0}}, &rows, true));
  EXPECT_LT(seconds_since(start), 1.0 * (kShortLimit + kLateness).count());
  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro",
                                                       "Erro ao conectar no banco MySQL: o servidor MySQL em "
                                                       "127.0.0.1:" +
                                                           listener.port() + " não respondeu em 1 s"}}));
}

}  // namespace
