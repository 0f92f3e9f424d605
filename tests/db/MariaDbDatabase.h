#pragma once
// A MariaDB database of the test's own on the test server, so tests can run side by side, and the
// connection text that reaches it. Owns the database and drops it at destruction.
#include <string>

#include "tests/db/server_fixtures.h"

// A database of the test's own on the MariaDB server.
class MariaDbDatabase {
 public:
  MariaDbDatabase() : name_(unique_name("mmb_da")) {
    mariadb_admin()->execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4");
  }
  ~MariaDbDatabase() {
    try {
      mariadb_admin()->execute("DROP DATABASE " + name_);
    } catch (...) {
    }
  }
  MariaDbDatabase(const MariaDbDatabase&) = delete;
  MariaDbDatabase& operator=(const MariaDbDatabase&) = delete;

  const std::string& name() const { return name_; }
  void execute(const std::string& sql) const { mariadb_admin(name_)->execute(sql); }
  std::string tail() const {
    ServerAddress s = mariadb_server();
    s.database = name_;
    return s.url_tail();
  }

 private:
  std::string name_;
};
