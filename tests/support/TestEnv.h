#pragma once
// Where the test servers are and scratch folders for tests. The servers are named by the variables that
// scripts/test-servers writes; a missing variable throws, so a test that needs a server fails, never skips.
#include <filesystem>
#include <string>

#include "db/access/DatabaseUrl.h"  // percent_encode, for user names and passwords in connection texts

struct ServerAddress {
  std::string host, port, user, password, database;
  // user:password@host:port/database, with user and password percent-encoded.
  std::string url_tail() const;
};

ServerAddress postgres_server();
ServerAddress mariadb_server();
// Node n (1 to 3) of the test Galera cluster.
ServerAddress galera_node(int n);
// The folder of the Galera nodes: nodeN/ holds node N's pid file mysqld.pid and its start script.
std::string galera_dir();
// The test PostgreSQL through the PgBouncer that pools by transaction, or the one that pools by session.
enum class PoolMode { kTransaction, kSession };
ServerAddress pgbouncer(PoolMode mode);
// Reads an environment variable the test command sets; throws std::runtime_error when it is missing.
std::string required_env(const char* name);

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The path of a file in this folder, as text.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Makes a folder the working directory for its lifetime and restores the previous one after.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::filesystem::path& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
