/*
 * Reads the test servers' addresses from environment variables. Every value goes through
 * required_env, so a missing or empty variable throws. The standby, the TLS-only servers and the
 * PgBouncers reuse a base server's host, user, password and database and change only the port.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

std::string required_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value throws just as an unset one does, so a variable exported blank cannot produce
  // an empty host or port.
  if (!value || !*value)
    throw std::runtime_error(std::string("variável de ambiente ausente: ") + name +
                             " (rode os testes pelo comando do README, que inicia os servidores)");
  return value;
}

std::string ServerAddress::url_tail() const {
  // Only user and password are encoded. Host, port and database go in as they are.
  return percent_encode(user) + ":" + percent_encode(password) + "@" + host + ":" + port + "/" + database;
}

ServerAddress postgres_server() {
  // The braced list must follow the field order of ServerAddress: host, port, user, password,
  // database.
  return {required_env("MMB_TEST_PG_HOST"), required_env("MMB_TEST_PG_PORT"), required_env("MMB_TEST_PG_USER"),
          required_env("MMB_TEST_PG_PASSWORD"), required_env("MMB_TEST_PG_DB")};
}

ServerAddress postgres_standby() {
  ServerAddress address = postgres_server();
  address.port = required_env("MMB_TEST_PG_STANDBY_PORT");
  return address;
}

// The path is only built from the servers folder; whether the socket file exists is not checked
// here.
std::string mariadb_socket() { return required_env("MMB_TEST_SERVERS_DIR") + "/mariadb/mysqld.sock"; }

ServerAddress mariadb_server() {
  return {required_env("MMB_TEST_MYSQL_HOST"), required_env("MMB_TEST_MYSQL_PORT"), required_env("MMB_TEST_MYSQL_USER"),
          required_env("MMB_TEST_MYSQL_PASSWORD"), required_env("MMB_TEST_MYSQL_DB")};
}

ServerAddress postgres_strict_server() {
  ServerAddress address = postgres_server();
  address.port = required_env("MMB_TEST_PG_STRICT_PORT");
  return address;
}

ServerAddress mariadb_strict_server() {
  ServerAddress address = mariadb_server();
  address.port = required_env("MMB_TEST_MYSQL_STRICT_PORT");
  return address;
}

TlsFiles tls_files() {
  return {required_env("MMB_TEST_TLS_CA"),           required_env("MMB_TEST_TLS_WRONG_CA"),
          required_env("MMB_TEST_TLS_CLIENT_CERT"),  required_env("MMB_TEST_TLS_CLIENT_KEY"),
          required_env("MMB_TEST_TLS_OTHER_NAME"),   required_env("MMB_TEST_TLS_CAPATH"),
          required_env("MMB_TEST_TLS_WRONG_CAPATH"), required_env("MMB_TEST_TLS_REVOKED_CRL")};
}

ServerAddress galera_node(int n) {
  // For example, n = 2 reads MMB_TEST_GALERA_PORT_2. n is not range-checked, so a number with no
  // variable throws through required_env.
  const std::string port_variable = "MMB_TEST_GALERA_PORT_" + std::to_string(n);
  return {required_env("MMB_TEST_GALERA_HOST"), required_env(port_variable.c_str()),
          required_env("MMB_TEST_GALERA_USER"), required_env("MMB_TEST_GALERA_PASSWORD"),
          required_env("MMB_TEST_GALERA_DB")};
}

std::string galera_dir() { return required_env("MMB_TEST_GALERA_DIR"); }

ServerAddress pgbouncer(PoolMode mode) {
  ServerAddress address = postgres_server();
  // Any mode other than kTransaction reads the session pooler's port.
  address.port =
      required_env(mode == PoolMode::kTransaction ? "MMB_TEST_PGBOUNCER_PORT" : "MMB_TEST_PGBOUNCER_SESSION_PORT");
  return address;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // trunc replaces any earlier content, and binary keeps bytes such as "\r\n" unchanged on
  // Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failure to open and a failure to write both throw.
  if (!out) throw std::runtime_error("write_file: " + path.string());
}
