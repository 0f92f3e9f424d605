/*
 * Runs a PostgreSQL or MariaDB server of a test's own in a temporary folder through shell
 * commands, so a test can stop, freeze or promote it without touching the shared servers. A
 * constructor initialises the data folder, then start_on_a_free_port picks a loopback port and
 * calls start, trying another port when the server's log says the port was taken. running_ and
 * frozen_ record what shut_down must undo: a frozen server is thawed before it is signalled, since
 * a stopped process would not act on the signal until continued. The server's PID is read from its
 * pid file anew at each use.
 */
#include "tests/support/ThrowawayServer.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "db/access/open_database.h"
#include "tests/support/processes.h"
#include "tests/support/loopback_port.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kStopLimit = std::chrono::seconds(60);
// Bounds only MariaDB's start loop; PostgreSQL's start waits through pg_ctl's own -t 60.
constexpr int kStartTries = 240;  // of 250 ms: 60 s
// Ports tried at the first start: a port is free when it is picked, but another process may bind it before
// the server does, and the server then fails to start (it never answers at another's port).
constexpr int kPortTries = 5;

// A file that cannot be opened yields empty text, which port_was_taken reads as no clash while the
// log is not yet written.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs a shell command; throws with the command and `log` when it fails.
void run(const std::string& command, const fs::path& log = {}) {
  // The log is appended to the error because each command sends its output there rather than to
  // the test's output.
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("ThrowawayServer: failed: " + command + (log.empty() ? "" : "\n" + read_text(log)));
}

// Single quotes keep spaces in the temporary path from splitting the shell's words.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The command as `user` when we are root (initdb and the servers refuse root), as ourselves otherwise.
std::string as_user(const std::string& user, const std::string& command) {
  return geteuid() == 0 ? "runuser -u " + user + " -- " + command : command;
}

std::string postgres_bin() {
  fs::path best;
  // Keeps the greatest folder by path comparison that holds pg_ctl, e.g. /usr/lib/postgresql/16
  // over /usr/lib/postgresql/15.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql"))
    if (fs::exists(entry.path() / "bin" / "pg_ctl") && entry.path() > best) best = entry.path();
  if (best.empty()) throw std::runtime_error("ThrowawayServer: no PostgreSQL under /usr/lib/postgresql");
  return (best / "bin").string();
}

}  // namespace

ThrowawayServer::ThrowawayServer(Kind kind, std::string server_options)
    : kind_(kind), server_options_(std::move(server_options)) {
  // A constructor that throws gets no destructor call, so a server a failed step already launched
  // is stopped here before the exception leaves.
  try {
    if (kind_ == Kind::kPostgres)
      init_postgres();
    else
      init_mariadb();
  } catch (...) {
    shut_down();
    throw;
  }
}

ThrowawayServer::ThrowawayServer(StandbyOf standby) : kind_(Kind::kPostgres) {
  try {
    init_standby(standby.primary);
  } catch (...) {
    shut_down();
    throw;
  }
}

ThrowawayServer::~ThrowawayServer() { shut_down(); }

void ThrowawayServer::shut_down() noexcept {
  // running_ false means nothing was launched, or stop() already ended the server.
  if (!running_) return;
  // Errors are swallowed because this runs from the destructor and from catch blocks that rethrow
  // the first error.
  try {
    if (frozen_) thaw();
    stop_process(server_pid(), kind_ == Kind::kPostgres ? SIGINT : SIGTERM, kStopLimit);
  } catch (...) {
  }
}

void ThrowawayServer::init_postgres() {
  const fs::path pg = dir_ / "pg";
  fs::create_directories(pg / "data");
  fs::create_directories(pg / "sock");
  // As root the folder goes to the postgres user, which initdb and the server run as.
  if (geteuid() == 0) run("chown -R postgres:postgres " + quoted(pg));
  // Trust authentication lets the tests connect as postgres with no password.
  run(as_user("postgres", postgres_bin() + "/initdb -D " + quoted(pg / "data") +
                              " -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >" + quoted(pg / "initdb.log") +
                              " 2>&1"),
      pg / "initdb.log");
  start_on_a_free_port();
}

// initdb's trust for local connections admits replication too.
void ThrowawayServer::init_standby(const ThrowawayServer& primary) {
  const fs::path pg = dir_ / "pg";
  fs::create_directories(pg / "sock");
  if (geteuid() == 0) run("chown -R postgres:postgres " + quoted(pg));
  // -R writes the settings that make the copy follow the primary, -X stream copies the WAL written
  // during the backup and -c fast asks for an immediate checkpoint.
  run(as_user("postgres", postgres_bin() + "/pg_basebackup -h " + (primary.dir_ / "pg" / "sock").string() + " -p " +
                              primary.port_ + " -U postgres -D " + quoted(pg / "data") + " -R -X stream -c fast >" +
                              quoted(pg / "basebackup.log") + " 2>&1"),
      pg / "basebackup.log");
  start_on_a_free_port();
}

void ThrowawayServer::promote() {
  const fs::path pg = dir_ / "pg";
  // -w with -t 60 waits up to 60 s for promotion to finish; on failure server.log is shown because
  // pg_ctl's own output is discarded.
  run(as_user("postgres", postgres_bin() + "/pg_ctl -D " + quoted(pg / "data") + " -w -t 60 promote >/dev/null"),
      pg / "server.log");
}

void ThrowawayServer::init_mariadb() {
  const fs::path my = dir_ / "mariadb";
  fs::create_directories(my / "data");
  // Temporary tables in a folder of the server's own: two installs at once in /tmp can clash on a name.
  fs::create_directories(my / "tmp");
  if (geteuid() == 0) run("chown -R mysql:mysql " + quoted(my));
  // The normal root authentication lets the mariadb client below log in as root with no password.
  run("mariadb-install-db --no-defaults " + std::string(geteuid() == 0 ? "--user=mysql " : "") +
          "--datadir=" + quoted(my / "data") + " --tmpdir=" + quoted(my / "tmp") +
          " --auth-root-authentication-method=normal --skip-test-db >" + quoted(my / "install.log") + " 2>&1",
      my / "install.log");
  start_on_a_free_port();
  run("mariadb --no-defaults -uroot --socket=" + quoted(my / "mysqld.sock") +
      " -e \"CREATE DATABASE falhas CHARACTER SET utf8mb4; CREATE USER 'mmb'@'127.0.0.1'; "
      "GRANT ALL PRIVILEGES ON *.* TO 'mmb'@'127.0.0.1'\"");
}

void ThrowawayServer::start_on_a_free_port() {
  // With kPortTries at 5, a port taken every time gives up after the fifth start, while a failure
  // the log does not blame on the port rethrows at once.
  for (int attempt = 1;; ++attempt) {
    port_ = unused_loopback_port();
    // The old log is removed so that port_was_taken judges only this attempt's messages.
    fs::remove(server_log());
    try {
      start();
      return;
    } catch (const std::runtime_error&) {
      shut_down();
      // Cleared by hand because shut_down leaves running_ set; the next attempt sets it again in
      // start().
      running_ = false;
      if (attempt == kPortTries || !port_was_taken()) throw;
    }
  }
}

fs::path ThrowawayServer::server_log() const {
  return kind_ == Kind::kPostgres ? dir_ / "pg" / "server.log" : dir_ / "mariadb" / "server.log";
}

bool ThrowawayServer::port_was_taken() const {
  // Either message counts: each is how one of the two servers reports a port already bound.
  const std::string log = read_text(server_log());
  return log.find("Address already in use") != std::string::npos ||
         log.find("Do you already have another server running on port") != std::string::npos;
}

void ThrowawayServer::start() {
  // Set first: a server that was launched but never answered is still stopped by its PID, if it wrote one.
  running_ = true;
  if (kind_ == Kind::kPostgres)
    start_postgres();
  else
    start_mariadb();
}

void ThrowawayServer::start_postgres() {
  const fs::path pg = dir_ / "pg";
  // -w -t 60 makes pg_ctl return only once the server accepts connections, failing after 60 s; -k
  // puts the socket in the server's own folder, where a standby's pg_basebackup reaches it;
  // fsync=off speeds writes to throwaway data.
  run(as_user("postgres", postgres_bin() + "/pg_ctl -D " + quoted(pg / "data") + " -l " + quoted(pg / "server.log") +
                              " -w -t 60 -o \"-p " + port_ + " -k " + (pg / "sock").string() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off\" start >/dev/null"),
      pg / "server.log");
}

void ThrowawayServer::start_mariadb() {
  const fs::path my = dir_ / "mariadb";
  // Removes a socket file the previous run may have left, such as one ended by stop()'s SIGKILL.
  fs::remove(my / "mysqld.sock");
  // The trailing & runs mariadbd in the background, so system returns at once and readiness is
  // polled below.
  run("mariadbd --no-defaults " + std::string(geteuid() == 0 ? "--user=mysql " : "") +
      "--datadir=" + quoted(my / "data") + " --tmpdir=" + quoted(my / "tmp") + " --port=" + port_ +
      " --bind-address=127.0.0.1 --socket=" + quoted(my / "mysqld.sock") + " --pid-file=" + quoted(my / "mysqld.pid") +
      " --skip-name-resolve --character-set-server=utf8mb4 " +
      "--collation-server=utf8mb4_general_ci --innodb-flush-log-at-trx-commit=0 " + server_options_ +
      " --log-error=" + quoted(my / "server.log") + " >/dev/null 2>&1 &");
  const std::string probe =
      "mariadb --no-defaults -uroot --socket=" + quoted(my / "mysqld.sock") + " -e 'SELECT 1' >/dev/null 2>&1";
  // Polls every 250 ms for up to kStartTries rounds, stopping early once the log reports a taken
  // port; success needs both an answer over the socket and the pid file, because stop and
  // shut_down find the server by that file.
  for (int i = 0; i < kStartTries && !port_was_taken(); ++i) {
    if (std::system(probe.c_str()) == 0 && fs::exists(my / "mysqld.pid")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // Reached on timeout or a taken port; start_on_a_free_port tells the two apart by the log.
  throw std::runtime_error("ThrowawayServer: MariaDB did not start\n" + read_text(my / "server.log"));
}

int ThrowawayServer::server_pid() const {
  // PostgreSQL's PID is the postmaster's, from postmaster.pid in the data folder; MariaDB's comes
  // from the --pid-file given at start.
  return pid_in_file(kind_ == Kind::kPostgres ? dir_ / "pg" / "data" / "postmaster.pid"
                                              : dir_ / "mariadb" / "mysqld.pid");
}

void ThrowawayServer::freeze() {
  // The processes are listed once, so the signal and the waits below act on the same set.
  const std::vector<int> pids = process_and_children(server_pid());
  signal_processes(pids, SIGSTOP);
  // Set before waiting, so if a wait throws the destructor still thaws the server before stopping
  // it.
  frozen_ = true;
  for (const int pid : pids) wait_until_stopped(pid, std::chrono::seconds(10));
}

void ThrowawayServer::thaw() {
  signal_processes(process_and_children(server_pid()), SIGCONT);
  frozen_ = false;
}

void ThrowawayServer::stop() {
  // Unlike shut_down, MariaDB gets SIGKILL here; running_ is cleared only after the process is
  // gone, so a throw leaves the destructor to try again.
  stop_process(server_pid(), kind_ == Kind::kPostgres ? SIGINT : SIGKILL, kStopLimit);
  running_ = false;
}

int ThrowawayServer::wait_for_other_sessions_to_end() const {
  const bool postgres = kind_ == Kind::kPostgres;
  // Each query counts client sessions other than the asking one: PostgreSQL's by backend_type,
  // MariaDB's by leaving out its own connection and the 'system user' threads.
  const char* sessions =
      postgres
          ? "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"
          : "SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND USER <> 'system user'";
  const std::unique_ptr<Connection> check =
      open_database(postgres ? DatabaseKind::kPostgres : DatabaseKind::kMysql, connection_text());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // A NULL count becomes -1, which is not 0, so the loop keeps waiting until the deadline.
    const int left = std::stoi(check->query(sessions).at(0).at(0).value_or("-1"));
    // At the 30 s deadline the last count is returned as is, so the caller can check it is 0.
    if (left == 0 || std::chrono::steady_clock::now() >= until) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string ThrowawayServer::connection_text() const {
  // connect_timeout and tcp_user_timeout (30000 ms) end the client's waits on a frozen or lost
  // server; for MariaDB, mmb and falhas are the user and database init_mariadb makes.
  if (kind_ == Kind::kPostgres)
    return "postgresql://postgres@127.0.0.1:" + port_ + "/postgres?connect_timeout=10&tcp_user_timeout=30000";
  return "mysql://mmb@127.0.0.1:" + port_ + "/falhas?connect_timeout=10&read_timeout=30&write_timeout=30";
}
