#pragma once
// One PostgreSQL or MariaDB server of a test's own on 127.0.0.1, in a temporary folder, for the tests that
// stop a server in the middle of an import (or promote a PostgreSQL standby): the shared test servers are never
// stopped.
// Owns the folder and the server process; the destructor stops a running server by its PID.
#include <filesystem>
#include <string>

#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"

class ThrowawayServer {
 public:
  enum class Kind { kPostgres, kMariaDb };

  // Initialises the data folder, starts the server and makes an empty database for the tests. MariaDB starts
  // with `server_options` too (such as "--innodb-rollback-on-timeout=1"), for settings a running server cannot
  // change. Throws std::runtime_error with the server's log when a step fails.
  explicit ThrowawayServer(Kind kind, std::string server_options = "");
  // A streaming standby of a running PostgreSQL of a test's own: a copy by pg_basebackup -R over the
  // primary's socket, started on a port of its own, following the primary until promote().
  struct StandbyOf {
    const ThrowawayServer& primary;
  };
  explicit ThrowawayServer(StandbyOf standby);
  ~ThrowawayServer();
  ThrowawayServer(const ThrowawayServer&) = delete;
  ThrowawayServer& operator=(const ThrowawayServer&) = delete;

  // Stops the server by the PID in its pid file and returns once the process is gone (at most 60 s, else
  // throws): PostgreSQL by SIGINT, its fast shutdown that ends every session; MariaDB by SIGKILL, a crash.
  void stop();
  // Starts the stopped server again on the same port and data.
  void start();
  // Freezes the server with SIGSTOP, so that it takes connections and data but answers nothing: MariaDB's
  // one process, PostgreSQL's postmaster and every process it started (a session is one of those). thaw()
  // lets them run on with SIGCONT; the destructor thaws a frozen server before stopping it. freeze() returns once
  // every thread of them is stopped, so no request sent after it is answered.
  void freeze();
  void thaw();

  // A standby becomes a primary (pg_ctl promote, waiting until it takes writes).
  void promote();
  const std::string& port() const { return port_; }

  // Waits, at most 30 s, until no session but the asking one is left on the running server and returns how
  // many others are left: once a cancelled import's session has ended, its transaction is surely gone.
  int wait_for_other_sessions_to_end() const;

  // A whole URL of the kind's scheme to the test database, with the clients' time limits set, so a lost
  // server ends each wait: postgresql://postgres@127.0.0.1:PORT/postgres?... or mysql://mmb@.../falhas?...
  std::string connection_text() const;

 private:
  void init_postgres();
  void init_standby(const ThrowawayServer& primary);
  void init_mariadb();
  void start_postgres();
  void start_mariadb();
  // The first start, on a port free when picked; a start that fails because another process took the port
  // in between starts again on another one.
  void start_on_a_free_port();
  // True when the server's log says its port was in use.
  bool port_was_taken() const;
  std::filesystem::path server_log() const;
  int server_pid() const;
  // Stops a running server the gentle way (PostgreSQL SIGINT, MariaDB SIGTERM), waiting at most 60 s.
  void shut_down() noexcept;

  Kind kind_;
  std::string server_options_;
  TempDir dir_;
  std::string port_;
  bool running_ = false;
  bool frozen_ = false;
};
