// A cancelled import against a server that stops answering: 100,000 one-column rows into TABLE, the server
// frozen with SIGSTOP once 2,000 rows are in (by SERVER_PID, and for PostgreSQL also the import's own
// session), Cancel pressed 300 ms later while the client waits, then what the import does after a cancel
// (rollback, which closes, and close). Prints, on one line:  <ms from the press to the closed connection>
// <rows in TABLE once the server runs again>
//   bench_cancel DB_TYPE CONNECTION_TEXT SERVER_PID TABLE
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Progress.h"
#include "db/access/open_database.h"
#include "tests/support/NumberRows.h"
#include "tests/support/PressingProgress.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRows = 100000;
constexpr size_t kFreezeAt = 2000;
constexpr auto kPressAfter = std::chrono::milliseconds(300);

class FreezingOutcomes : public RowOutcomes {
 public:
  FreezingOutcomes(std::vector<int> pids, PressingProgress& progress) : pids_(std::move(pids)), progress_(progress) {}
  void row_inserted(size_t i) override {
    if (i + 1 != kFreezeAt) return;
    for (int pid : pids_) kill(pid, SIGSTOP);
    progress_.armed = Clock::now();
  }
  void row_failed(size_t i, const std::string& message) override {
    std::fprintf(stderr, "linha %zu: %s\n", i, message.c_str());
  }
  void thaw() const {
    for (int pid : pids_) kill(pid, SIGCONT);
  }

 private:
  std::vector<int> pids_;
  PressingProgress& progress_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "uso: %s TIPO CONEXAO PID_DO_SERVIDOR TABELA\n", argv[0]);
    return 2;
  }
  const std::string db_type = argv[1], connection_text = argv[2], table = argv[4];
  if (db_type != "PostgreSQL" && db_type != "MySQL") {
    std::fprintf(stderr, "tipo: PostgreSQL ou MySQL\n");
    return 2;
  }
  const DatabaseKind kind = db_type == "PostgreSQL" ? DatabaseKind::kPostgres : DatabaseKind::kMysql;
  try {
    PressingProgress progress(kPressAfter);
    std::unique_ptr<Connection> connection = open_database(kind, connection_text, progress);
    const std::string insert = "INSERT INTO " + table + " (v) VALUES (" + connection->parameter_marker(0) + ")";
    std::vector<int> pids{std::stoi(argv[3])};
    if (kind == DatabaseKind::kPostgres)
      pids.push_back(std::stoi(*connection->query("SELECT pg_backend_pid()").at(0).at(0)));
    FreezingOutcomes outcomes(pids, progress);
    connection->begin();
    try {
      connection->insert_rows(insert, 1, NumberRows(kRows), outcomes);
      std::fprintf(stderr, "a importação terminou sem o cancelamento\n");
      return 1;
    } catch (const OperationCancelled&) {
    }
    connection->rollback();
    connection->close();
    const auto latency = std::chrono::duration<double, std::milli>(Clock::now() - progress.pressed).count();
    outcomes.thaw();
    // The import's session ends once the server runs again; the count is taken after that.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string rows = *open_database(kind, connection_text)->query("SELECT count(*) FROM " + table).at(0).at(0);
    std::printf("%.1f %s\n", latency, rows.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erro: %s\n", e.what());
    return 1;
  }
  return 0;
}
