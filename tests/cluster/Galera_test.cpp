// Imports into the three-node Galera cluster of the test servers. Rows written through one node are on
// every node once the summary is shown, and a test import leaves every node as it was; rows that fail alone
// are counted and listed as on one MariaDB server; a commit that the cluster refuses and a node stopped
// mid-import end in the import's box, with nothing of the import on any node. Every read of another node
// waits for it to apply what was committed before (wsrep_sync_wait), never for a guessed time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/DatabaseInspector.h"
#include "db/row_import.h"
#include "db/TextToDatabase.h"
#include "db/access/open_database.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/WatchedConnection.h"
#include "tests/support/processes.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Cells = std::vector<std::optional<std::string>>;

constexpr int kNodes = 3;
constexpr auto kRejoinLimit = std::chrono::seconds(240);

// A database of the test's own on the cluster, made and dropped through node 1.
class GaleraDatabase {
 public:
  GaleraDatabase() : name_(unique_name("mmb_ga")) {
    admin()->execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4");
    wait_for_every_node();
  }
  ~GaleraDatabase() {
    try {
      admin()->execute("DROP DATABASE " + name_);
    } catch (...) {
    }
  }
  GaleraDatabase(const GaleraDatabase&) = delete;
  GaleraDatabase& operator=(const GaleraDatabase&) = delete;

  // mysql://user:password@127.0.0.1:PORT/<database> of node n; time limits so that a lost node ends a wait.
  std::string text(int node) const {
    ServerAddress address = galera_node(node);
    address.database = name_;
    return "mysql://" + address.url_tail() + "?connect_timeout=10&read_timeout=60&write_timeout=60";
  }
  // Runs `sql` through node 1 and returns once every node has applied it, so that a connection to any node
  // by the database's name finds the database and its tables.
  void execute(const std::string& sql) const {
    open_database(DatabaseKind::kMysql, text(1))->execute(sql);
    wait_for_every_node();
  }

  // The answer of `sql` on node n once the node has applied everything committed before the read.
  std::vector<TextRow> query_on(int node, const std::string& sql) const {
    const auto connection = open_database(DatabaseKind::kMysql, text(node));
    connection->execute("SET SESSION wsrep_sync_wait = 1");
    return connection->query(sql);
  }

 private:
  // A node applies another node's commits a little later; a read with wsrep_sync_wait waits for them. The
  // connection names no database, since the node may not have applied the CREATE DATABASE yet.
  void wait_for_every_node() const {
    for (int node = 1; node <= kNodes; ++node) {
      const auto connection = open_database(DatabaseKind::kMysql, "mysql://" + galera_node(node).url_tail());
      connection->execute("SET SESSION wsrep_sync_wait = 1");
      connection->query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + name_ + "'");
    }
  }
  static std::unique_ptr<Connection> admin() {
    return open_database(DatabaseKind::kMysql, "mysql://" + galera_node(1).url_tail());
  }

  std::string name_;
};

std::vector<TableStructure::Entry> entries(const TableStructure& structure) {
  return {structure.begin(), structure.end()};
}

// One box, the import's error box with the client's reason, and no summary.
void expect_import_box(const std::vector<RecordedBox>& boxes) {
  ASSERT_EQ(boxes.size(), 1u) << "a summary was shown, or more than one box";
  EXPECT_EQ(boxes[0].title, "Erro");
  EXPECT_EQ(boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << boxes[0].text;
  EXPECT_GT(boxes[0].text.size(), std::string("Erro ao importar dados: ").size()) << "the client's reason is missing";
}

std::string summary(size_t imported) {
  return "Importação concluída para MySQL!\n\nLinhas importadas com sucesso: " + std::to_string(imported);
}

// Rows (id, nome) numbered from 1.
Rows customer_rows(size_t count) {
  std::vector<Cells> cells;
  cells.reserve(count);
  for (size_t i = 1; i <= count; ++i) cells.push_back({std::to_string(i), "cliente " + std::to_string(i)});
  return Rows::from_cells(cells);
}

const FieldMapping kMapping = {{"id", 0}, {"nome", 1}};
constexpr const char* kTable = "CREATE TABLE t (id INTEGER PRIMARY KEY, nome VARCHAR(40))";

TEST(GaleraImport, HundredThousandRowsThroughNodeOneAreOnEveryNodeAsTheSummaryCounts) {
  GaleraDatabase database;
  database.execute(kTable);
  RecordingMessages messages;
  DatabaseInspector inspector(database.text(1), messages);
  ASSERT_EQ(display_name(inspector.db_type), "MySQL");
  EXPECT_EQ(entries(inspector.get_table_structure()),
            (std::vector<TableStructure::Entry>{{"t", {{"id", "int(11)"}, {"nome", "varchar(40)"}}}}));

  const size_t count = 100000;
  const Rows rows = customer_rows(count);
  TextToDatabase importer(database.text(1), messages);
  EXPECT_TRUE(importer.insert_data("t", kMapping, &rows, true));
  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", summary(count)}}));

  const std::string check = "SELECT COUNT(*), SUM(id), SUM(CRC32(nome)) FROM t";
  const std::vector<TextRow> on_node_1 = database.query_on(1, check);
  ASSERT_EQ(on_node_1.at(0).at(0), std::to_string(count));
  EXPECT_EQ(on_node_1.at(0).at(1), std::to_string(count * (count + 1) / 2));
  for (int node = 2; node <= kNodes; ++node) EXPECT_EQ(database.query_on(node, check), on_node_1) << "node " << node;
}

// The same rows into one MariaDB server and through node 1: the same summary, and the rows that went in
// are on every node.
TEST(GaleraImport, RowsThatFailAloneAreListedAsOnOneServerAndTheOthersAreOnEveryNode) {
  GaleraDatabase cluster;
  MariaDbDatabase single;
  const std::string table = "CREATE TABLE t (id INTEGER PRIMARY KEY, nome VARCHAR(5) NOT NULL)";
  const Rows rows = Rows::from_cells({{"1", "ana"}, {"2", std::nullopt}, {"3", "longo demais"}, {"4", "bia"}});
  const std::string lines = "Linha 3: Column 'nome' cannot be null\nLinha 4: Data too long for column 'nome' at row 1";
  const std::string expected = summary(2) + "\nLinhas com erro: 2\n" + lines;
  struct Target {
    std::string name, text;
  } targets[] = {{"one MariaDB server", "mysql://" + single.tail()}, {"Galera node 1", cluster.text(1)}};
  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    open_database(DatabaseKind::kMysql, target.text)->execute(table);
    RecordingMessages messages;
    TextToDatabase importer(target.text, messages);
    EXPECT_TRUE(importer.insert_data("t", kMapping, &rows, true));
    EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", expected, lines}}));
  }
  for (int node = 1; node <= kNodes; ++node)
    EXPECT_EQ(cluster.query_on(node, "SELECT id, nome FROM t ORDER BY id"),
              (std::vector<TextRow>{{"1", "ana"}, {"4", "bia"}}))
        << "node " << node;
}

// A test import through node 1 writes nothing on any node and names the certification it cannot test; the
// import that follows commits what the test counted, on every node.
TEST(GaleraTestImport, LeavesEveryNodeAsItWasNamesTheCertificationAndCountsWhatTheImportCommits) {
  GaleraDatabase cluster;
  cluster.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, nome VARCHAR(5) NOT NULL)");
  cluster.execute("INSERT INTO t VALUES (1, 'antes')");
  const Rows rows = Rows::from_cells({{"2", "ana"}, {"3", std::nullopt}, {"1", "dup"}, {"4", "bia"}});
  const std::string check = "SELECT id, nome FROM t ORDER BY id";
  const std::vector<TextRow> before{{"1", "antes"}};
  RecordingMessages messages;
  EXPECT_TRUE(TextToDatabase(cluster.text(1), messages).insert_data("t", kMapping, &rows, true, ImportMode::kTest));
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(cluster.query_on(node, check), before) << "node " << node;
  ASSERT_EQ(messages.boxes.size(), 1u);
  const RecordedBox tried = messages.boxes[0];
  EXPECT_EQ(tried.title, "Resultado do Teste");
  const std::string lines = "Linha 3: Column 'nome' cannot be null\nLinha 4: Duplicate entry '1' for key 'PRIMARY'";
  const std::string head = "Nada foi gravado. 2 linhas seriam importadas; 2 linhas falhariam:\n" + lines + "\n\n";
  EXPECT_EQ(tried.text.substr(0, head.size()), head) << tried.text;
  const std::string notes = tried.text.substr(std::min(head.size(), tried.text.size()));
  EXPECT_NE(notes.find("Galera"), std::string::npos) << notes;
  EXPECT_NE(notes.find("certificação"), std::string::npos) << notes;
  EXPECT_NE(notes.find("AUTO_INCREMENT"), std::string::npos) << notes;
  EXPECT_EQ(tried.details, lines);

  EXPECT_TRUE(TextToDatabase(cluster.text(1), messages).insert_data("t", kMapping, &rows, true));
  ASSERT_EQ(messages.boxes.size(), 2u);
  EXPECT_EQ(messages.boxes[1],
            (RecordedBox{"Resultado da Importação", summary(2) + "\nLinhas com erro: 2\n" + lines, lines}));
  for (int node = 1; node <= kNodes; ++node)
    EXPECT_EQ(cluster.query_on(node, check), (std::vector<TextRow>{{"1", "antes"}, {"2", "ana"}, {"4", "bia"}}))
        << "node " << node;
}

// Node 1's wsrep_max_ws_rows for the life of the object, back to no limit after.
class WriteSetRowLimit {
 public:
  WriteSetRowLimit(const GaleraDatabase& database, size_t rows) : database_(database) {
    database_.execute("SET GLOBAL wsrep_max_ws_rows = " + std::to_string(rows));
  }
  ~WriteSetRowLimit() {
    try {
      database_.execute("SET GLOBAL wsrep_max_ws_rows = 0");
    } catch (...) {
    }
  }
  WriteSetRowLimit(const WriteSetRowLimit&) = delete;
  WriteSetRowLimit& operator=(const WriteSetRowLimit&) = delete;

 private:
  const GaleraDatabase& database_;
};

// When another node commits a write on the key of row 1 while the import into node 1 is open.
enum class Conflict { kNone, kAtRow500, kBeforeCommit };

struct RefusedCase {
  std::string name;
  size_t row_limit;           // node 1's wsrep_max_ws_rows during the import; 0: none
  Conflict conflict;          // a write on row 1's key committed through node 2
  std::string box;            // the whole text of the box, the cluster's own words in it
  std::vector<TextRow> left;  // the table on every node afterwards
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class GaleraRefusedCommit : public ::testing::TestWithParam<RefusedCase> {};

// Galera replicates a transaction's write set when it commits. A write set over the node's row limit is
// refused and undone as a whole as soon as it grows past it; a write on the same key that another node
// committed first makes the cluster abort the import's transaction (the certification conflict, MariaDB's
// error 1213), at the next row or at the COMMIT itself.
TEST_P(GaleraRefusedCommit, ShowsTheImportBoxCountsNothingAndLeavesNothingOnAnyNode) {
  const RefusedCase& c = GetParam();
  GaleraDatabase database;
  database.execute(kTable);
  std::optional<WriteSetRowLimit> limit;
  if (c.row_limit) limit.emplace(database, c.row_limit);
  const Rows rows = customer_rows(1000);
  const auto conflicting_write = [&] {
    open_database(DatabaseKind::kMysql, database.text(2))->execute("INSERT INTO t VALUES (1, 'nó 2')");
  };

  RecordingMessages messages;
  WatchedConnection connection(open_database(DatabaseKind::kMysql, database.text(1)), 500,
                               c.conflict == Conflict::kAtRow500 ? conflicting_write : std::function<void()>());
  if (c.conflict == Conflict::kBeforeCommit) connection.before_commit = conflicting_write;
  EXPECT_FALSE(import_rows(connection, {DatabaseKind::kMysql, "t", kMapping, &rows, true}, messages));
  expect_import_box(messages.boxes);
  if (!messages.boxes.empty()) {
    EXPECT_EQ(messages.boxes[0].text, c.box);
  }
  EXPECT_GE(connection.closes, 1);
  if (c.conflict != Conflict::kBeforeCommit) {
    // The rows after the refused one were in flight, and the table on every node shows that they are gone.
    ASSERT_TRUE(connection.first_failed_row);
    EXPECT_GT(connection.asked_at_first_failure, *connection.first_failed_row + 1);
  }
  limit.reset();

  for (int node = 1; node <= kNodes; ++node)
    EXPECT_EQ(database.query_on(node, "SELECT id, nome FROM t ORDER BY id"), c.left) << "node " << node;
}

// The savepoint that the import keeps to notice a transaction that a failed row took with it is gone too.
const std::string kUndone = " (a transação foi desfeita pelo servidor: SAVEPOINT mmb_guard does not exist)";
const std::string kConflict =
    "Erro ao importar dados: Deadlock found when trying to get lock; try restarting transaction";

INSTANTIATE_TEST_SUITE_P(
    Causes, GaleraRefusedCommit,
    ::testing::Values(
        RefusedCase{"WriteSetOverTheRowLimit",
                    100,
                    Conflict::kNone,
                    "Erro ao importar dados: wsrep_max_ws_rows exceeded" + kUndone,
                    {}},
        RefusedCase{
            "ConflictingWriteThroughNode2MidImport", 0, Conflict::kAtRow500, kConflict + kUndone, {{"1", "nó 2"}}},
        RefusedCase{
            "ConflictingWriteThroughNode2BeforeTheCommit", 0, Conflict::kBeforeCommit, kConflict, {{"1", "nó 2"}}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// One node of the shared cluster, stopped by its PID and started again by the script that started it.
class GaleraNode {
 public:
  explicit GaleraNode(int n) : folder_(galera_dir() + "/node" + std::to_string(n)), n_(n) {}
  // A node left stopped by a failed test rejoins, so that the tests after it find three nodes.
  ~GaleraNode() {
    try {
      rejoin();
    } catch (...) {
    }
  }
  GaleraNode(const GaleraNode&) = delete;
  GaleraNode& operator=(const GaleraNode&) = delete;

  // SIGKILL: the node ends at once, as in a crash, without leaving the cluster in order.
  void kill() {
    stop_process(pid_in_file(folder_ + "/mysqld.pid"), SIGKILL, std::chrono::seconds(60));
    stopped_ = true;
  }
  // Starts the node again and returns once it has rejoined and the cluster has three Synced nodes. A node
  // that ended while joining (a port it binds again held for a moment, a state transfer that failed) is
  // started again, up to kStarts times in all.
  void rejoin() {
    if (!stopped_) return;
    const auto until = std::chrono::steady_clock::now() + kRejoinLimit;
    for (int start = 1;; ++start) {
      const auto started = std::chrono::steady_clock::now();
      if (std::system(("bash '" + folder_ + "/start'").c_str()) != 0)
        throw std::runtime_error("could not start Galera node " + std::to_string(n_));
      stopped_ = false;
      while (!synced()) {
        if (std::chrono::steady_clock::now() > until)
          throw std::runtime_error("Galera node " + std::to_string(n_) + " did not rejoin; the end of " + folder_ +
                                   "/server.log:\n" + log_tail(40));
        if (start < kStarts && std::chrono::steady_clock::now() - started > std::chrono::seconds(10) && ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
      if (synced()) return;
    }
  }

 private:
  bool synced() const {
    try {
      const auto rows = open_database(DatabaseKind::kMysql, "mysql://" + galera_node(n_).url_tail())
                            ->query(
                                "SELECT GROUP_CONCAT(VARIABLE_VALUE ORDER BY VARIABLE_NAME) "
                                "FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN "
                                "('wsrep_cluster_size', 'wsrep_local_state_comment')");
      return rows.at(0).at(0) == "3,Synced";
    } catch (const std::exception&) {
      return false;
    }
  }

  static constexpr int kStarts = 3;

  // True when no process runs on the node's data folder. Read from /proc: a node still in its state
  // transfer has not written its pid file yet, and the one there names the process that was killed.
  bool ended() const {
    const std::string datadir = "--datadir=" + folder_ + "/data";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
      std::replace(arguments.begin(), arguments.end(), '\0', ' ');
      if (arguments.find(datadir + " ") != std::string::npos && !process_gone(std::stoi(entry.path().filename())))
        return false;
    }
    return true;
  }

  // The last `lines` lines of the node's log, which say why it did not rejoin.
  std::string log_tail(std::size_t lines) const {
    std::ifstream log(folder_ + "/server.log");
    std::deque<std::string> kept;
    for (std::string line; std::getline(log, line);) {
      kept.push_back(line);
      if (kept.size() > lines) kept.pop_front();
    }
    std::string tail;
    for (const std::string& line : kept) tail += line + "\n";
    return tail;
  }

  std::string folder_;
  int n_;
  bool stopped_ = false;
};

// Node 3 is killed while the import that talks to it is at row 2,500 of 5,000. It had replicated nothing
// (a transaction travels at its commit), so nodes 1 and 2 hold nothing of it, and node 2 takes the next
// import whole. Node 3 then rejoins and catches up.
TEST(GaleraNodeStopped, MidImportShowsOneBoxLeavesNothingAndTheNextImportThroughALiveNodeWorks) {
  GaleraDatabase database;
  database.execute(kTable);
  GaleraNode node_3(3);
  const Rows rows = customer_rows(5000);
  const std::string count = "SELECT COUNT(*) FROM t";

  RecordingMessages messages;
  WatchedConnection connection(open_database(DatabaseKind::kMysql, database.text(3)), 2500, [&] { node_3.kill(); });
  EXPECT_FALSE(import_rows(connection, {DatabaseKind::kMysql, "t", kMapping, &rows, true}, messages));
  expect_import_box(messages.boxes);
  EXPECT_GE(connection.closes, 1);
  for (int node = 1; node <= 2; ++node)
    EXPECT_EQ(database.query_on(node, count), (std::vector<TextRow>{{"0"}})) << "node " << node;

  RecordingMessages next;
  TextToDatabase importer(database.text(2), next);
  EXPECT_TRUE(importer.insert_data("t", kMapping, &rows, true));
  EXPECT_EQ(next.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", summary(rows.size())}}));
  for (int node = 1; node <= 2; ++node)
    EXPECT_EQ(database.query_on(node, count), (std::vector<TextRow>{{"5000"}})) << "node " << node;

  node_3.rejoin();
  EXPECT_EQ(database.query_on(3, count), (std::vector<TextRow>{{"5000"}}));
}

}  // namespace
