/*
 * Reads where the test servers are from environment variables, throwing when one is unset, and
 * provides scratch folders, a working-directory guard and a file writer for tests. Each server
 * function builds a ServerAddress from five variables through required_env, while pgbouncer reuses
 * the direct PostgreSQL address with another port.
 */
#include "tests/support/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

std::string required_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as missing too, so a variable set but blank throws rather than yielding
  // an empty host or port.
  if (!value || !*value)
    throw std::runtime_error(std::string("variável de ambiente ausente: ") + name +
                             " (rode os testes pelo comando do README, que inicia os servidores)");
  return value;
}

std::string ServerAddress::url_tail() const {
  // Only user and password pass through percent_encode; host, port and database are joined as
  // given.
  return percent_encode(user) + ":" + percent_encode(password) + "@" + host + ":" + port + "/" + database;
}

ServerAddress postgres_server() {
  return {required_env("MMB_TEST_PG_HOST"), required_env("MMB_TEST_PG_PORT"), required_env("MMB_TEST_PG_USER"),
          required_env("MMB_TEST_PG_PASSWORD"), required_env("MMB_TEST_PG_DB")};
}

ServerAddress mariadb_server() {
  return {required_env("MMB_TEST_MYSQL_HOST"), required_env("MMB_TEST_MYSQL_PORT"),
          required_env("MMB_TEST_MYSQL_USER"), required_env("MMB_TEST_MYSQL_PASSWORD"),
          required_env("MMB_TEST_MYSQL_DB")};
}

ServerAddress galera_node(int n) {
  // n only names the port variable, e.g. 2 gives MMB_TEST_GALERA_PORT_2; every node shares the
  // host, user, password and database variables.
  const std::string port_variable = "MMB_TEST_GALERA_PORT_" + std::to_string(n);
  return {required_env("MMB_TEST_GALERA_HOST"), required_env(port_variable.c_str()),
          required_env("MMB_TEST_GALERA_USER"), required_env("MMB_TEST_GALERA_PASSWORD"),
          required_env("MMB_TEST_GALERA_DB")};
}

std::string galera_dir() { return required_env("MMB_TEST_GALERA_DIR"); }

ServerAddress pgbouncer(PoolMode mode) {
  // Starts from the direct PostgreSQL address, so host, user, password and database come from the
  // MMB_TEST_PG_ variables and only the port is replaced.
  ServerAddress address = postgres_server();
  address.port = required_env(mode == PoolMode::kTransaction ? "MMB_TEST_PGBOUNCER_PORT"
                                                             : "MMB_TEST_PGBOUNCER_SESSION_PORT");
  return address;
}

// Up to 100 random names are tried; create_directory returns false for a name already taken.
TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("mmb-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("TempDir: no free name");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner permissions are restored first, so a folder a test locked can still be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedWorkingDir::ScopedWorkingDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  // Errors are dropped because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // trunc replaces an existing file's contents; binary keeps the bytes exact, with no newline
  // translation.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked once after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("write_file: " + path.string());
}
