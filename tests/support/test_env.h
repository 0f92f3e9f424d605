#pragma once
// Where the test servers are, and the writing of a test's scratch file. The servers are named by the
// variables that scripts/test-servers writes; a missing variable throws, so a test that needs a server
// fails, never skips. Lower-case name: free functions and the plain address they return, no class.
#include <filesystem>
#include <string>

#include "db/access/DatabaseUrl.h"  // percent_encode, for user names and passwords in connection texts

struct ServerAddress {
  std::string host, port, user, password, database;
  // user:password@host:port/database, with user and password percent-encoded.
  std::string url_tail() const;
};

ServerAddress postgres_server();
// The streaming standby of the test PostgreSQL (read-only; the full set of test servers only).
ServerAddress postgres_standby();
ServerAddress mariadb_server();
// The Unix socket of the test MariaDB, where root logs in without a password.
std::string mariadb_socket();
// The PostgreSQL and the MariaDB that take encrypted connections only; they present the certificate for
// another name (TlsFiles::other_name).
ServerAddress postgres_strict_server();
ServerAddress mariadb_strict_server();
// The certificates of the test servers: the CA that signed them, a CA that signed none, a client
// certificate and key of the first CA, the one name in the TLS-only servers' certificate, a folder holding
// the first CA and one holding the second (as ssl-capath takes them), and the first CA's list of revoked
// certificates, which holds the TLS-only servers' one.
struct TlsFiles {
  std::string ca, wrong_ca, client_cert, client_key, other_name, capath, wrong_capath, revoked_crl;
};
TlsFiles tls_files();
// Node n (1 to 3) of the test Galera cluster.
ServerAddress galera_node(int n);
// The folder of the Galera nodes: nodeN/ holds node N's pid file mysqld.pid and its start script.
std::string galera_dir();
// The test PostgreSQL through the PgBouncer that pools by transaction, or the one that pools by session.
enum class PoolMode { kTransaction, kSession };
ServerAddress pgbouncer(PoolMode mode);
// Reads an environment variable the test command sets; throws std::runtime_error when it is missing.
std::string required_env(const char* name);

// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
